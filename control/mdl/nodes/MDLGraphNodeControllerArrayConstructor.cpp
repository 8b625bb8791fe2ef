/*
 * Keeps an element type and an array type in step with the links of one node. A change at the
 * inputs takes the element type from the first usable source and derives the array type from it; a
 * change at the output takes the array type from what the targets expect and derives the element
 * type from that. Each handler compares before it stores and stops when nothing differs, which
 * ends the propagation between nodes. The link handlers also rebuild the operands when the message
 * carries a modification context, while refreshTypes updates only the types.
 */
#include "control/mdl/nodes/MDLGraphNodeControllerArrayConstructor.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "control/mdl/parameters/MDLDynamicParametersController.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeTests.h"
#include "package/content/graphs/Node.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

QString trArray(const char* text)
{
    return QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphNodeControllerArrayConstructor", text);
}

// Both empty, or the same name and modifier.
bool sameType(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& first, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& second)
{
    // Types are compared by name and modifier, not by pointer, so two wrapper objects for one type
    // count as equal. A differing modifier alone counts as a change and sets off the updates in
    // the handlers below.
    if (!first || !second)
        return !first && !second;
    return first->getName() == second->getName() && first->getModifier() == second->getModifier();
}

bool isArray(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type)
{
    return std::dynamic_pointer_cast<Zelk::IRay::MDLTypeArray>(type) != nullptr;
}

// Whether a value of the first type may feed a place of the second.
bool feeds(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& source, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& target)
{
    // Both pointers are dereferenced, so callers test for null first. Without a context nothing
    // feeds anything, so once an element type is set every source is refused.
    Zelk::IRay::Context* context = currentIRayContext();
    return context && Zelk::IRay::isTypeAssignable(context, *source, *target);
}

} // namespace

// Replaces the input connectors the base class made with the single dynamic input "element", then
// looks for starting types: first in the stored operands, then in what the output feeds. Both
// types stay empty when neither gives an answer.
MDLGraphNodeControllerArrayConstructor::MDLGraphNodeControllerArrayConstructor(
    const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController)
    : MDLGraphNodeControllerInstance(node, graphController)
{
    // Must come before the search for types further down, which reads the parameters through
    // getParametersController().
    setParametersController(MDLDynamicParametersController::create(node));
    // The loop works on its own copy of the list, because removeInputConnector changes the
    // connectors of the node while they are walked.
    const QList<Zelk::QLMDataControl::InputConnectorController*> made = getInputConnectors();
    for (Zelk::QLMDataControl::InputConnectorController* connector : made) {
        removeInputConnector(connector);
        delete connector;
    }
    auto* element = new Zelk::QLMDataControl::InputConnectorController(this, "element");
    element->setLabel(trArray("Element"));
    addDynamicInputConnector(element);

    // The first stored operand with a type that is not an array decides. Operands of type float,
    // for example, give the element type float and a float array of deferred size;
    // computeArrayType can later replace that with a sized array or with the type a target
    // expects.
    for (const auto& parameter : getParametersController()->getParameterControllers()) {
        const auto type = parameter->getIRayType();
        if (!type || isArray(type))
            continue;
        elementType = type;
        arrayType = Zelk::IRay::MDLTypeArray::createDeferredSize(type, type->getModifier());
        break;
    }
    if (!arrayType)
        takeArrayTypeFromDownstream();
}

MDLGraphNodeControllerArrayConstructor::~MDLGraphNodeControllerArrayConstructor()
{
    arrayType.reset();
    elementType.reset();
}

MDLGraphNodeControllerArrayConstructor* MDLGraphNodeControllerArrayConstructor::create(
    const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController)
{
    MDLGraphNodeImplementationMDLInstance* instance = mdlInstanceOf(node);
    if (!instance)
        return nullptr;
    // The definition is looked up by the database name of the instance's path. A node whose
    // definition cannot be read, or is not the array constructor, gets no controller from here.
    const Zelk::IRay::DefinitionDetails details =
        Zelk::IRay::DefinitionDetails::read(currentIRayContext(), Zelk::IRay::toDBName(instance->path.value()));
    if (!details.valid || !details.arrayConstructor)
        return nullptr;
    return new MDLGraphNodeControllerArrayConstructor(node, graphController);
}

// Reads the stored connections of the graph instead of the connector links. Each node lists the
// connections that enter it, so finding what this node feeds means searching the other nodes for
// its uid.
void MDLGraphNodeControllerArrayConstructor::takeArrayTypeFromDownstream()
{
    const NodeBox node = getMDLGraphNode();
    // The node's direct parent is the list that holds it, so the graph is two steps up.
    auto* graph = dynamic_cast<MDLGraph*>(node && node->parent() ? node->parent()->parent() : nullptr);
    MDLGraphController* graphController = getMDLGraphController();
    if (!graph || !graphController)
        return;
    const unsigned int uid = node->uid.value();
    for (Zelk::Data::BaseObject* child : graph->nodes) {
        auto* other = static_cast<MDLGraphNode*>(child);
        if (other == node.get())
            continue;
        for (Zelk::Data::BaseObject* link : other->connections) {
            auto* connection = static_cast<Zelk::QLMData::Content::Connection*>(link);
            if (connection->connRef.value() != uid)
                continue;
            // The target may have no controller yet. The expected type is then null and both types
            // stay empty, to be settled by a later link change or refreshTypes.
            auto* target = dynamic_cast<MDLGraphNodeController*>(graphController->getNodeController(other->uid.value()));
            const auto expected = target ? target->getExpectedInputType(connection->identifier.value()) : nullptr;
            if (auto array = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeArray>(expected)) {
                arrayType = array;
                elementType = array->getElementType();
            }
            // The first connection found ends the search even when its target expects no array;
            // further targets are not asked.
            return;
        }
    }
}

