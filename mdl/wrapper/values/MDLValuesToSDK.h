#pragma once
// Our types and values as runtime types, constants and argument expressions.

#include <memory>

namespace mi::neuraylib {
class IExpression;
class IExpression_factory;
class IType;
class IType_factory;
class IValue;
class IValue_factory;
} // namespace mi::neuraylib

namespace Zelk::IRay {

class Context;
class Data;
class MDLTypeBase;

// The runtime type of one of our types; null for call and parameter-reference types.
// One reference for the caller.
[[nodiscard]] const mi::neuraylib::IType* toSDKType(mi::neuraylib::IType_factory* types, const std::shared_ptr<MDLTypeBase>& type);

// Whether the value becomes a runtime constant (calls and parameter references do not).
bool isConstant(const std::shared_ptr<Data>& value);

// A new runtime constant of the value, null when it has none; element failures are logged
// through the context and skipped. One reference for the caller.
[[nodiscard]] mi::neuraylib::IValue* toSDKValue(Context* context, mi::neuraylib::IValue_factory* values, const std::shared_ptr<Data>& value);

// A constant of the value, a call of the element an MDLCall names or a reference to the
// parameter an MDLParameterReference names; null otherwise.
// One reference for the caller.
[[nodiscard]] mi::neuraylib::IExpression* dataToExpression(Context* context, mi::neuraylib::IExpression_factory* expressions,
                                             const std::shared_ptr<Data>& value);

} // namespace Zelk::IRay
