/*
 * Reads and writes one MDL operand as IRay data. Reading builds a type or data object from the
 * operand tree. Writing walks the tree with an updater that compares each leaf and array with the
 * incoming data and modifies only what differs. setValue puts that walk and the default flag in
 * one transaction, in that order.
 */
#include "mdl/control/MDLOperandController.h"

#include "core/Transaction.h"
#include "data/modification/ModificationContext.h"
#include "mdl/control/OperandData.h"
#include "mdl/sdk/MDLData.h"
#include "module/control/UndoableModification.h"

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// Writes an MDL value into an operand tree, one undoable modification per changed leaf.
struct UpdateFromIRayData : MDLOperandControllerImpl::OperationOnOperand
{
    // Returns true for an unchanged leaf as well as for a written one, so equal data does not
    // count as a failure.
    bool onValue(MDLOperandValue& operand, const std::shared_ptr<Zelk::IRay::Data>& data) const override
    {
        const std::string text = data->toString();
        const std::string typeName = data->getType() ? data->getType()->getName() : std::string();
        // Leaving here keeps an unchanged leaf from opening a modification that would change
        // nothing.
        if (text == operand.value.value() && typeName == operand.type.value())
            return true;
        ModuleDataControl::modifyUndoable(
            [&](Zelk::Data::ModificationContext& context) {
                // Text and type name are tested separately: "1" that only changes its type keeps
                // its text untouched and writes the type alone.
                if (text != operand.value.value())
                    operand.value.setValue(context, text);
                if (typeName != operand.type.value())
                    operand.type.setValue(context, typeName);
            },
            QObject::tr("Change MDL node value"));
        return true;
    }

    void onArray(MDLOperandArray& operand, const std::shared_ptr<Zelk::IRay::MDLArray>& array,
                 std::size_t itemCount) const override
    {
        // An array of 5 against an itemCount of 3 is resized to 5; equal counts, or an array
        // without a type to take the element type from, change nothing.
        if (array->getCount() == itemCount || !array->getArrayType())
            return;
        const auto elementType = array->getArrayType()->getElementType();
        ModuleDataControl::modifyUndoable([&](Zelk::Data::ModificationContext& context) { resizeArrayItems(context, operand, array->getCount(), elementType); },
               QObject::tr("Resize MDL Array"));
    }
};

} // namespace

MDLOperandController::MDLOperandController(const OperandBox& operand)
    : ModuleOperandBaseController(operand)
{
}

MDLOperandController::~MDLOperandController() = default;

std::shared_ptr<Zelk::IRay::Type> MDLOperandController::getIRayType() const
{
    return getOperand() ? getIRayTypeOfOperand(*getOperand()) : nullptr;
}

std::shared_ptr<Zelk::IRay::Data> MDLOperandController::createIRayData() const
{
    return getOperand() ? createIRayDataFromOperand(*getOperand()) : nullptr;
}

bool MDLOperandController::setValue(const std::shared_ptr<Zelk::IRay::Data>& value, bool isDefault, MDLGraphNodeController*)
{
    // getIRayType() gives null for a null operand, so this test also covers the dereference of
    // getOperand() below.
    if (!value || !value->getType() || !getIRayType())
        return false;
    Zelk::Core::ScopedTransaction transaction(
        QCoreApplication::translate("Dyx::MDLDataControl::MDLOperandController", "Change MDL node value"));
    if (!UpdateFromIRayData().apply(*getOperand(), value))
        return false;
    setIsDefaultValue(isDefault);
    return true;
}

} // namespace Dyx::MDLDataControl
