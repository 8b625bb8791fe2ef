/*
 * Gives filter nodes of compositing graphs their connectors, parameters and types. The base
 * controller looks up the filter's description at construction, and later answers combine that
 * description with the type stored on the node's first output. Type changes pass through
 * applyNodeType, which vets them, and setOutputType, which writes the stored type together with
 * the colorswitch parameter; parameter messages feed the same path, so type and switch stay in
 * step. Pass-through nodes use one type for both ends. Value processors instead take their output
 * type from the root node of their function graph, which they watch with a listener.
 */
#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/Function.h"
#include "package/content/values/Parameter.h"
#include "control/qlm/controllers/functions/FuncNodeController.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/functions/FxMapGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"
#include "control/qlm/controllers/elements/VisibleConnectionsController.h"

#include <boost/any.hpp>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
namespace Desc = QLMData::Desc;

namespace {

Parameter* findParameter(const FilterParamsList& list, const std::string& name)
{
    for (Data::BaseObject* child : list)
        if (auto* parameter = static_cast<Parameter*>(child); parameter->name.value() == name)
            return parameter;
    return nullptr;
}

} // namespace

// Filter ------------------------------------------------------------------------------------

CompFilterNodeController::CompFilterNodeController(const NodeBox& node, CompGraphController* graph)
    : CompNodeController(node, graph)
{
    auto* filter = node->compImplementation.valueAs<CompFilter>();
    if (!filter)
        return;
    // Stays null when the library does not know the identifier. The node then still gets a
    // parameters controller and its listeners, but no connectors, and it shows the ghost label.
    description = DataDescAccessor::instance()->getFilters().getFilterByIdentifier(filter->filter.value());
    followOutputType();
    ParametersController::Sets sets;
    // The common set goes in first, and a set the filter lacks is left out. getParameterDesc
    // searches in the opposite order, so a name present in both sets resolves to the one in
    // __main__.
    if (description)
        for (const char* name : {"__common__", "__main__"})
            if (auto set = description->getParametersSet(name))
                sets.push_back(std::move(set));
    setParametersController(new ParametersController(
        Data::DataPointerBox<ParametersController::ParameterList>(&filter->parameters), sets,
        description && description->anyParametersSetLinked(), ParametersController::Building::OnFirstUse));
    filter->parameters.addListener(&parametersListener);
    filter->paramsArrays.addListener(&paramsArraysListener);
    if (description && description->typeId == Desc::FXMAPS)
        watchFxMapGraph(*filter);
    if (description && description->typeId == Desc::CURVE) {
        visibleConnections = std::make_unique<VisibleConnectionsController>(node.get());
        QObject::connect(visibleConnections.get(), &VisibleConnectionsController::connectionsChangedSignal,
                         [this] { onCurveConnectionsChanged(); });
    }
    // Comes last because the connectors are built from the description. While this constructor
    // runs, virtual calls resolve to this class, even when a value processor controller is being
    // built.
    createConnectors();
}

CompFilterNodeController::~CompFilterNodeController() = default;

// Climbs two parents: the filter's parent is the compImplementation holder, and the holder's
// parent is the node. A null filter, or one not attached to a CompNode, becomes a lookup with a
// null node box.
CompNodeController* CompFilterNodeController::sGetController(const Data::DataPointerBox<CompFilter>& filter)
{
    Data::BaseObject* implementation = filter ? filter->parent() : nullptr;
    auto* node = dynamic_cast<CompNode*>(implementation ? implementation->parent() : nullptr);
    return CompNodeController::sGetController(NodeBox(node));
}

Data::DataPointerBox<CompFilter> CompFilterNodeController::getFilter() const
{
    const NodeBox node = getNode();
    return Data::DataPointerBox<CompFilter>(node ? node->compImplementation.valueAs<CompFilter>() : nullptr);
}

