#pragma once
// Operand trees made from MDL values, owned by the caller until inserted.

#include "package/mdl/MDLOperand.h"
#include "package/mdl/MDLParameter.h"
#include "mdl/wrapper/types/MDLType.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {
class Data;
class MDLArray;
class MDLStruct;
class MDLTypeBase;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {

class MDLGraphController;

// Operand trees made from MDL values, owned by the caller until inserted into a list
// (children are appended without history). Items and members never accept connections.
// Null for an empty value.
MDLData::Content::MDLOperandBase* createOperand(const std::string& name, const std::shared_ptr<Zelk::IRay::Data>& value,
                                                bool acceptConnection);
MDLData::Content::MDLOperandStruct* createOperandStruct(const std::string& name,
                                                       const std::shared_ptr<Zelk::IRay::MDLStruct>& value,
                                                       bool acceptConnection);
MDLData::Content::MDLOperandArray* createOperandArray(const std::string& name,
                                                     const std::shared_ptr<Zelk::IRay::MDLArray>& value,
                                                     bool acceptConnection);
MDLData::Content::MDLOperandValue* createOperandValue(const std::string& name,
                                                     const std::shared_ptr<Zelk::IRay::Data>& value,
                                                     bool acceptConnection);

// The index-th member (name and type) of the value's struct type; an empty member for an
// index at or past the member count or a value without struct type.
Zelk::IRay::MDLTypeStruct::Field getStructMember(const Zelk::IRay::MDLStruct& value, std::size_t index);

// A key that keeps the items of one array apart: the time in milliseconds in base 36,
// then the index.
std::string makeArrayItemName(unsigned int index);

// Both empty, or the same MDL type modifiers aside (needs the running runtime).
bool isSameType(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& first, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& second);

// A parameter name for an exposed constant that no other exposed constant of the graph uses.
QString getUniqueConstantName(const MDLGraphController& graph, const QString& requested);
// The sanitised text (or fallback) made free by "_<n>".
QString makeUniqueParameterName(const QString& text, const QString& fallback, const std::vector<std::string>& taken);
// Taken, or the name of a built-in MDL type.
bool isParameterNameTaken(const std::vector<std::string>& taken, const QString& name);

// "$" and the number after the highest "$<n>" local identifier of the bridgings: free among them.
QString makeInputBridgingLocalIdentifier(const MDLData::Content::InputBridgingList& bridgings);

} // namespace Dyx::MDLDataControl
