#pragma once
// The MDL factory (IMdl_factory) and the type, value and expression factories it makes for a
// transaction. Declared structs and enums are looked up as predefined types first, then in
// the module element that declares them ("::a::b::s" in "mdl::a::b").

#include "mi/Runtime.h"

namespace mdlrt {

class MdlFactory final : public mi::base::Interface_implement<mi::neuraylib::IMdl_factory> {
public:
    mi::neuraylib::IMdl_execution_context* create_execution_context() override;
    mi::neuraylib::IType_factory* create_type_factory(mi::neuraylib::ITransaction* transaction) override;
    mi::neuraylib::IValue_factory* create_value_factory(mi::neuraylib::ITransaction* transaction) override;
    mi::neuraylib::IExpression_factory* create_expression_factory(mi::neuraylib::ITransaction* transaction) override;
};

} // namespace mdlrt