// Makes one input for each connectable parameter of the main set, in the set's order, then the
// single output. The common set is not consulted, and a filter without a main set still gets its
// output.
void CompFilterNodeController::createConnectors()
{
    // A ghost (no built-in description) shows no connectors: nothing is known of them.
    if (!description)
        return;
    if (const auto main = description->getMainParametersSet()) {
        for (const std::unique_ptr<Desc::DescParameter>& parameter : main->parameters()) {
            if (!parameter->isConnectable)
                continue;
            auto* input = new InputConnectorController(this, parameter->identifier);
            input->setLabel(translateFilters(parameter->label));
            input->setDescription(translateFilters(parameter->helpText));
            if (parameter->flags & 0x20)
                input->setProperty(QStringLiteral("isPrimaryInput"), true);
            if (parameter->flags & 0x1000)
                addDynamicInputConnector(input);
            else
                addInputConnector(input, static_cast<unsigned long long>(-1));
        }
    }
    addUniqueOutputConnector(translateFilters("Output"), translateFilters("Output Connector"));
}

// Accepts a plain parameter name or a connector identifier with a suffix after a colon. For
// "input:3", find gives 5 and substr keeps "input"; without a colon, find gives npos and the whole
// text is kept.
const Desc::DescParameter* CompFilterNodeController::getParameterDesc(const std::string& identifier) const
{
    if (!description)
        return nullptr;
    const std::string name = identifier.substr(0, identifier.find(':'));
    for (const char* setName : {"__main__", "__common__"})
        if (const auto set = description->getParametersSet(setName))
            if (const Desc::DescParameter* parameter = set->find(name))
                return parameter;
    return nullptr;
}

ConnectorType CompFilterNodeController::getInputTypeDescriptor(const std::string& identifier) const
{
    if (const Desc::DescParameter* parameter = getParameterDesc(identifier))
        return {0, static_cast<int>(parameter->type), {}};
    return CompNodeController::getInputTypeDescriptor(identifier);
}

ConnectorType CompFilterNodeController::getOutputTypeDescriptor(const std::string&) const
{
    return {0, description ? static_cast<int>(description->outputTypes) : 0, {}};
}

bool CompFilterNodeController::isInputTypeDynamic(const std::string& identifier) const
{
    if (identifier == uniqueFilterOutput())
        return description && description->outputTypes == CompTypes::Images;
    const Desc::DescParameter* parameter = getParameterDesc(identifier);
    return parameter && (parameter->type == CompTypes::Images || parameter->type == CompTypes::ImageOrValue);
}

// Stricter for inputs than isInputTypeDynamic: besides an image type, one of the two low flag bits
// must be set. Flags 0x21 give 0x21 & 3 = 1 and the input follows the node; flags 0x20 give 0 and
// it keeps a type of its own.
bool CompFilterNodeController::isInputTypeFollowingNode(const std::string& identifier) const
{
    if (identifier == uniqueFilterOutput())
        return description && description->outputTypes == CompTypes::Images;
    const Desc::DescParameter* parameter = getParameterDesc(identifier);
    return parameter && (parameter->type == CompTypes::Images || parameter->type == CompTypes::ImageOrValue)
        && (parameter->flags & 3) != 0;
}

// Gives the type an input has now, not the types it may take. A non-image input reports its
// described bits. An image input takes the node type if it follows the node, else the type stored
// on its connector. With no connector, or a stored type of kind 2, the described bits are the
// answer again.
ConnectorType CompFilterNodeController::getInputConnectorType(const std::string& identifier) const
{
    const int flags = getInputTypeDescriptor(identifier).typeFlags;
    if (flags == CompTypes::Images || flags == CompTypes::ImageOrValue) {
        if (isInputTypeFollowingNode(identifier))
            return getNodeTypeDescriptor();
        if (const InputConnectorController* input = getInputConnectorByIdentifier(identifier)) {
            const ConnectorType& stored = input->getStoredTypeDescriptor();
            if (stored.kind != 2)
                return stored;
        }
    }
    return {0, flags, {}};
}

ConnectorType CompFilterNodeController::getOutputConnectorType(const std::string& identifier) const
{
    int flags = getOutputTypeDescriptor(identifier).typeFlags;
    if ((flags == CompTypes::Images || flags == CompTypes::ImageOrValue) && isInputTypeFollowingNode(identifier))
        flags = getNodeTypeDescriptor().typeFlags;
    return {0, flags, {}};
}

std::string CompFilterNodeController::getOutputIdentifier(unsigned int) const
{
    return uniqueFilterOutput();
}

