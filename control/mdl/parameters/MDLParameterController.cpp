/*
 * Gives the operands of a graph node typed controllers that check, write, evaluate and rearrange
 * them. MDLParametersController holds one controller per operand of the node's list and replays
 * list changes onto them, so controllers of surviving operands persist. Navigation inside an
 * operand instead builds new controllers at each call, through sCreateParameterController. Writing
 * and evaluating both climb from the operand to its owning node, which supplies the expected type
 * or the evaluator.
 */
#include "control/mdl/parameters/MDLParameterController.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "data/modification/ModificationItem.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/TypeTests.h"
#include "control/module/ModuleParametersController.h"
#include "control/module/UndoableModification.h"

#include <QCoreApplication>

#include <algorithm>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

QString trParameterArray(const char* text)
{
    return QCoreApplication::translate("Dyx::MDLDataControl::MDLArrayParameterController", text);
}

// getMemberController descends only into children of these types.
bool isCompoundType(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    return std::dynamic_pointer_cast<Zelk::IRay::MDLTypeStruct>(type) || std::dynamic_pointer_cast<Zelk::IRay::MDLTypeArray>(type);
}

} // namespace

MDLParameterController::~MDLParameterController() = default;

std::shared_ptr<MDLParameterController> MDLParameterController::sCreateParameterController(const OperandBox& operand)
{
    if (!operand)
        return nullptr;
    // The array form is chosen from the operand's class, not from its type name, because the item
    // methods work on the operand's own item list.
    if (dynamic_cast<MDLOperandArray*>(operand.get()))
        return std::make_shared<MDLArrayParameterController>(operand);
    return std::make_shared<MDLParameterController>(operand);
}

bool MDLParameterController::setValue(const std::shared_ptr<Zelk::IRay::Data>& value, bool isDefault,
                                      MDLGraphNodeController* nodeController)
{
    Zelk::IRay::Context* context = currentIRayContext();
    if (!value || !context || !getOperand())
        return false;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> valueType = value->getType();
    // A call stands for what it returns, so the return type of its definition is what has to fit
    // the input. A call whose definition cannot be found ends up without a type and is refused
    // below.
    if (auto call = std::dynamic_pointer_cast<Zelk::IRay::MDLCall>(value)) {
        const auto definition = call->getFunctionDefinition(context);
        valueType = definition ? Zelk::IRay::DefinitionDetails::read(context, definition->getDBName()).returnType : nullptr;
    }
    if (!valueType)
        return false;
    // The caller's node takes precedence over the one found by climbing. Without a node, or when
    // the node expects no type under this name, the write is refused rather than left unchecked.
    MDLGraphNodeController* node = nodeController ? nodeController : getOwningNodeController();
    const auto expected = node ? node->getExpectedInputType(getName()) : nullptr;
    if (!expected || !Zelk::IRay::isTypeAssignable(context, *valueType, *expected))
        return false;
    return MDLOperandController::setValue(value, isDefault, node);
}

std::shared_ptr<MDLParameterController> MDLParameterController::getMemberController(const std::string& name) const
{
    // The search is depth first: a child's own members are tried before its next sibling. With
    // children a, a struct holding x, followed by a plain x, the name x yields the one inside a.
    for (const auto& child : getChildControllers()) {
        if (child->getName() == name)
            return child;
        if (isCompoundType(child->getIRayType()))
            if (auto found = child->getMemberController(name))
                return found;
    }
    return nullptr;
}

std::shared_ptr<MDLParameterController> MDLParameterController::findController(const std::string& name) const
{
    // Same order as getMemberController, but it descends into every child whatever its type, so it
    // also works where a child's type is unknown.
    for (const auto& child : getChildControllers()) {
        if (child->getName() == name)
            return child;
        if (auto found = child->findController(name))
            return found;
    }
    return nullptr;
}

std::vector<std::shared_ptr<MDLParameterController>> MDLParameterController::getChildControllers() const
{
    std::vector<std::shared_ptr<MDLParameterController>> children;
    for (const OperandBox& child : getChildOperands())
        if (auto controller = sCreateParameterController(child))
            children.push_back(std::move(controller));
    return children;
}

std::shared_ptr<MDLParameterController> MDLParameterController::getChildController(std::int64_t position) const
{
    const std::int64_t count = getChildOperandCount();
    // Only negative positions are converted here: with four children, -1 becomes 3. The result is
    // not range checked before it goes to getChildOperand; an empty box from there gives an empty
    // pointer.
    return sCreateParameterController(getChildOperand(position < 0 ? count + position : position));
}

std::shared_ptr<MDLParameterController> MDLParameterController::getParentController() const
{
    return sCreateParameterController(getParentOperand());
}

