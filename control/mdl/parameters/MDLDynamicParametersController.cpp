/*
 * Replaces or empties the element list of an array constructor node, each as one undoable
 * modification. Both edits first ask ownerIsArrayConstructor, which finds the node's instance
 * above the operand list and looks its definition up in the current context. setParametersValue
 * checks every value before it touches the list, so a refusal leaves the old elements in place.
 */
#include "control/mdl/parameters/MDLDynamicParametersController.h"

#include "data/modification/ModificationContext.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "control/module/UndoableModification.h"

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

QString trDynamic(const char* text)
{
    return QCoreApplication::translate("Dyx::MDLDataControl::MDLDynamicParametersController", text);
}

} // namespace

MDLDynamicParametersController::~MDLDynamicParametersController() = default;

std::shared_ptr<MDLDynamicParametersController> MDLDynamicParametersController::create(const NodeBox& node)
{
    return std::make_shared<MDLDynamicParametersController>(node);
}

bool MDLDynamicParametersController::ownerIsArrayConstructor() const
{
    MDLGraphNodeImplementationMDLInstance* instance = nullptr;
    // The list knows only its parents, so the instance is found by climbing; the loop ends at the
    // nearest one.
    for (Zelk::Data::BaseObject* object = getOperandList().get(); object && !instance; object = object->parent())
        instance = dynamic_cast<MDLGraphNodeImplementationMDLInstance*>(object);
    if (!instance)
        return false;
    const Zelk::IRay::DefinitionDetails details =
        Zelk::IRay::DefinitionDetails::read(currentIRayContext(), Zelk::IRay::toDBName(instance->path.value()));
    return details.valid && details.arrayConstructor;
}

bool MDLDynamicParametersController::clear()
{
    MDLOperandList* list = getOperandList().get();
    // Tested before the owner, so a missing or empty list counts as success for any kind of node.
    if (!list || list->empty())
        return true;
    if (!ownerIsArrayConstructor())
        return false;
    ModuleDataControl::modifyUndoable([list](Zelk::Data::ModificationContext& context) { list->clear(context); },
                                      trDynamic("Clear parameters"));
    return true;
}

bool MDLDynamicParametersController::setParametersValue(const std::vector<std::shared_ptr<Zelk::IRay::Data>>& values)
{
    // No values means an empty array, recorded under the name of the clear command.
    if (values.empty())
        return clear();
    MDLOperandList* list = getOperandList().get();
    if (!list || !ownerIsArrayConstructor())
        return false;
    const auto first = values.front() ? values.front()->getType() : nullptr;
    if (!first || std::dynamic_pointer_cast<Zelk::IRay::MDLTypeArray>(first))
        return false;
    // All elements must share the first one's type name: float, float passes, but float, int is
    // refused, as is a null or untyped value anywhere in the list.
    for (const auto& value : values) {
        const auto type = value ? value->getType() : nullptr;
        if (!type || type->getName() != first->getName())
            return false;
    }
    ModuleDataControl::modifyUndoable(
        [list, &values](Zelk::Data::ModificationContext& context) {
            // Clearing and refilling share one modification, so a single undo brings the former
            // elements back.
            list->clear(context);
            for (std::size_t i = 0; i < values.size(); ++i)
                if (MDLOperandBase* operand = createOperand(makeArrayItemName(unsigned(i)), values[i], false))
                    list->pushBack(context, operand);
        },
        trDynamic("Generate array constructor parameters"));
    return true;
}

} // namespace Dyx::MDLDataControl
