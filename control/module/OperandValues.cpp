#include "control/module/OperandValues.h"

#include "core/components/ComponentsTable.h"
#include "control/module/ModuleDataComponent.h"

namespace Dyx::ModuleDataControl {

Zelk::Module::Type getOperandType(const MDLData::Content::MDLOperandBase& operand)
{
    const std::string& text = operand.type.value();
    for (const auto& component : Zelk::Core::ComponentsTable::getAll<ModuleDataComponent>()) {
        Zelk::Module::Type type = component->getTypeFromString(text);
        if (type.kind != Zelk::Module::KindNone)
            return type;
    }
    return Zelk::Module::Type::fromString(text);
}

Zelk::Module::Value getOperandValue(const MDLData::Content::MDLOperandBase& operand)
{
    const auto* valueOperand = dynamic_cast<const MDLData::Content::MDLOperandValue*>(&operand);
    if (!valueOperand)
        return {};
    return Zelk::Module::Value::fromString(valueOperand->value.value(), getOperandType(operand));
}

MDLData::Content::MDLOperandValue* makeOperandValue(const std::string& name, const Zelk::Module::Value& value,
                                                    bool acceptConnection, bool isDefaultValue)
{
    auto* operand = new MDLData::Content::MDLOperandValue();
    operand->name.setValueWithoutHistory(name);
    operand->type.setValueWithoutHistory(value.getType().toString());
    operand->value.setValueWithoutHistory(value.toTypedString(nullptr, true));
    operand->metaData.acceptConnection.setValueWithoutHistory(acceptConnection);
    operand->metaData.isDefaultValue.setValueWithoutHistory(isDefaultValue);
    return operand;
}

MDLData::Content::MDLOperandValue* makeOperandValueIfSet(const std::string& name, const Zelk::Module::Value& value,
                                                         bool acceptConnection, bool isDefaultValue)
{
    return value.isEmpty() ? nullptr : makeOperandValue(name, value, acceptConnection, isDefaultValue);
}

} // namespace Dyx::ModuleDataControl