QString CompFilterNodeController::getIdentifier() const
{
    return description ? translateFilters(description->label) : translateFilters("Ghost Filter");
}

QString CompFilterNodeController::getDescription() const
{
    return description ? translateFilters(description->helpText) : QString();
}

ConnectorType CompFilterNodeController::getNodeTypeDescriptor() const
{
    const NodeBox node = getNode();
    if (!node || node->compOutputs.empty())
        return {0, 0, {}};
    return {0, static_cast<int>(node->compOutputs.itemAt(0)->comptype.value()), {}};
}

bool CompFilterNodeController::isPrimaryInput(const std::string& identifier) const
{
    const Desc::DescParameter* parameter = getParameterDesc(identifier);
    return parameter && (parameter->flags & 0x20);
}

bool CompFilterNodeController::acceptsImageOrValue(const std::string& identifier) const
{
    const ConnectorType type = getInputTypeDescriptor(identifier);
    return type.kind == 0
        && (type.typeFlags == CompTypes::ColourOrFloat4 || type.typeFlags == CompTypes::GreyOrFloat
            || type.typeFlags == CompTypes::ImageOrValue);
}

// Type bits of the link that currently fixes the node type, or 0 when nothing does. Zero covers a
// ghost, a filter without a distinguished parameter, a primary input of fixed type and one without
// a link.
int CompFilterNodeController::getPrimaryInputType() const
{
    const auto main = description ? description->getMainParametersSet() : nullptr;
    const Desc::DescParameter* primary = main ? main->distinguishedParameter() : nullptr;
    if (!primary || !isInputTypeDynamic(primary->identifier))
        return 0;
    const InputConnectorController* input = getInputConnectorByIdentifier(primary->identifier);
    return input && input->getLinkedConnectorCount() > 0 ? input->getTypeDescriptor().typeFlags : 0;
}

// Drops a request that has no modification context, repeats the current type or carries the empty
// type. The equality test also ends recursion: setOutputType alters colorswitch, and a parameter
// message caused by that finds the type already in place. A linked primary input has priority, so
// a request for any type other than its own is refused.
void CompFilterNodeController::applyNodeType(const ConnectorType& type, Data::ModificationContext* context)
{
    if (!context || !isAlive() || type == getNodeTypeDescriptor() || (type.kind == 0 && type.typeFlags == 0))
        return;
    const int primary = getPrimaryInputType();
    if (primary != 0 && !(type == ConnectorType{0, primary, {}}))
        return;
    if (isInputTypeDynamic(uniqueFilterOutput()))
        setOutputType(context, type);
}

// Writes type and switch through one context, so they belong to the same modification. The
// comptype goes first: applyNodeType compares against it, and with the old type still stored a
// parameter message could start another change.
void CompFilterNodeController::setOutputType(Data::ModificationContext* context, const ConnectorType& type)
{
    const NodeBox node = getNode();
    if (!context || !node || node->compOutputs.empty())
        return;
    node->compOutputs.itemAt(0)->comptype.setValue(*context, static_cast<unsigned int>(type.typeFlags));
    const Data::DataPointerBox<CompFilter> filter = getFilter();
    if (!filter || !getParameterDesc("colorswitch"))
        return;
    const bool colour = type.typeFlags == Desc::Type::COLOR;
    // An existing entry is changed in place; one that holds something other than a constant bool
    // is left alone. The return keeps a second entry of the same name from being added.
    if (Parameter* parameter = findParameter(filter->parameters, "colorswitch")) {
        if (auto* value = parameter->paramValue.valueAs<ConstantValueBool>())
            value->setValue(*context, colour);
        return;
    }
    // No entry is stored yet, so one is made. Name and value are set without history because the
    // object is not part of the document at this point; the pushBack is the recorded step and
    // brings in the finished parameter.
    auto* parameter = new Parameter;
    parameter->name.setValueWithoutHistory("colorswitch");
    auto* value = new ConstantValueBool;
    value->setValueWithoutHistory(colour);
    parameter->paramValue.setValueWithoutHistory(value);
    filter->parameters.pushBack(*context, parameter);
}

