/*
 * Keeps a graph instance node in step with the graph its path resolves to. A change of the path,
 * of the graph's inputs, outputs or primary input, or a newly added package marks the reference
 * outdated and runs updateFromReferencedGraph. That call moves the listeners to the newly resolved
 * graph, builds a fresh filterDesc from it, and then aligns connectors and parameter controllers
 * with that description. The type, label and identifier queries mostly answer from filterDesc, so
 * it has to exist before they are called. Invalidations travel both ways between the node and the
 * instanced graph, and whether a context names a changed object decides if it may come back out.
 */
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "package/nodes/BaseParameters.h"
#include "package/content/values/GraphInputDefaultValue.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/graphs/GraphInstanceCycle.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/controllers/graphs/SubGraphListener.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <vector>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
namespace Desc = QLMData::Desc;

Data::DataPointerBox<Graph> getReferencedGraph(const CompInstance& instance)
{
    // Paths are resolved relative to the owning package, so an instance that has no package above
    // it, or whose package is outside the data tree, yields an empty box.
    const Package* package = Data::findAncestor<Package>(&instance);
    if (!package || !package->isInDataTree())
        return {};
    const Data::DataPointerBox<Data::BaseObject> found =
        PkgUrl::resolve(package, QString::fromStdString(instance.path.value()));
    // The cast gives null both for a path that found nothing and for one that found another kind
    // of object, so callers have one case to test.
    return Data::DataPointerBox<Graph>(dynamic_cast<Graph*>(found.get()));
}

std::unique_ptr<Desc::DescParameter> makeParameterDesc(const ParamInput& input, unsigned int primaryInputUid)
{
    auto parameter = std::make_unique<Desc::DescParameter>();
    parameter->identifier = input.identifier.value();
    parameter->type = input.type.value();
    parameter->isConnectable = input.isConnectable.value() ? 1 : 0;
    // The flag needs both conditions: an input whose uid matches the primary one but which is not
    // connectable stays unflagged. isPrimaryInput and the connector property "isPrimaryInput" both
    // read this bit.
    if (input.isConnectable.value() && input.uid.value() == primaryInputUid)
        parameter->flags |= 0x20;
    parameter->defaultValue = QLMData::paramInputDefaultValueToAny(input);
    const std::string& label = input.attributes.label.value();
    // An input without a label shows its identifier, so the label is empty only if the identifier
    // is too.
    parameter->label = label.empty() ? input.identifier.value() : label;
    parameter->helpText = input.attributes.description.value();
    return parameter;
}

CompInstanceNodeController::CompInstanceNodeController(const NodeBox& node, CompGraphController* graph)
    : CompNodeController(node, graph)
{
    // The four bridges lead to one handler, because a change in any of these sources calls for the
    // same full rebuild.
    referencedOutputsListener.connect(this, &CompInstanceNodeController::onReferenceChanged);
    primaryInputListener.connect(this, &CompInstanceNodeController::onReferenceChanged);
    referencedInputsListener.connect(this, &CompInstanceNodeController::onReferenceChanged);
    pathListener.connect(this, &CompInstanceNodeController::onReferenceChanged);
    if (auto* instance = node->compImplementation.valueAs<CompInstance>())
        instance->path.addListener(&pathListener);
    CompGraphController::builtSignal().connect(
        boost::bind(&CompInstanceNodeController::followReferencedController, this, boost::placeholders::_1));
    // The flag has to be set first, or the update would return at once and leave filterDesc null,
    // while the getters dereference it without a check.
    referenceOutdated = true;
    updateFromReferencedGraph();
    // A package opened later may hold the graph a ghost misses (or another graph at the path).
    if (const auto packages = Core::ComponentsTable::get<PackagesListManager>())
        QObject::connect(packages.data(), &PackagesListManager::packageAdded, this, [this] { onPackageAdded(); });
}

CompInstanceNodeController::~CompInstanceNodeController()
{
    // The listeners are members of this object but are registered on the graph, which can outlive
    // it, so they are taken off before the members go.
    detachFromReferencedGraph();
}

CompNodeController* CompInstanceNodeController::sGetController(const Data::DataPointerBox<CompInstance>& instance)
{
    // The instance sits two levels below its node: its parent is the implementation holder, and
    // the parent of that is the CompNode. A null at either step is passed on as an empty NodeBox.
    Data::BaseObject* implementation = instance ? instance->parent() : nullptr;
    return CompNodeController::sGetController(NodeBox(dynamic_cast<CompNode*>(implementation ? implementation->parent() : nullptr)));
}

