#include "control/module/ModuleOperandController.h"

#include "core/components/ComponentsTable.h"
#include "core/commands/Transaction.h"
#include "data/modification/DataModifierAsync.h"
#include "control/module/OperandValues.h"

#include <QCoreApplication>

namespace Dyx::ModuleDataControl {

ModuleOperandController::ModuleOperandController(const OperandBox& operand)
    : ModuleOperandBaseController(operand)
{
}

ModuleOperandController::~ModuleOperandController() = default;

Zelk::Module::Type ModuleOperandController::getType() const
{
    return getOperand() ? getOperandType(*getOperand()) : Zelk::Module::Type();
}

Zelk::Module::Value ModuleOperandController::getValue() const
{
    return getOperand() ? getOperandValue(*getOperand()) : Zelk::Module::Value();
}

std::optional<QString> valueRefusal(const Zelk::Module::Value& value, const Zelk::Module::Type& operandType)
{
    if (value.isEmpty())
        return QStringLiteral("the value is empty");
    if (!(value.getType() == operandType))
        return QStringLiteral("a value of type '%1' is given to an operand of type '%2'")
            .arg(QString::fromStdString(value.getType().toString()), QString::fromStdString(operandType.toString()));
    bool ok = false;
    (void)value.toTypedString(&ok, true); // asked for whether the text can be made
    if (!ok)
        return QStringLiteral("a value of type '%1' has no text form")
            .arg(QString::fromStdString(operandType.toString()));
    return std::nullopt;
}

bool ModuleOperandController::setValue(const Zelk::Module::Value& value, bool isDefaultValue)
{
    auto* operand = dynamic_cast<MDLData::Content::MDLOperandValue*>(getOperand().get());
    if (!operand) {
        failure_ = getOperand() ? QStringLiteral("a struct or array operand holds no value text")
                                : QStringLiteral("the operand is no longer in the graph");
        return false;
    }
    if (const std::optional<QString> refusal = valueRefusal(value, getType())) {
        failure_ = *refusal;
        return false;
    }
    Zelk::Core::ScopedTransaction transaction(
        QCoreApplication::translate("Dyx::ModuleDataControl::ModuleOperandController", "Change node value"));
    const std::string text = value.toTypedString(nullptr, true);
    if (text != operand->value.value()) {
        Zelk::Data::Attribute<std::string>& attribute = operand->value;
        Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
            [&attribute, text](Zelk::Data::ModificationContext& context) {
                attribute.setValue(context, text);
                return true;
            },
            QObject::tr("Change Module node value"), QString());
    }
    setIsDefaultValue(isDefaultValue);
    return true;
}

} // namespace Dyx::ModuleDataControl