// Looks for a stored value first, then for the description's default. A stored parameter that is
// not a constant bool gives nullopt rather than the default, so callers do not mistake the default
// for its result.
std::optional<bool> CompFilterNodeController::readBool(const std::string& identifier) const
{
    const Data::DataPointerBox<CompFilter> filter = getFilter();
    if (!filter)
        return std::nullopt;
    if (const Parameter* parameter = findParameter(filter->parameters, identifier)) {
        const auto* value = parameter->paramValue.valueAs<ConstantValueBool>();
        return value ? std::optional<bool>(value->value()) : std::nullopt;
    }
    const Desc::DescParameter* parameterDesc = getParameterDesc(identifier);
    if (!parameterDesc)
        return std::nullopt;
    try {
        return Desc::DescParameter::getDefaultValue<bool>(true, *parameterDesc);
    } catch (const boost::bad_any_cast&) {
        return std::nullopt;
    }
}

void CompFilterNodeController::onParametersChanged(const Data::DataMessage& message)
{
    if (!description || !isAlive())
        return;
    // For filters that put out Images and have the switch, true asks for COLOR and false for
    // GRAYSCALE. A switch without a readable bool ends the whole handler.
    if (description->outputTypes == CompTypes::Images && getParameterDesc("colorswitch")) {
        const std::optional<bool> colour = readBool("colorswitch");
        if (!colour)
            return;
        applyNodeType({0, static_cast<int>(*colour ? Desc::Type::COLOR : Desc::Type::GRAYSCALE), {}}, message.context);
    }
    // Runs after the switch, so for a curve with exposecurve on, grayscale is the last type asked
    // for.
    if (description->typeId == Desc::CURVE && readBool("exposecurve").value_or(false))
        applyNodeType({0, static_cast<int>(Desc::Type::GRAYSCALE), {}}, message.context);
}

// Turns exposecurve off once the node has a visible connection. Without a stored entry, or with
// one that is already false, it returns early and makes no undo step.
void CompFilterNodeController::onCurveConnectionsChanged()
{
    if (visibleConnections->getConnections().empty())
        return;
    const Data::DataPointerBox<CompFilter> filter = getFilter();
    const Parameter* parameter = filter ? findParameter(filter->parameters, "exposecurve") : nullptr;
    auto* exposed = parameter ? parameter->paramValue.valueAs<ConstantValueBool>() : nullptr;
    if (!exposed || !exposed->value())
        return;
    // The lambda captures the box by reference, so the edit has to run before this method returns.
    const Data::DataPointerBox<ConstantValueBool> box(exposed);
    runUndoableEdit(QString(), [&box](Data::ModificationContext& context) {
        if (box)
            box->setValue(context, false);
    });
}

void CompFilterNodeController::watchFxMapGraph(CompFilter& filter)
{
    if (filter.paramsGraphs.empty())
        return;
    FxMapGraphController* fxMap = GraphControllerListener::sGetFxMapGraphController(
        Data::DataPointerBox<Data::BaseObject>(filter.paramsGraphs.itemAt(0)));
    if (fxMap)
        fxMapGraphChange = fxMap->graphChangedSignal.connect([this] { invalidate(); });
}

void CompFilterNodeController::onParamsArraysChanged(const Data::DataMessage&)
{
    invalidate();
    paramsArraysChanged();
}

// Pass-through ------------------------------------------------------------------------------

ConnectorType CompFilterPassthroughNodeController::getInputConnectorType(const std::string&) const
{
    // Input, output and node share one type, the one stored on the first output, so both ends
    // change together when applyNodeType succeeds.
    return getNodeTypeDescriptor();
}

ConnectorType CompFilterPassthroughNodeController::getOutputConnectorType(const std::string&) const
{
    return getNodeTypeDescriptor();
}

bool CompFilterPassthroughNodeController::isInputTypeDynamic(const std::string&) const
{
    return true;
}

bool CompFilterPassthroughNodeController::isInputTypeFollowingNode(const std::string&) const
{
    return true;
}

// Takes a type that shares at least one bit with the input's described types: described 3 and
// offered 2 give 2 and pass, described 1 and offered 2 give 0 and are dropped. The connector is
// set before applyNodeType runs, because that method asks a linked primary input for its type;
// with the old type still on the connector, the new one would be refused.
void CompFilterPassthroughNodeController::updateInputType(const ConnectorType& type, InputConnectorController* input,
                                                          Data::ModificationContext* context)
{
    if (!input || (getInputTypeDescriptor(input->getIdentifier()).typeFlags & type.typeFlags) == 0)
        return;
    input->setTypeDescriptor(type);
    applyNodeType(type, context);
}

