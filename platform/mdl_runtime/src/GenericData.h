#pragma once
// The generic data factory (IFactory): values made by type name.

#include "mi/Runtime.h"

namespace mdlrt {

class GenericDataFactory final : public mi::base::Interface_implement<mi::neuraylib::IFactory> {
public:
    // Type names: "Boolean", "Sint32", "Float32", "String", "Color", "Float32<3>", "Interface",
    // "T[]" (dynamic array), "T[N]" (static array), "Map<T>" and the structures
    // "Manifest_field", "Material_data", "Parameter_data", "Variant_data", "Mdle_data".
    mi::base::IInterface* create(const char* typeName) const override;
    using mi::neuraylib::IFactory::create;
};

} // namespace mdlrt
