/*
 * Turns MDL values into operand trees and hands out names that stay unique among operands,
 * constants and input bridgings. createOperand picks the operand class from the value's runtime
 * class. The struct and array builders call it again for their components, so a nested value
 * becomes a tree of the same shape with texts at its leaves. Everything is written without history
 * because the tree is still outside the document. The reverse way, from tree to value, is in
 * OperandData.cpp, which matches struct members by the names and type names stored here.
 */
#include "control/mdl/parameters/OperandBuilding.h"

#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeTests.h"
#include "package/content/identifiers/UniqueIdentifier.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// Sets what the three operand classes have in common. The stored type name is what
// getIRayTypeOfOperand later looks up; a value without a type leaves it empty. The caller owns the
// result.
template <class Operand>
Operand* makeOperand(const std::string& name, const Zelk::IRay::Data& value, bool acceptConnection)
{
    auto* operand = new Operand();
    operand->name.setValueWithoutHistory(name);
    operand->type.setValueWithoutHistory(value.getType() ? value.getType()->getName() : std::string());
    operand->metaData.acceptConnection.setValueWithoutHistory(acceptConnection);
    return operand;
}

// Digits are found from the lowest up, so each goes in at the front: 71 gives "z" (71 % 36 = 35),
// then "1", hence "1z". The loop tests at its end so that 0 gives "0" and not an empty text.
std::string toBase36(std::uint64_t number)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    do {
        text.insert(text.begin(), digits[number % 36]);
        number /= 36;
    } while (number != 0);
    return text;
}

} // namespace

MDLOperandBase* createOperand(const std::string& name, const std::shared_ptr<Zelk::IRay::Data>& value,
                              bool acceptConnection)
{
    if (!value)
        return nullptr;
    // The struct and array tests have to come before the fallback, which accepts any value and
    // would flatten a compound one into a single text.
    if (auto structValue = std::dynamic_pointer_cast<Zelk::IRay::MDLStruct>(value))
        return createOperandStruct(name, structValue, acceptConnection);
    if (auto arrayValue = std::dynamic_pointer_cast<Zelk::IRay::MDLArray>(value))
        return createOperandArray(name, arrayValue, acceptConnection);
    return createOperandValue(name, value, acceptConnection);
}

MDLOperandStruct* createOperandStruct(const std::string& name, const std::shared_ptr<Zelk::IRay::MDLStruct>& value,
                                      bool acceptConnection)
{
    if (!value)
        return nullptr;
    auto* operand = makeOperand<MDLOperandStruct>(name, *value, acceptConnection);
    const auto& type = value->getStructType();
    // The smaller of the two counts, so that each index has both a field name and a component. A
    // value without a struct type gives an operand without members.
    const std::size_t count = type ? std::min<std::size_t>(type->getFields().size(), value->getCount()) : 0;
    // A component that is null produces no operand and is left out. The others are still found
    // later, since members are matched by name and not by position.
    for (std::size_t i = 0; i < count; ++i)
        if (MDLOperandBase* member = createOperand(getStructMember(*value, i).name, value->getComponent(i), false))
            operand->members.pushBackWithoutHistory(member);
    return operand;
}

MDLOperandArray* createOperandArray(const std::string& name, const std::shared_ptr<Zelk::IRay::MDLArray>& value,
                                    bool acceptConnection)
{
    if (!value)
        return nullptr;
    auto* operand = makeOperand<MDLOperandArray>(name, *value, acceptConnection);
    // The index is part of the item name because several items are usually made within one
    // millisecond and would otherwise share a name.
    for (std::size_t i = 0; i < value->getCount(); ++i)
        if (MDLOperandBase* item = createOperand(makeArrayItemName(unsigned(i)), value->getComponent(i), false))
            operand->items.pushBackWithoutHistory(item);
    return operand;
}

MDLOperandValue* createOperandValue(const std::string& name, const std::shared_ptr<Zelk::IRay::Data>& value,
                                    bool acceptConnection)
{
    if (!value)
        return nullptr;
    auto* operand = makeOperand<MDLOperandValue>(name, *value, acceptConnection);
    // The leaf keeps its value as text, which createIRayDataFromOperand parses again with
    // fromString.
    operand->value.setValueWithoutHistory(value->toString());
    return operand;
}

std::string makeArrayItemName(unsigned int index)
{
    return toBase36(std::uint64_t(QDateTime::currentMSecsSinceEpoch())) + std::to_string(index);
}

bool isSameType(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& first, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& second)
{
    // With one side empty the types differ; only two empty ones count as equal. Past this test
    // both can be dereferenced.
    if (!first || !second)
        return !first && !second;
    return Zelk::IRay::isSameType(currentIRayContext(), *first, *second);
}

QString getUniqueConstantName(const MDLGraphController& graph, const QString& requested)
{
    // Only exposed constants reserve their names, so a constant that is not exposed may have the
    // same name as the result.
    std::vector<std::string> taken;
    for (Zelk::QLMDataControl::NodeController* node : graph.getNodeControllers())
        if (auto* constant = dynamic_cast<MDLGraphNodeControllerConstant*>(node); constant && constant->isExposed())
            taken.push_back(constant->getOperandName());
    return makeUniqueParameterName(requested, QStringLiteral("constant"), taken);
}

QString makeUniqueParameterName(const QString& text, const QString& fallback, const std::vector<std::string>& taken)
{
    return Zelk::QLMData::makeUniqueIdentifier(text, fallback,
                                               [&taken](const QString& name) { return isParameterNameTaken(taken, name); });
}

bool isParameterNameTaken(const std::vector<std::string>& taken, const QString& name)
{
    const std::string text = name.toStdString();
    if (std::find(taken.begin(), taken.end(), text) != taken.end())
        return true;
    // Built-in type names count as taken too. Without a running runtime this part is skipped and
    // only the list decides.
    Zelk::IRay::Context* context = currentIRayContext();
    const auto modules = context ? context->getMDLModuleMgr() : nullptr;
    const auto builtins = modules ? modules->getBuiltinsModule() : nullptr;
    return builtins && builtins->hasType(Zelk::IRay::toDBName(text));
}

Zelk::IRay::MDLTypeStruct::Field getStructMember(const Zelk::IRay::MDLStruct& value, std::size_t index)
{
    const auto& type = value.getStructType();
    // Covers a missing struct type and an index past the end, so callers get an empty field and
    // need no check of their own.
    if (!type || index >= type->getFields().size())
        return {};
    return type->getFields()[index];
}

QString makeInputBridgingLocalIdentifier(const MDLData::Content::InputBridgingList& bridgings)
{
    unsigned long highest = 0;
    for (const Zelk::Data::BaseObject* child : bridgings) {
        const std::string& local = static_cast<const MDLData::Content::InputBridging*>(child)->localIdentifier.value();
        unsigned long number = 0;
        const char* end = local.data() + local.size();
        // Counts only "$" followed by digits up to the very end: with "$2", "$7", "$9a" and "$"
        // the highest is 7 and the result is "$8". An empty list gives "$1". Gaps are not filled.
        if (local.size() > 1 && local[0] == '$' && std::from_chars(local.data() + 1, end, number).ptr == end)
            highest = std::max(highest, number);
    }
    return QLatin1Char('$') + QString::number(highest + 1);
}

} // namespace Dyx::MDLDataControl