// Value processor ---------------------------------------------------------------------------

CompFilterValueProcessorNodeController::CompFilterValueProcessorNodeController(const NodeBox& node,
                                                                               CompGraphController* graph)
    : CompFilterNodeController(node, graph)
{
    // Both listeners are bound before update() attaches one to the function's root node. The null
    // context lets this first pass choose what to watch without writing an output type, so
    // building the controller does not edit the node.
    functionOutputListener.connect(this, &CompFilterValueProcessorNodeController::onFunctionTypeChanged);
    functionParametersListener.connect(this, &CompFilterValueProcessorNodeController::onParametersChanged);
    update(nullptr);
    // The base constructor has already put its own listener on this list. This additional one
    // chooses the watched root node again after each parameter message.
    if (const Data::DataPointerBox<CompFilter> filter = getFilter())
        filter->parameters.addListener(&functionParametersListener);
}

CompFilterValueProcessorNodeController::~CompFilterValueProcessorNodeController()
{
    if (watchedType)
        watchedType->removeListener(&functionOutputListener);
}

ConnectorType CompFilterValueProcessorNodeController::getOutputTypeDescriptor(const std::string&) const
{
    return getNodeTypeDescriptor();
}

bool CompFilterValueProcessorNodeController::isInputTypeDynamic(const std::string& identifier) const
{
    return identifier == uniqueFilterOutput() || CompFilterNodeController::isInputTypeDynamic(identifier);
}

// Finds the root node of the graph in the "function" parameter by comparing uids with rootnode,
// and moves the listener to that node's type. A missing filter, parameter, graph or root leaves
// chosen null, and the old listener is then removed without a successor.
void CompFilterValueProcessorNodeController::update(Data::ModificationContext* context)
{
    Data::BaseObject* chosen = nullptr;
    if (const Data::DataPointerBox<CompFilter> filter = getFilter())
        if (const Parameter* function = findParameter(filter->parameters, "function"))
            if (const auto* graph = function->paramValue.valueAs<FuncGraph>())
                for (Data::BaseObject* child : graph->paramNodes) {
                    auto* node = static_cast<FuncNode*>(child);
                    if (node->uid.value() == graph->rootnode.value()) {
                        // A change of the resolved type is a change of the stored one.
                        chosen = &node->type;
                        break;
                    }
                }
    // An edit that leaves the root node as it was ends here. A new type on that same node arrives
    // through onFunctionTypeChanged instead.
    if (chosen == watchedType.get())
        return;
    if (watchedType)
        watchedType->removeListener(&functionOutputListener);
    if (chosen)
        chosen->addListener(&functionOutputListener);
    watchedType = Data::DataPointerBox<Data::BaseObject>(chosen);
    if (context)
        applyFunctionOutputType(context);
}

// Recovers the function node as the parent of the watched type. With nothing watched, the output
// falls back to FLOAT1. The signal goes out after each write, even when the new type equals the
// stored one.
void CompFilterValueProcessorNodeController::applyFunctionOutputType(Data::ModificationContext* context)
{
    const NodeBox node = getNode();
    if (!context || !node || node->compOutputs.empty())
        return;
    const auto* function = dynamic_cast<const FuncNode*>(watchedType ? watchedType->parent() : nullptr);
    const unsigned int type = function ? resolvedOutputTypeOf(*function) : static_cast<unsigned int>(Desc::Type::FLOAT1);
    node->compOutputs.itemAt(0)->comptype.setValue(*context, type);
    outputTypeChangedSignal();
}

void CompFilterValueProcessorNodeController::onFunctionTypeChanged(const Data::DataMessage& message)
{
    if (isAlive())
        applyFunctionOutputType(message.context);
}

void CompFilterValueProcessorNodeController::onParametersChanged(const Data::DataMessage& message)
{
    if (isAlive())
        update(message.context);
}

} // namespace Zelk::QLMDataControl