Data::DataPointerBox<Graph> CompInstanceNodeController::getReferencedGraph() const
{
    // This resolves the path afresh on each call, unlike the referencedGraph member, which holds
    // the result of the last update. The two differ for an endless graph: this returns it, the
    // member stays empty.
    if (!isAlive())
        return {};
    const auto* instance = dynamic_cast<const CompInstance*>(getImplementation());
    return instance ? QLMDataControl::getReferencedGraph(*instance) : Data::DataPointerBox<Graph>();
}

QString CompInstanceNodeController::getReferencePath() const
{
    const auto* instance = isAlive() ? dynamic_cast<const CompInstance*>(getImplementation()) : nullptr;
    return instance ? QString::fromStdString(instance->path.value()) : QString();
}

void CompInstanceNodeController::onReferenceChanged(const Data::DataMessage&)
{
    // Without the flag updateFromReferencedGraph does nothing and returns false, and the node
    // would not be invalidated.
    referenceOutdated = true;
    if (updateFromReferencedGraph())
        invalidate();
}

void CompInstanceNodeController::onPackageAdded()
{
    // A package that does not change what the path resolves to costs one lookup and no rebuild. An
    // endless graph still resolves while the member is empty, so the pointers differ and it is
    // examined again after each added package.
    if (!isAlive() || getReferencedGraph().get() == referencedGraph.get())
        return;
    referenceOutdated = true;
    if (updateFromReferencedGraph())
        invalidate();
}

bool CompInstanceNodeController::updateFromReferencedGraph()
{
    if (!referenceOutdated)
        return false;
    // Cleared before the work starts, so a nested call arriving during the rebuild returns false
    // instead of starting over.
    referenceOutdated = false;
    // Detaching works through the referencedGraph member, so it must come before that is
    // overwritten; otherwise the listeners would stay registered on the old graph.
    detachFromReferencedGraph();
    referencedGraph = getReferencedGraph();
    // A graph whose instances never end stands for no graph.
    endlessGraph = referencedGraph && hasGraphInstanceCycle(*referencedGraph);
    // Emptying the box here makes the following steps treat the node as a ghost; only endlessGraph
    // still tells the two cases apart, and rebuildFilterDesc reads it to leave out connectors.
    if (endlessGraph)
        referencedGraph = {};
    attachToReferencedGraph();
    // The description comes first because both the connectors and the parameter controllers are
    // derived from it.
    rebuildFilterDesc();
    syncConnectorsWithDesc();
    const bool linked = filterDesc->anyParametersSetLinked();
    // Later updates reset the existing parameters controller in place; it is created only when
    // there is none yet, as on the first pass from the constructor.
    if (ParametersController* parameters = getParametersController()) {
        parameters->resetParameterControllers(filterDesc->parametersSets(), linked);
    } else {
        const NodeBox node = getNode();
        auto* instance = node ? node->compImplementation.valueAs<CompInstance>() : nullptr;
        // With no instance the parameter list is passed as null, while the sets still come from
        // the new description.
        setParametersController(new ParametersController(
            Data::DataPointerBox<ParametersController::ParameterList>(instance ? &instance->parameters : nullptr),
            filterDesc->parametersSets(), linked, ParametersController::Building::OnFirstUse));
    }
    if (const NodeBox node = getNode())
        SubGraphListener::sNotifyRebuilt(*node);
    // Emitted last, so that slots see the new graph, description and connectors together.
    referencedGraphChangedSignal();
    return true;
}

void CompInstanceNodeController::attachToReferencedGraph()
{
    if (!referencedGraph)
        return;
    referencedGraph->graphOutputs.addListener(&referencedOutputsListener);
    referencedGraph->primaryInput.addListener(&primaryInputListener);
    referencedGraph->paraminputs.addListener(&referencedInputsListener);
    // find() is used rather than getReferencedGraphController, which would build the controller.
    // If none exists yet, followReferencedController is called later through builtSignal.
    if (const GraphControllerListener* listener = GraphControllerListener::find(*referencedGraph))
        if (auto* controller = dynamic_cast<CompGraphController*>(listener->getController()))
            followReferencedController(*controller);
}

void CompInstanceNodeController::followReferencedController(CompGraphController& controller)
{
    // builtSignal reports controllers of other graphs too, so the graph is compared first. The
    // connected() test prevents a second subscription when the controller was already found while
    // attaching; with two, one invalidation would be handled twice.
    if (!referencedGraph || controller.getGraph().get() != referencedGraph.get() || referencedInvalidation.connected())
        return;
    referencedInvalidation = controller.invalidationSignal.connect(
        boost::bind(&CompInstanceNodeController::onReferencedGraphInvalidated, this, boost::placeholders::_1));
}

