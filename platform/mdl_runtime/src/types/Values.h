#pragma once
// The runtime's MDL values. A value's type never is an alias; compound values own their
// components (deep copies with values::clone).

#include "platform/mdl_runtime/src/types/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace mdlrt {

using ValueHandle = mi::base::Handle<nl::IValue>;
using ConstValueHandle = mi::base::Handle<const nl::IValue>;

namespace values {

ValueHandle makeBool(bool value);
ValueHandle makeInt(mi::Sint32 value);
ValueHandle makeFloat(mi::Float32 value);
ValueHandle makeDouble(mi::Float64 value);
// No text: the string value never set (get_value answers null).
ValueHandle makeString(std::optional<std::string> value);
// Null when the type is not an enum or the index is out of range.
ValueHandle makeEnum(const nl::IType* type, mi::Size index);
// Vector, matrix, colour, array or struct of the given components (each must have the
// component's type); null on a mismatch. Empty `components` gives the default value.
ValueHandle makeCompound(const nl::IType* type, std::vector<ValueHandle> components = {});
ValueHandle makeColor(mi::Float32 r, mi::Float32 g, mi::Float32 b);
// Texture, light profile or BSDF measurement; `dbName` empty is the invalid resource.
ValueHandle makeResource(const nl::IType* type, const std::string& dbName, const std::string& filePath = {},
                         mi::Float32 gamma = 0.0f);
ValueHandle makeInvalidDf(const nl::IType* type);
// The default value of a type (aliases looked through): zeros, false, "", the first
// enumerator, field defaults, N default elements (empty for deferred arrays), invalid
// resources and distribution functions.
ValueHandle makeDefault(const nl::IType* type);

ValueHandle clone(const nl::IValue* value);
// 0 equal; -1 / 1 ordered otherwise.
mi::Sint32 compare(const nl::IValue* lhs, const nl::IValue* rhs);

} // namespace values
} // namespace mdlrt