// A null type passes, which lets computeElementType fall back to having no element type. An array
// is refused even before an element type is known, so arrays are not nested.
bool MDLGraphNodeControllerArrayConstructor::isElementTypeAccepted(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const
{
    if (!type)
        return true;
    if (isArray(type))
        return false;
    return !elementType || feeds(type, elementType);
}

// Walks the inputs in order and looks only at the first link of each. A source is skipped when it
// has no type, gives an array, or cannot feed the present element type. A source whose type
// differs but is assignable becomes the new element type.
std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeControllerArrayConstructor::computeElementType() const
{
    std::shared_ptr<Zelk::IRay::MDLTypeBase> candidate;
    for (Zelk::QLMDataControl::InputConnectorController* input : getInputConnectors()) {
        const QList<Zelk::QLMDataControl::ConnectorController*>& linked = input->getLinkedConnectors();
        auto* source = linked.isEmpty() ? nullptr : dynamic_cast<MDLGraphNodeController*>(linked.front()->getOwner());
        if (!source)
            continue;
        const auto type = source->getOutputType(source->getOutputConnectorIndex(linked.front()->getIdentifier())).type;
        if (!type || isArray(type) || (elementType && !feeds(type, elementType)))
            continue;
        candidate = type;
        break;
    }
    if (sameType(candidate, elementType))
        return elementType;
    // With no usable source the array's element type is kept, so unlinking the last input does not
    // lose the type while an array type is known.
    if (!candidate && arrayType)
        candidate = arrayType->getElementType();
    return isElementTypeAccepted(candidate) ? candidate : elementType;
}

// What the targets expect goes before the node's own size: the first linked input that expects an
// array decides, and only without one is a fixed-size array made from the element type.
std::shared_ptr<Zelk::IRay::MDLTypeArray> MDLGraphNodeControllerArrayConstructor::computeArrayType() const
{
    std::shared_ptr<Zelk::IRay::MDLTypeArray> candidate;
    if (!getOutputConnectors().isEmpty())
        for (Zelk::QLMDataControl::ConnectorController* linked : getOutputConnectors().front()->getLinkedConnectors()) {
            auto* target = dynamic_cast<MDLGraphNodeController*>(linked->getOwner());
            candidate = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeArray>(
                target ? target->getExpectedInputType(linked->getIdentifier()) : nullptr);
            if (candidate)
                break;
        }
    if (!candidate)
        candidate = makeArrayType();
    return sameType(candidate, arrayType) ? arrayType : candidate;
}

std::shared_ptr<Zelk::IRay::MDLTypeArray> MDLGraphNodeControllerArrayConstructor::makeArrayType() const
{
    if (!elementType)
        return nullptr;
    // The free input is not counted: with "element", "element:1" and "element:2", of which the
    // last is free, the size is 3 - 1 = 2. With the free input alone it is 0.
    return Zelk::IRay::MDLTypeArray::create(elementType, std::int32_t(getInputConnectors().size()) - 1,
                                            elementType->getModifier());
}

// Reads elementType, so callers store the new type first. The old operands are cleared before
// anything else is tested: their values are lost, and the list stays empty when there is no
// element type or no data factory.
void MDLGraphNodeControllerArrayConstructor::rebuildParameters(Zelk::Data::ModificationContext& context)
{
    MDLGraphNodeImplementationMDLInstance* instance = mdlInstanceOf(getMDLGraphNode());
    if (!instance)
        return;
    instance->operands.clear(context);
    Zelk::IRay::Context* iray = currentIRayContext();
    const auto factory = iray ? iray->getDataFactory() : nullptr;
    if (!elementType || !factory)
        return;
    // Counting starts at 1 to leave out the free input, so three inputs give two operands, the
    // same number makeArrayType uses for the size.
    for (qsizetype i = 1; i < getInputConnectors().size(); ++i)
        if (MDLOperandBase* operand = createOperand("dummy", factory->createData(elementType), true))
            instance->operands.pushBack(context, operand);
}

void MDLGraphNodeControllerArrayConstructor::onInputLinksChanged(const Zelk::Data::DataMessage& message)
{
    auto computed = computeElementType();
    if (sameType(computed, elementType))
        return;
    elementType = std::move(computed);
    // Operands are data and can be changed only within a modification. Using the message's context
    // makes the rebuild part of the change that altered the link; without a context the operands
    // stay as they are.
    if (message.context)
        rebuildParameters(*message.context);
    emit inputTypeChanged();
    auto array = makeArrayType();
    if (sameType(array, arrayType))
        return;
    // Stored before the notification, because downstream nodes ask getOutputType for the new type.
    arrayType = std::move(array);
    notifyDownstreamNodes(message);
}

// The reverse of onInputLinksChanged: the array type is settled first and the element type
// follows. Linking the output to an input that expects an array of three colours makes that the
// array type, color the element type, and rebuilds the operands with color defaults.
void MDLGraphNodeControllerArrayConstructor::onOutputLinkChanged(const Zelk::Data::DataMessage& message)
{
    auto computed = computeArrayType();
    if (sameType(computed, arrayType))
        return;
    arrayType = std::move(computed);
    notifyDownstreamNodes(message);
    std::shared_ptr<Zelk::IRay::MDLTypeBase> element = arrayType ? arrayType->getElementType() : nullptr;
    if (sameType(element, elementType))
        return;
    elementType = std::move(element);
    if (message.context)
        rebuildParameters(*message.context);
    emit inputTypeChanged();
}

void MDLGraphNodeControllerArrayConstructor::refreshTypes()
{
    // computeArrayType tolerates a missing output, but refreshDownstreamFunctions takes the front
    // output connector without a test, so this check has to come first.
    if (getOutputConnectors().size() != 1)
        return;
    auto computed = computeElementType();
    if (sameType(computed, elementType)) {
        // The inputs ask for nothing new, so the array type may follow the targets or the number
        // of inputs, and the element type is then taken from it.
        auto array = computeArrayType();
        if (!sameType(array, arrayType)) {
            arrayType = std::move(array);
            refreshDownstreamFunctions();
            emit outputTypeChanged();
        }
        std::shared_ptr<Zelk::IRay::MDLTypeBase> element = arrayType ? arrayType->getElementType() : nullptr;
        if (!sameType(element, elementType)) {
            elementType = std::move(element);
            emit inputTypeChanged();
        }
        return;
    }
    elementType = std::move(computed);
    emit inputTypeChanged();
    // Here the inputs changed the element type, so the array is made from it directly, without
    // asking what the targets expect.
    auto array = makeArrayType();
    if (sameType(array, arrayType))
        return;
    arrayType = std::move(array);
    refreshDownstreamFunctions();
    emit outputTypeChanged();
}

// Passes the refresh on to linked function instances only. A downstream array constructor reached
// this way runs its own refreshTypes and so carries it further. Requires an output connector.
void MDLGraphNodeControllerArrayConstructor::refreshDownstreamFunctions()
{
    for (Zelk::QLMDataControl::ConnectorController* linked : getOutputConnectors().front()->getLinkedConnectors())
        if (auto* downstream = dynamic_cast<MDLGraphNodeControllerInstance*>(linked->getOwner());
            downstream && downstream->getDefinitionKind() == FunctionDefinitionKind)
            downstream->refreshTypes();
}

QString MDLGraphNodeControllerArrayConstructor::getIdentifier() const
{
    return trArray("ArrayConstructor");
}

QString MDLGraphNodeControllerArrayConstructor::getDescription() const
{
    return trArray("Type-Generic Array Constrution");
}

void MDLGraphNodeControllerArrayConstructor::getInputGuiInfos(const std::string& name, QString& label,
                                                              QString& description) const
{
    // An unknown name leaves label and description as the caller set them. The label counts from 0
    // and the description from 1: position 3 gives "3" and "4-th element".
    const int position = getInputConnectorIndex(name);
    if (position < 0)
        return;
    label = QString::number(position);
    switch (position) {
    case 0:
        description = trArray("1st element");
        break;
    case 1:
        description = trArray("2nd element");
        break;
    case 2:
        description = trArray("3rd element");
        break;
    default:
        description = trArray("%1-th element").arg(position + 1);
        break;
    }
}

bool MDLGraphNodeControllerArrayConstructor::resetParameterToDefault(const std::string&)
{
    return fail(QStringLiteral("the elements of an array constructor have no default"));
}

MDLGraphNodeController::OutputType MDLGraphNodeControllerArrayConstructor::getOutputType(int) const
{
    return {arrayType, nullptr};
}

bool MDLGraphNodeControllerArrayConstructor::acceptsType(int, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const
{
    return isElementTypeAccepted(type);
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeControllerArrayConstructor::getInputType(const std::string& identifier) const
{
    return getInputConnectorIndex(identifier) < 0 ? nullptr : elementType;
}

// Unlike getInputType, answers for any identifier. An upstream array constructor asking with the
// name from a stored connection gets the element type even when no connector of that name exists.
std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeControllerArrayConstructor::getExpectedInputType(const std::string&) const
{
    return elementType;
}

std::string MDLGraphNodeControllerArrayConstructor::getParameterName(const std::string& identifier) const
{
    // The position must agree with the label of getInputGuiInfos: the input at position 2 is
    // argument "2".
    const int position = getInputConnectorIndex(identifier);
    return position < 0 ? std::string() : std::to_string(position);
}

} // namespace Dyx::MDLDataControl