void CompInstanceNodeController::detachFromReferencedGraph()
{
    if (!referencedGraph)
        return;
    referencedGraph->graphOutputs.removeListener(&referencedOutputsListener);
    referencedGraph->primaryInput.removeListener(&primaryInputListener);
    referencedGraph->paraminputs.removeListener(&referencedInputsListener);
    // Dropping the connection also makes connected() false again, which followReferencedController
    // needs in order to accept the next graph's controller.
    referencedInvalidation.disconnect();
}

void CompInstanceNodeController::onInvalidated(const InvalidationContext& context)
{
    // The instanced graph's nodes are invalidated before the base class handles the node itself.
    invalidateReferencedGraph(context);
    CompNodeController::onInvalidated(context);
}

void CompInstanceNodeController::invalidateReferencedGraph(const InvalidationContext& context)
{
    if (!context.inContextEdition)
        return;
    // This may build the referenced graph's controller, so with in-context edition on, a first
    // invalidation can be what creates it. A ghost gives null and stops here.
    auto* controller = dynamic_cast<CompGraphController*>(getReferencedGraphController());
    if (!controller)
        return;
    const InvalidationContext::ObjectBox changed = context.getChangedObject();
    // When the context names no object still in the tree, this node is put in as the changed
    // object. The context sent inward thus always names one, and onReferencedGraphInvalidated uses
    // that to ignore its echo; otherwise node and graph could invalidate each other in turn.
    if (changed && changed->isInDataTree())
        controller->invalidateNodes(context);
    else
        controller->invalidateNodes(context.withChangedObject(InvalidationContext::ObjectBox(getNode().get())));
}

void CompInstanceNodeController::onReferencedGraphInvalidated(const InvalidationContext& context)
{
    // A context carried into the instanced graph names a changed object: it does not come back.
    if (!isAlive() || context.getChangedObject())
        return;
    setLastInvalidationId(context);
    invalidate(context);
    propagateInvalidation(context, Invalidate);
}

void CompInstanceNodeController::rebuildFilterDesc()
{
    const NodeBox node = getNode();
    const auto* instance = node ? node->compImplementation.valueAs<CompInstance>() : nullptr;
    // The description is filled in a local object and assigned to filterDesc only at the end.
    // Whoever still holds the pointer from getFilterDesc keeps the previous description unchanged.
    auto description = std::make_shared<Desc::Filter>();
    description->identifier = "compinstance";
    description->typeId = Desc::COMPINSTANCE;
    Desc::addBaseParameters(description);
    auto set = std::make_shared<Desc::ParametersSet>(1, "Instance_parameters", "Instance Parameters", std::string());
    const Graph* graph = referencedGraph.get();
    if (graph) {
        description->label = graph->identifier.value();
        description->helpText = graph->attributes.description.value();
        // Looked up once for the graph and compared with each input's uid in makeParameterDesc.
        const unsigned int primary = CompGraphController::primaryInputUidOf(*graph);
        for (Data::BaseObject* child : graph->paraminputs)
            set->addParameter(makeParameterDesc(*static_cast<ParamInput*>(child), primary));
    } else {
        description->label = "Ghost Graph";
        description->helpText = "Represents a graph which cannot be located in any of the loaded Packages";
        // A ghost keeps one colour input per link arriving at it, so that no link is lost; the
        // instance of an endless graph has nothing to connect.
        if (node && !endlessGraph)
            for (Data::BaseObject* child : node->connections) {
                const std::string& identifier = static_cast<Connection*>(child)->identifier.value();
                // Several links may arrive under one identifier: connections named "a", "b", "a"
                // give two inputs, "a" and "b".
                if (set->find(identifier))
                    continue;
                auto parameter = std::make_unique<Desc::DescParameter>();
                parameter->identifier = identifier;
                parameter->label = identifier;
                parameter->type = Desc::Type::COLOR;
                parameter->isConnectable = 1;
                set->addParameter(std::move(parameter));
            }
    }
    description->addParametersSet(set);
    // Outputs come from the instance's own bridgings, not from the graph's output list, so they
    // survive the loss of the graph. A graph output without a bridging does not appear on the
    // node.
    if (instance && !endlessGraph)
        for (Data::BaseObject* child : instance->outputBridgings) {
            const auto* bridging = static_cast<OutputBridging*>(child);
            Desc::FilterOutput output;
            // The uid is the bridging's, not the graph output's. Connectors are matched by it, so
            // swapping the graph behind the path keeps them as long as the bridgings stay.
            output.uid = bridging->uid.value();
            output.identifier = bridging->identifier.value();
            // For a ghost only uid and identifier are filled in; the label stays empty and
            // syncConnectorsWithDesc shows the identifier instead.
            if (graph) {
                const GraphOutput* found = nullptr;
                // Bridging and graph output are paired by identifier, and the first match wins.
                for (Data::BaseObject* candidate : graph->graphOutputs)
                    if (static_cast<GraphOutput*>(candidate)->identifier.value() == output.identifier) {
                        found = static_cast<GraphOutput*>(candidate);
                        break;
                    }
                if (found) {
                    const Attributes& attributes = found->attributes;
                    output.category = attributes.category.value();
                    output.label = attributes.label.value();
                    output.author = attributes.author.value();
                    output.authorUrl = attributes.authorURL.value();
                    output.tags = attributes.tags.value();
                    output.description = attributes.description.value();
                    output.userTags = attributes.usertags.value();
                    output.type = found->channels.value();
                } else {
                    // The graph exists but has no output of this name. The entry is kept, with a
                    // label that says so, and its type stays at the default since there are no
                    // channels to read.
                    output.label = translateFilters("Ghost Output Entry \"%1\"").arg(QString::fromStdString(output.identifier)).toStdString();
                    output.description = translateFilters("Mismatched output reference").toStdString();
                }
            }
            description->outputs.push_back(std::move(output));
        }
    filterDesc = std::move(description);
}

