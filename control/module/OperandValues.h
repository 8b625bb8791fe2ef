#pragma once
// The module type and value of an operand, read from its type and value texts.

#include "package/mdl/MDLOperand.h"
#include "module/Value.h"

#include <string>

namespace Dyx::ModuleDataControl {

// The operand's module type: the first registered module data component that knows its
// type text, else the type text parsed.
Zelk::Module::Type getOperandType(const MDLData::Content::MDLOperandBase& operand);
// The operand's value text read with its type; struct and array operands have none.
Zelk::Module::Value getOperandValue(const MDLData::Content::MDLOperandBase& operand);

// A new value operand outside the data tree, owned by the caller: the value's type text
// and typed value text (strings quoted) with the two flags.
MDLData::Content::MDLOperandValue* makeOperandValue(const std::string& name, const Zelk::Module::Value& value,
                                                    bool acceptConnection, bool isDefaultValue);
// Null for an empty value, else makeOperandValue.
MDLData::Content::MDLOperandValue* makeOperandValueIfSet(const std::string& name, const Zelk::Module::Value& value,
                                                         bool acceptConnection, bool isDefaultValue);

} // namespace Dyx::ModuleDataControl
