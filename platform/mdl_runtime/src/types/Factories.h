#pragma once
// The MDL factory (IMdl_factory) and the type, value and expression factories it makes for a
// transaction. Declared structs and enums are looked up as predefined types first, then in
// the module element that declares them ("::a::b::s" in "mdl::a::b").

#include "mi/Runtime.h"

#include <functional>

namespace mdlrt {

class MdlFactory final : public mi::base::Interface_implement<mi::neuraylib::IMdl_factory> {
public:
    // The module builder lives with the front end; the runtime object joins them.
    struct ModuleBuilder {
        std::function<mi::Sint32(bool variants, mi::neuraylib::ITransaction*, const char*, const mi::IArray*,
                                 mi::neuraylib::IMdl_execution_context*)>
            build;
        std::function<mi::neuraylib::IMdl_materials_draft*(const char*, const char* const*, mi::Size)> draft;
    };
    explicit MdlFactory(ModuleBuilder builder = {}) : m_builder(std::move(builder)) {}

    mi::neuraylib::IMdl_execution_context* create_execution_context() override;
    mi::neuraylib::IType_factory* create_type_factory(mi::neuraylib::ITransaction* transaction) override;
    mi::neuraylib::IValue_factory* create_value_factory(mi::neuraylib::ITransaction* transaction) override;
    mi::neuraylib::IExpression_factory* create_expression_factory(mi::neuraylib::ITransaction* transaction) override;
    mi::Sint32 create_materials(mi::neuraylib::ITransaction* transaction, const char* moduleName,
                                const mi::IArray* materialData, mi::neuraylib::IMdl_execution_context* context) override;
    mi::Sint32 create_variants(mi::neuraylib::ITransaction* transaction, const char* moduleName,
                               const mi::IArray* variantData, mi::neuraylib::IMdl_execution_context* context) override;
    mi::neuraylib::IMdl_materials_draft* create_materials_draft(const char* moduleName, const char* const* materialNames,
                                                                mi::Size count) override;

private:
    mi::Sint32 build(bool variants, mi::neuraylib::ITransaction* transaction, const char* moduleName,
                     const mi::IArray* data, mi::neuraylib::IMdl_execution_context* context);
    ModuleBuilder m_builder;
};

} // namespace mdlrt