void CompInstanceNodeController::syncConnectorsWithDesc()
{
    const auto main = filterDesc->getMainParametersSet();
    // These pointers are owned by filterDesc, which must not be replaced before the input loop
    // below has finished. Without a main set the list stays empty and the inputs not starting with
    // '#' are removed.
    std::vector<const Desc::DescParameter*> inputs;
    if (main)
        for (const std::unique_ptr<Desc::DescParameter>& parameter : main->parameters())
            if (parameter->isConnectable)
                inputs.push_back(parameter.get());
    // Inputs: drop those the description lost, then create or move each to its place. The
    // input-value connectors ("#...") are not the description's and stay last.
    const QList<InputConnectorController*> current = getInputConnectors();
    for (InputConnectorController* connector : current) {
        const std::string& identifier = connector->getIdentifier();
        if (identifier.starts_with('#'))
            continue;
        if (std::none_of(inputs.begin(), inputs.end(), [&identifier](const Desc::DescParameter* p) { return p->identifier == identifier; })) {
            // The connector is taken out of the node before it is deleted, so the node's list
            // never holds a dangling pointer.
            removeInputConnector(connector);
            delete connector;
        }
    }
    // After step i, places 0 to i match the description. With connectors a, b, c and a description
    // of c, a, the loop above drops b, leaving a, c; step 0 moves c from place 1 to 0, and step 1
    // finds a already at place 1.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Desc::DescParameter* parameter = inputs[i];
        InputConnectorController* connector = getInputConnectorByIdentifier(parameter->identifier);
        if (!connector) {
            connector = new InputConnectorController(this, parameter->identifier);
            addInputConnector(connector, i);
        } else if (getInputConnectorIndex(parameter->identifier) != static_cast<int>(i)) {
            moveInputConnector(connector, i);
        }
        // Set on reused connectors as well, because a label, help text or primary flag can change
        // while the identifier stays the same.
        connector->setLabel(QString::fromStdString(parameter->label));
        connector->setDescription(QString::fromStdString(parameter->helpText));
        connector->setProperty(QStringLiteral("isPrimaryInput"), (parameter->flags & 0x20) != 0);
    }
    // Outputs: one per output entry, by uid.
    const QList<OutputConnectorController*> outputs = getOutputConnectors();
    for (OutputConnectorController* connector : outputs) {
        const unsigned int uid = connector->getOutputUid();
        // Both uid and identifier must match. If the entry with uid 7 is renamed from "out" to
        // "mask", the old connector is deleted and a new one is created below, instead of the old
        // one being relabelled.
        if (std::none_of(filterDesc->outputs.begin(), filterDesc->outputs.end(),
                         [uid, connector](const Desc::FilterOutput& o) { return o.uid == uid && o.identifier == connector->getIdentifier(); })) {
            removeOutputConnector(connector);
            delete connector;
        }
    }
    std::size_t index = 0;
    // Places are filled from the front as for the inputs, with index as the place the current
    // entry must take. Connectors without an entry are already gone, so none is left over behind
    // them.
    for (const Desc::FilterOutput& output : filterDesc->outputs) {
        OutputConnectorController* connector = nullptr;
        for (OutputConnectorController* candidate : getOutputConnectors())
            if (candidate->getOutputUid() == output.uid && candidate->getIdentifier() == output.identifier)
                connector = candidate;
        if (!connector) {
            connector = new OutputConnectorController(this, output.uid);
            connector->setIdentifier(output.identifier);
            addOutputConnector(connector, index);
        } else if (getOutputConnectors().indexOf(connector) != static_cast<qsizetype>(index)) {
            moveOutputConnector(connector, index);
        }
        connector->setLabel(QString::fromStdString(output.label.empty() ? output.identifier : output.label));
        connector->setDescription(QString::fromStdString(output.description));
        ++index;
    }
}