MDLGraphNodeController* MDLParameterController::getOwningNodeController() const
{
    // Starts at the operand and stops at the nearest graph node, so a nested member or item
    // reports the same node as the argument holding it.
    for (Zelk::Data::BaseObject* object = getOperand().get(); object; object = object->parent())
        if (auto* node = dynamic_cast<MDLGraphNode*>(object))
            return MDLGraphNodeController::sGetController(MDLGraphNodeController::NodeBox(node));
    return nullptr;
}

namespace {

// The value an output of a node evaluates to in the default evaluation, once the pending
// work of its evaluators is done: the evaluators live only for this call.
std::shared_ptr<Zelk::IRay::Data> evaluateNow(const std::shared_ptr<MDLGraphNodeEvaluator>& evaluator, int outputIndex)
{
    ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(evaluator);
    return evaluator ? evaluator->evaluate(outputIndex) : nullptr;
}

// The node must not be null; both callers test it first.
std::shared_ptr<MDLGraphNodeEvaluator> defaultEvaluator(MDLGraphNodeController* node)
{
    return MDLGraphNodeEvaluatorComponent::sGetEvaluator(Zelk::Data::NodeInstancePath(node->getMDLGraphNode().get()), nullptr);
}

} // namespace

std::shared_ptr<Zelk::IRay::Data> MDLParameterController::getEvaluatedValue() const
{
    // Two sources are tried in turn: the parameter value in the node's evaluated definition
    // instance, then, for a graph instance only, the output connected to the referenced graph's
    // matching constant.
    MDLGraphNodeController* node = getOwningNodeController();
    if (!node)
        return nullptr;
    const std::string name = getName();
    std::shared_ptr<Zelk::IRay::Data> value;
    if (const auto evaluator = defaultEvaluator(node)) {
        // The wait has to come before the instance is read, since pending work could still change
        // or supply it.
        ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(evaluator);
        if (const auto instance = evaluator->getDefinitionInstance(std::string()))
            value = instance->getParameterValue(name);
    }
    if (value)
        return value;
    // An input of a graph instance: what feeds the referenced graph's constant of that name.
    const auto* graphInstance = dynamic_cast<const MDLGraphNodeControllerMDLGraphInstance*>(node);
    // For any other kind of node the constant stays null, and the search ends with an empty
    // result.
    const auto* constant = graphInstance ? graphInstance->getReferencedInputNodeController(name) : nullptr;
    if (!constant || constant->getInputConnectors().isEmpty())
        return nullptr;
    // Only the first input connector of the constant is followed; when nothing is connected to it
    // there is no source and the result is empty.
    const auto* output = constant->getInputConnectors().first()->getConnectedOutput();
    auto* source = output ? dynamic_cast<MDLGraphNodeController*>(output->getOwner()) : nullptr;
    if (!source)
        return nullptr;
    // The evaluator addresses outputs by position, so the connector is turned into its index in
    // the source's list. The const_cast only matches the list's pointer type for the lookup;
    // nothing is modified through it.
    const int outputIndex =
        int(source->getOutputConnectors().indexOf(const_cast<Zelk::QLMDataControl::OutputConnectorController*>(output)));
    return evaluateNow(defaultEvaluator(source), outputIndex);
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLParameterController::getElementType() const
{
    const auto arrayType = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeArray>(getIRayType());
    return arrayType ? arrayType->getElementType() : nullptr;
}

MDLArrayParameterController::MDLArrayParameterController(const OperandBox& operand)
    : MDLParameterController(operand)
{
    // An operand that is not an array leaves the listener unconnected. Otherwise whatever the item
    // list reports is passed on as signalItemListChanged, without saying what changed; receivers
    // have to read the items again.
    if (MDLOperandArray* items = array()) {
        itemsListener.connect([this](const Zelk::Data::DataMessage&) { emit signalItemListChanged(); });
        items->items.addListener(&itemsListener);
    }
}

MDLArrayParameterController::~MDLArrayParameterController() = default;

MDLOperandArray* MDLArrayParameterController::array() const
{
    return dynamic_cast<MDLOperandArray*>(getOperand().get());
}

std::shared_ptr<MDLParameterController> MDLArrayParameterController::insertItem(std::size_t position)
{
    MDLOperandArray* operand = array();
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    // A position equal to the item count is allowed and appends: with three items, 0 to 3 are
    // valid and 4 is refused.
    if (!operand || !factory || position > operand->items.size())
        return nullptr;
    // The new item starts with the value the factory creates for the element type. It is built
    // outside the modification and belongs to nobody until the insertion succeeds.
    MDLOperandBase* item = createOperand(makeArrayItemName(unsigned(position)), factory->createData(getElementType()), true);
    if (!item)
        return nullptr;
    ModuleDataControl::modifyUndoable(
        [&](Zelk::Data::ModificationContext& modification) { operand->items.insert(modification, position, item); },
        trParameterArray("Add new MDL parameter in array"));
    // A parent shows that the insertion took place and the tree holds the item. Without one,
    // nothing else would free it, so it is deleted here and the caller gets an empty pointer.
    if (!item->parent()) {
        delete item;
        return nullptr;
    }
    return sCreateParameterController(OperandBox(item));
}

void MDLArrayParameterController::moveItem(std::size_t from, std::size_t to)
{
    MDLOperandArray* operand = array();
    // Unlike insertItem, the target must be an existing index, because a move does not lengthen
    // the list.
    if (!operand || from >= operand->items.size() || to >= operand->items.size())
        return;
    // The list expects a signed offset rather than a target index: moving from 3 to 1 passes -2.
    ModuleDataControl::modifyUndoable(
        [&](Zelk::Data::ModificationContext& context) { operand->items.move(context, from, int(to) - int(from)); },
        trParameterArray("Move MDL parameter in array"));
}

void MDLArrayParameterController::removeItem(std::size_t position)
{
    MDLOperandArray* operand = array();
    if (!operand || position >= operand->items.size())
        return;
    ModuleDataControl::modifyUndoable(
        [&](Zelk::Data::ModificationContext& context) { operand->items.eraseCount(context, position, 1); },
        trParameterArray("Remove MDL parameter in array"));
}

MDLParametersController::MDLParametersController(const NodeBox& node)
{
    if (node)
        operandList = ModuleDataControl::ModuleParametersController::findOperandList(*node);
    // A missing list, or one outside the data tree, leaves this controller empty and without a
    // listener, so it never fills later.
    if (!operandList || !operandList->isInDataTree())
        return;
    // Constants follow their list too: a controller left on a replaced operand would read
    // a value that is no longer the node's.
    operandListListener.connect(this, &MDLParametersController::onParametersListChanged);
    operandList->addListener(&operandListListener);
    parameters.reserve(operandList->size());
    // One controller per operand in list order; the change handler relies on this match between
    // positions in the two lists.
    for (Zelk::Data::BaseObject* operand : *operandList)
        parameters.push_back(MDLParameterController::sCreateParameterController(
            MDLOperandController::OperandBox(static_cast<MDLOperandBase*>(operand))));
}

MDLParametersController::~MDLParametersController() = default;

std::shared_ptr<MDLParametersController> MDLParametersController::create(const NodeBox& node)
{
    return std::make_shared<MDLParametersController>(node);
}

// Repeats each change of the operand list on the controller vector. The items are applied in
// message order, so each index is read against the state left by the items before it.
void MDLParametersController::onParametersListChanged(const Zelk::Data::DataMessage& message)
{
    for (const Zelk::Data::ModificationItem* item : message.items) {
        // Changes to other objects can arrive in the same message, and their indexes mean nothing
        // for this list.
        if (item->object != operandList.get())
            continue;
        switch (item->kind) {
        case Zelk::Data::ModificationItem::ChildInserted: {
            // Clamped so that an index past the end appends instead of forming an invalid
            // iterator.
            const std::size_t position = std::min<std::size_t>(item->newIndex, parameters.size());
            parameters.insert(parameters.begin() + std::ptrdiff_t(position),
                              MDLParameterController::sCreateParameterController(
                                  MDLOperandController::OperandBox(static_cast<MDLOperandBase*>(item->child))));
            break;
        }
        case Zelk::Data::ModificationItem::ChildRemoved:
            // Only the vector's reference is dropped; a controller someone else still holds lives
            // on.
            if (item->oldIndex < parameters.size())
                parameters.erase(parameters.begin() + std::ptrdiff_t(item->oldIndex));
            break;
        case Zelk::Data::ModificationItem::ChildMoved: {
            const std::size_t from = item->oldIndex;
            const std::size_t to = item->newIndex;
            if (from >= parameters.size() || to >= parameters.size() || from == to)
                break;
            const auto at = [this](std::size_t index) { return parameters.begin() + std::ptrdiff_t(index); };
            // Rotation moves one controller and shifts those between by one place, keeping the
            // same objects. With a, b, c, d, moving 1 to 3 gives a, c, d, b, and moving 3 to 1
            // gives a, d, b, c.
            if (from < to)
                std::rotate(at(from), at(from + 1), at(to + 1));
            else
                std::rotate(at(to), at(from), at(from + 1));
            break;
        }
        default:
            break;
        }
    }
    // Sent once per message after all its items are applied, so receivers see the finished order.
    // It is sent even when no item concerned this list.
    emit signalItemListChanged();
}

MDLParametersController::ParameterPtr MDLParametersController::getParameterController(int position) const
{
    // The sign is tested before the cast, since a negative position would otherwise become a huge
    // unsigned index.
    return position < 0 || std::size_t(position) >= parameters.size() ? nullptr : parameters[std::size_t(position)];
}

MDLParametersController::ParameterPtr MDLParametersController::getParameterController(const std::string& name) const
{
    for (const ParameterPtr& parameter : parameters)
        if (parameter->getOperand() && parameter->getName() == name)
            return parameter;
    return nullptr;
}

} // namespace Dyx::MDLDataControl
