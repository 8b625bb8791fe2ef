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

bool ModuleOperandController::setValue(const Zelk::Module::Value& value, bool isDefaultValue)
{
    auto* operand = dynamic_cast<MDLData::Content::MDLOperandValue*>(getOperand().get());
    if (value.isEmpty() || !operand || !(value.getType() == getType()))
        return false;
    Zelk::Core::ScopedTransaction transaction(
        QCoreApplication::translate("Dyx::ModuleDataControl::ModuleOperandController", "Change node value"));
    bool ok = false;
    const std::string text = value.toTypedString(&ok, true);
    if (!ok)
        return false;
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
