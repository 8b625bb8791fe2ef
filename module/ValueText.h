#pragma once
// The one text form of module values: the type name, then the value text in parentheses.

#include "module/Value.h"

#include <memory>
#include <string>
#include <vector>

// The one text form of module values: the type name, then the value text in parentheses,
// e.g. float3(1,0.5,2). Compound values nest typed texts of their parts.

namespace Zelk::Module {

// ---- writing ----
std::string valueToTypedString(const Value& value, bool* ok, bool quoteStrings);
inline std::string writeTypedValueText(const Value& value, bool* ok, bool quoteStrings)
{
    return valueToTypedString(value, ok, quoteStrings);
}
std::string valueToText(const Value& value, bool quoteStrings);
inline std::string writeValueText(const Value& value, bool quoteStrings) { return valueToText(value, quoteStrings); }
std::string wrapWithTypeName(const std::string& typeName, const std::string& text);
std::string wrapWithTypeName(const Type& type, const std::string& text);
std::string wrapWithKindName(std::int32_t kind, const std::string& text);
bool isPlainKind(std::int32_t kind);

// ---- reading ----
// Reads a typed text, or a bare value text as the fallback type. Failures are silent:
// ok false and no payload.
std::unique_ptr<Value::Data> valueFromText(const std::string& text, const Type& fallback, bool* ok = nullptr);
inline Value parseValueText(const std::string& text, const Type& fallback, bool* ok = nullptr)
{
    return Value(valueFromText(text, fallback, ok));
}
bool splitTypeName(const std::string& text, std::string& name, std::string& inner);
bool splitTypedText(const std::string& text, Type& type, std::string& inner);
// Splits at commas outside parentheses and double quotes; parts are trimmed.
bool splitComponents(const std::string& text, std::vector<std::string>& parts);
std::string trimBlanks(const std::string& text);

} // namespace Zelk::Module
