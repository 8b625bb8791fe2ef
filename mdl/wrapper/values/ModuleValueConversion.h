#pragma once
// Conversion between module values and MDL values.

#include "module/Value.h"

#include <memory>

namespace Zelk::IRay {
class Context;
class Data;
} // namespace Zelk::IRay

// Conversion between module values and MDL values. It lives beside the MDL wrapper because
// the module system sits above it and must not know MDL values.
namespace Zelk::Module {

// The MDL value of a module value, over types without modifier; enum and struct types are
// looked up by the description's name through the context. Empty for an empty value and
// for kinds without an MDL counterpart (uint, the fixed matrices, transforms, spot colours,
// plug-ins, lists, generic matrices, custom kinds).
std::shared_ptr<Zelk::IRay::Data> toMDLValue(Zelk::IRay::Context* context, const Value& value);

// The module payload of an MDL value, with modifier 0. Empty for an empty value and for MDL
// values without a module counterpart (aliases, arrays, calls, parameter references,
// resource and distribution-function references).
std::unique_ptr<Value::Data> fromMDLValue(const std::shared_ptr<Zelk::IRay::Data>& value);

} // namespace Zelk::Module
