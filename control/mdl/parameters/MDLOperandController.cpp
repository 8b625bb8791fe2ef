/*
 * Reads an operand tree as an MDL value and writes such a value back. setValue opens a transaction
 * and hands the tree to UpdateFromIRayData, whose callbacks each make their own undoable
 * modification for a changed leaf or a resized array. The transaction gathers these and the
 * default flag into one group.
 */
#include "control/mdl/parameters/MDLOperandController.h"

#include "core/commands/Transaction.h"
#include "data/modification/ModificationContext.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/values/MDLData.h"
#include "control/module/UndoableModification.h"

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// Whether a leaf's stored text is the value's: its own text, or one that reads back as it (a
// colour an earlier writer gave six decimals).
bool holdsValue(const std::string& stored, const Zelk::IRay::Data& value, const std::string& text)
{
    if (stored == text)
        return true;
    // The stored text is parsed into a clone, so the value being written stays untouched. If the
    // value prints as 0.5, a stored 0.500000 reads back, prints as 0.5 and counts as equal.
    const std::shared_ptr<Zelk::IRay::Data> read = value.clone();
    return read && read->fromString(stored) && read->toString() == text;
}

// Writes an MDL value into an operand tree, one undoable modification per changed leaf.
struct UpdateFromIRayData : MDLOperandControllerImpl::OperationOnOperand
{
    bool onValue(MDLOperandValue& operand, const std::shared_ptr<Zelk::IRay::Data>& data) const override
    {
        const std::string text = data->toString();
        const std::string typeName = data->getType() ? data->getType()->getName() : std::string();
        // True here means there was nothing to do, not that something was written. The type name
        // must match as well, otherwise an equal text under another type would be left as it is.
        if (typeName == operand.type.value() && holdsValue(operand.value.value(), *data, text))
            return true;
        ModuleDataControl::modifyUndoable(
            [&](Zelk::Data::ModificationContext& context) {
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
        // Only the item count is settled here, so an array of unchanged length makes no command.
        if (array->getCount() == itemCount || !array->getArrayType())
            return;
        const auto elementType = array->getArrayType()->getElementType();
        // A fixed-size array operand takes the written size with its items: keeping the old
        // type name would read back only as many items as it names.
        const std::string& stored = operand.type.value();
        // Tells a sized type name from an unsized one by the character before the closing bracket:
        // float[3] has a 3 there and is sized, float[] has the opening bracket and is not, and
        // float has no bracket at all. An unsized name stays valid for any count and is kept.
        const bool sized = !stored.empty() && stored.back() == ']' && stored.size() >= 2 && stored[stored.size() - 2] != '[';
        const std::string typeName = array->getType() ? array->getType()->getName() : std::string();
        ModuleDataControl::modifyUndoable(
            [&](Zelk::Data::ModificationContext& context) {
                // Items and type name change in one modification, so undo cannot leave a name that
                // disagrees with the count.
                resizeArrayItems(context, operand, array->getCount(), elementType);
                if (sized && !typeName.empty() && typeName != stored)
                    operand.type.setValue(context, typeName);
            },
            QObject::tr("Resize MDL Array"));
    }
};

} // namespace

MDLOperandController::MDLOperandController(const OperandBox& operand)
    : ModuleOperandBaseController(operand)
{
}

MDLOperandController::~MDLOperandController() = default;

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLOperandController::getIRayType() const
{
    return getOperand() ? getIRayTypeOfOperand(*getOperand()) : nullptr;
}

std::shared_ptr<Zelk::IRay::Data> MDLOperandController::createIRayData() const
{
    return getOperand() ? createIRayDataFromOperand(*getOperand()) : nullptr;
}

bool MDLOperandController::setValue(const std::shared_ptr<Zelk::IRay::Data>& value, bool isDefault, MDLGraphNodeController*)
{
    // getIRayType is also empty when the operand is gone, which makes this the guard for the
    // dereference of getOperand below.
    if (!value || !value->getType() || !getIRayType())
        return false;
    Zelk::Core::ScopedTransaction transaction(
        QCoreApplication::translate("Dyx::MDLDataControl::MDLOperandController", "Change MDL node value"));
    if (!UpdateFromIRayData().apply(*getOperand(), value))
        return false;
    // Reached only once the value has been applied, so a refused value leaves the default flag
    // alone.
    setIsDefaultValue(isDefault);
    return true;
}

} // namespace Dyx::MDLDataControl