const Desc::DescParameter* CompInstanceNodeController::getParameterDesc(const std::string& identifier) const
{
    // The result points into the current filterDesc and may dangle after the next rebuild, so it
    // should be used at once and not stored.
    for (const auto& set : filterDesc->parametersSets())
        if (const Desc::DescParameter* parameter = set->find(identifier))
            return parameter;
    return nullptr;
}

ConnectorType CompInstanceNodeController::getInputTypeDescriptor(const std::string& identifier) const
{
    // Identifiers outside the description, such as the "#..." input-value connectors, are left to
    // the base class.
    if (const Desc::DescParameter* parameter = getParameterDesc(identifier))
        return {0, static_cast<int>(parameter->type), {}};
    return CompNodeController::getInputTypeDescriptor(identifier);
}

ConnectorType CompInstanceNodeController::getOutputTypeDescriptor(const std::string& identifier) const
{
    for (const Desc::FilterOutput& output : filterDesc->outputs)
        if (output.identifier == identifier)
            return {0, static_cast<int>(output.type), {}};
    // An unknown identifier gives an all-zero descriptor, and here the base class is not asked.
    return {0, 0, {}};
}

bool CompInstanceNodeController::isInputTypeDynamic(const std::string& identifier) const
{
    const Desc::DescParameter* parameter = getParameterDesc(identifier);
    // The type is compared for equality with the two values, not tested for shared bits.
    return parameter && (parameter->type == CompTypes::Images || parameter->type == CompTypes::ImageOrValue);
}

std::string CompInstanceNodeController::getOutputIdentifier(unsigned int outputUid) const
{
    for (const Desc::FilterOutput& output : filterDesc->outputs)
        if (output.uid == outputUid)
            return output.identifier;
    return {};
}

QString CompInstanceNodeController::getIdentifier() const
{
    // The identifier is the description's label field, which holds the graph's identifier or,
    // without a graph, "Ghost Graph".
    return QString::fromStdString(filterDesc->label);
}

QString CompInstanceNodeController::getLabel() const
{
    if (!referencedGraph)
        return translateFilters("Ghost Instance");
    // Read from the graph on each call rather than from filterDesc, so a changed label shows
    // without a rebuild.
    const std::string& label = referencedGraph->attributes.label.value();
    return QString::fromStdString(label.empty() ? referencedGraph->identifier.value() : label);
}

QString CompInstanceNodeController::getDescription() const
{
    return QString::fromStdString(filterDesc->helpText);
}

GraphController* CompInstanceNodeController::getReferencedGraphController() const
{
    // Built on demand; null for a ghost and while the referenced graph's own controller is
    // being built (a cycle of instances).
    return referencedGraph ? GraphControllerListener::sGetCompGraphController(referencedGraph) : nullptr;
}

bool CompInstanceNodeController::isPrimaryInput(const std::string& identifier) const
{
    const Desc::DescParameter* parameter = getParameterDesc(identifier);
    return parameter && (parameter->flags & 0x20);
}

bool CompInstanceNodeController::acceptsImageOrValue(const std::string& identifier) const
{
    // Going through getInputTypeDescriptor means that inputs outside the description are judged by
    // the base class's answer. The kind has to be 0 before typeFlags is compared, and the
    // comparison is again exact.
    const ConnectorType type = getInputTypeDescriptor(identifier);
    return type.kind == 0
        && (type.typeFlags == CompTypes::ColourOrFloat4 || type.typeFlags == CompTypes::GreyOrFloat
            || type.typeFlags == CompTypes::ImageOrValue);
}

} // namespace Zelk::QLMDataControl
