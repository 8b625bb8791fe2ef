/*
 * Shows a QLM compositing graph as a node inside an MDL graph: stored bridgings decide which
 * connectors exist, while labels, types and usages are read from the referenced graph's
 * controllers. Listeners carry edits of the two bridging lists into the connectors, and signals of
 * the graph's outputs carry renames and new labels. followGraph, the callback of the path
 * follower, renews those ties for the graph the path leads to. Reads go through
 * getQLMGraphController, which gives null both for a missing graph and for one whose instances
 * form a loop. Outputs are matched by identifier, not by position.
 */
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/parameters/OperandData.h"
#include "control/mdl/nodes/QLMInstanceDefaultsSync.h"
#include "control/mdl/nodes/SyncMDLQlmInstance.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/MDLNames.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/Package.h"
#include "control/qlm/urls/GraphReferenceFollower.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"
#include "control/qlm/urls/PackageGraphList.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/graphs/GraphInstanceCycle.h"
#include "control/qlm/controllers/parameters/InputController.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/OutputController.h"
#include "control/qlm/controllers/parameters/UsageController.h"
#include "control/qlm/controllers/parameters/UsagesController.h"

#include <QObject>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;
using Zelk::QLMDataControl::CompGraphController;
using Zelk::QLMDataControl::ConnectorType;
using Zelk::QLMDataControl::EntryInputController;
using Zelk::QLMDataControl::InputConnectorController;
using Zelk::QLMDataControl::OutputConnectorController;
using Zelk::QLMDataControl::OutputController;

namespace {

// The one input that no bridging describes. It exists only when the node stores a value under this
// name, and it stands ahead of the bridged inputs.
const std::string uvwParameter = "$uvw";

// A null node and a node with another implementation both give null, which is how create tells
// whether the node is one for this controller.
MDLGraphNodeImplementationQLMInstance* qlmInstanceOf(const ModuleDataControl::ModuleNodeController::NodeBox& node)
{
    return node ? node->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>() : nullptr;
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> baseTypeNamed(const std::string& name)
{
    Zelk::IRay::Context* context = currentIRayContext();
    const auto types = context ? context->getTypeMgr() : nullptr;
    // The name is turned into its database form before the lookup. Without a context or type
    // manager the answer is null, so the caller reports no type.
    return types ? types->getType(Zelk::IRay::toDBName(name)) : nullptr;
}

// The MDL type of a value output by its QLM type flag; null for image types and masks.
std::shared_ptr<Zelk::IRay::MDLTypeBase> valueTypeOf(int typeFlags)
{
    using namespace Zelk::IRay;
    namespace QLMType = Zelk::QLMData::Desc::Type;
    // The value is compared as a whole, so a combination of several flags matches no case and
    // gives null. COLOR and GRAYSCALE do have a type here, a color and a single float, and FLOAT3
    // gives a vector of three floats.
    switch (typeFlags) {
    case QLMType::COLOR: return MDLTypeColor::create();
    case QLMType::GRAYSCALE: return MDLTypeFloat::create();
    case QLMType::BOOLEAN: return MDLTypeBoolean::create();
    case QLMType::INTEGER1: return MDLTypeInteger::create();
    case QLMType::INTEGER2: return MDLTypeVector::createInt(2);
    case QLMType::INTEGER3: return MDLTypeVector::createInt(3);
    case QLMType::INTEGER4: return MDLTypeVector::createInt(4);
    case QLMType::FLOAT1: return MDLTypeFloat::create();
    case QLMType::FLOAT2: return MDLTypeVector::createFloat(2);
    case QLMType::FLOAT3: return MDLTypeVector::createFloat(3);
    case QLMType::FLOAT4: return MDLTypeVector::createFloat(4);
    default: return nullptr;
    }
}

std::vector<Zelk::QLMDataControl::UsageController*> usagesOf(const OutputController* output)
{
    // A null output or a missing usages controller gives an empty list, so callers can loop over
    // the result without testing first.
    const Zelk::QLMDataControl::UsagesController* usages = output ? output->getUsagesController() : nullptr;
    return usages ? usages->getUsageControllers() : std::vector<Zelk::QLMDataControl::UsageController*>();
}

} // namespace

// The node must hold a QLM instance, as create checks. The order of the steps counts: "$uvw" comes
// before the bridged inputs, each mirror is filled before its listener is attached, and the path
// follower starts last.
MDLGraphNodeControllerQLMGraphInstance::MDLGraphNodeControllerQLMGraphInstance(
    const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController)
    : MDLGraphNodeController(node, graphController)
{
    MDLGraphNodeImplementationQLMInstance* instance = qlmInstanceOf(node);
    // A graph whose instances never end stands for no graph, and the node gets no connectors
    // from what it would reference.
    if (instancesEndlessGraph())
        return;
    CompGraphController* graph = getQLMGraphController();
    // The comparison comes first, so an instance whose defaults are up to date causes no
    // modification at all.
    if (graph && hasStaleQLMInstanceDefaults(*instance, *graph))
        if (const auto modifier = Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>())
            modifier->modify(
                [instance, graph](Zelk::Data::ModificationContext& context) {
                    return synchronizeQLMInstanceDefaults(context, *instance, *graph);
                },
                qlmInstanceDefaultsSyncText(), QString());

    for (Zelk::Data::BaseObject* child : instance->parameters) {
        const auto* parameter = static_cast<const MDLData::Content::MDLParameter*>(child);
        // A "$uvw" entry without a value makes no connector. The connector is added before the
        // bridged inputs and so gets index 0, which the move handler below tests for.
        if (parameter->value.value() && parameter->name.value() == uvwParameter) {
            auto* uvw = new InputConnectorController(this, uvwParameter);
            uvw->setLabel(QObject::tr("UVW"));
            addInputConnector(uvw, -1);
        }
    }

    // Each bridging gets one entry in list order, the state from which the listener later applies
    // its index edits.
    for (Zelk::Data::BaseObject* bridging : instance->inputBridgings)
        inputMirror.push_back(createInputConnector(bridging));
    inputBridgingsListener.connect(this, &MDLGraphNodeControllerQLMGraphInstance::onInputBridgingsMessage);
    instance->inputBridgings.addListener(&inputBridgingsListener);

    for (Zelk::Data::BaseObject* bridging : instance->outputBridgings)
        outputMirror.push_back(createOutputConnector(bridging));
    // createOutputConnector emits nothing itself, so the whole batch is announced once here.
    emit signalOutputsChanged();
    outputBridgingsListener.connect(this, &MDLGraphNodeControllerQLMGraphInstance::onOutputBridgingsMessage);
    instance->outputBridgings.addListener(&outputBridgingsListener);

    // Set up after the connectors because followGraph writes labels to the output connectors,
    // which must exist by then.
    graphReference = std::make_unique<Zelk::QLMDataControl::GraphReferenceFollower>(
        [this](Zelk::QLMData::Content::Graph*) { followGraph(); });
    graphReference->attach(instance->path);
}

MDLGraphNodeControllerQLMGraphInstance::~MDLGraphNodeControllerQLMGraphInstance()
{
    // The follower goes first, so followGraph can no longer run and build a new graphSync while
    // the rest is being taken apart.
    graphReference.reset();
    graphSync.reset();
    // The implementation may be absent here, and an endless graph made the constructor return
    // before it attached the listeners.
    if (MDLGraphNodeImplementationQLMInstance* instance = getImplementation()) {
        instance->outputBridgings.removeListener(&outputBridgingsListener);
        instance->inputBridgings.removeListener(&inputBridgingsListener);
    }
    outputConnections.clear();
    outputMirror.clear();
    inputMirror.clear();
}

MDLGraphNodeController* MDLGraphNodeControllerQLMGraphInstance::create(const NodeBox& node,
                                                                       Zelk::QLMDataControl::GraphController* graphController)
{
    if (!qlmInstanceOf(node))
        return nullptr;
    return new MDLGraphNodeControllerQLMGraphInstance(node, graphController);
}

MDLGraphNodeImplementationQLMInstance* MDLGraphNodeControllerQLMGraphInstance::getImplementation() const
{
    return qlmInstanceOf(getMDLGraphNode());
}

std::string MDLGraphNodeControllerQLMGraphInstance::getQLMGraphUrl() const
{
    const MDLGraphNodeImplementationQLMInstance* instance = getImplementation();
    return instance ? instance->path.value() : std::string();
}

Zelk::QLMData::Content::Graph* MDLGraphNodeControllerQLMGraphInstance::findReferencedGraph() const
{
    const MDLGraphNodeImplementationQLMInstance* instance = getImplementation();
    // Resolved from the instance at each call. The plain pointer returned does not keep the graph
    // alive, so it should not be stored.
    return instance ? Zelk::QLMDataControl::GraphReferenceFollower::resolve(*instance, instance->path.value()).get() : nullptr;
}

namespace {

// The graph is not found, and the compositing graphs of the instance's package, of which the
// path is likely a slip; without them when the path names another package.
QString graphNotFound(const MDLGraphNodeImplementationQLMInstance& instance)
{
    const QString text = QObject::tr("the graph is not found");
    const auto* package = Zelk::Data::findAncestor<Zelk::QLMData::Content::Package>(&instance);
    if (!package || QString::fromStdString(instance.path.value()).contains(QLatin1Char('?')))
        return text;
    const QString graphs = Zelk::QLMDataControl::listedCompositingGraphs(*package);
    return graphs.isEmpty() ? text + QObject::tr(": the package holds no compositing graph")
                            : text + QObject::tr(": the package's compositing graphs are %1").arg(graphs);
}

} // namespace

// The tests go from the broadest to the narrowest and the first that applies gives the text: not
// found, an MDL graph, no graph at all, a loop. An empty result means that none applied, or that
// the instance stands under no package list and nothing can be judged.
std::optional<QString> MDLGraphNodeControllerQLMGraphInstance::unusableGraphReason() const
{
    const MDLGraphNodeImplementationQLMInstance* instance = getImplementation();
    const auto* packages = instance ? Zelk::Data::findAncestor<Zelk::QLMData::Content::PackagesList>(instance) : nullptr;
    const auto found =
        packages ? Zelk::QLMDataControl::PkgUrl::resolve(packages, QString::fromStdString(instance->path.value()))
                 : Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>();
    if (!found)
        return packages ? std::optional(graphNotFound(*instance)) : std::nullopt;
    // Tested ahead of the general case below, so that the text can say which kind of graph was
    // named.
    if (dynamic_cast<const MDLData::Content::MDLGraph*>(found.get()))
        return QObject::tr("the URL names an MDL graph, not a QLM graph");
    const auto* graph = dynamic_cast<const Zelk::QLMData::Content::Graph*>(found.get());
    if (!graph)
        return QObject::tr("the URL names no graph");
    if (const auto cycle = Zelk::QLMDataControl::graphInstanceCycle(*graph); !cycle.empty()) {
        QStringList urls;
        // The part of the URL from "?" on is cut off for reading. A loop of two graphs with the
        // URLs a?x and b?y is listed as 'a' -> 'b'.
        for (const Zelk::QLMData::Content::Graph* member : cycle)
            urls.append(QStringLiteral("'%1'").arg(Zelk::QLMDataControl::PkgUrl::fromObject(member).section(QLatin1Char('?'), 0, 0)));
        return QObject::tr("the graphs %1 instance each other in a loop: a graph containing an instance of itself")
            .arg(urls.join(QStringLiteral(" -> ")));
    }
    return std::nullopt;
}

void MDLGraphNodeControllerQLMGraphInstance::followGraph()
{
    // The old object was made for the graph followed before, so it is dropped before the new one
    // is looked up. If the path leads to no usable graph, none takes its place.
    graphSync.reset();
    MDLGraphNodeImplementationQLMInstance* instance = getImplementation();
    CompGraphController* graph = instance ? getQLMGraphController() : nullptr;
    if (!graph || !graph->getGraph())
        return;
    // Outputs without a bridging are connected too, so their recorded identifier is already
    // current when a bridging to them appears later.
    for (OutputController* output : graph->getOutputControllers())
        connectToQLMOutput(output);
    graphSync = std::make_unique<SyncMDLQlmInstance>(*instance, *graph->getGraph());
}

// Kept apart from getQLMGraphController, whose null does not tell a loop from a missing graph. The
// constructor needs the difference: with a missing graph it still builds connectors from the
// bridgings, with an endless one it builds none.
bool MDLGraphNodeControllerQLMGraphInstance::instancesEndlessGraph() const
{
    const Zelk::QLMData::Content::Graph* graph = findReferencedGraph();
    return graph && Zelk::QLMDataControl::hasGraphInstanceCycle(*graph);
}

CompGraphController* MDLGraphNodeControllerQLMGraphInstance::getQLMGraphController() const
{
    Zelk::QLMData::Content::Graph* graph = findReferencedGraph();
    // Tested at each call and not just at construction, because an edit in the referenced graph
    // can close a loop later. From then on the graph counts as missing.
    if (!graph || Zelk::QLMDataControl::hasGraphInstanceCycle(*graph))
        return nullptr;
    return Zelk::QLMDataControl::GraphControllerListener::sGetCompGraphController(CompGraphController::GraphBox(graph));
}

EntryInputController* MDLGraphNodeControllerQLMGraphInstance::getQLMEntryInput(const std::string& identifier) const
{
    // getBridgedIdentifier returns an empty string for a name without a bridging, so that case
    // ends here and is not searched for in the graph.
    if (identifier.empty())
        return nullptr;
    const CompGraphController* graph = getQLMGraphController();
    const Zelk::QLMDataControl::InputsController* inputs = graph ? graph->getInputsController() : nullptr;
    return inputs ? inputs->getEntryInputByIdentifierString(identifier) : nullptr;
}

EntryInputController* MDLGraphNodeControllerQLMGraphInstance::getBridgedQLMEntryInput(const std::string& localIdentifier) const
{
    return getQLMEntryInput(getBridgedIdentifier(localIdentifier));
}

// Translates the name of an input connector on this node into the identifier of the graph's input.
// With a bridging from the local "roughness_1" to "roughness", asking for "roughness_1" gives
// "roughness". The first match wins, and an empty string means that there is none.
std::string MDLGraphNodeControllerQLMGraphInstance::getBridgedIdentifier(const std::string& localIdentifier) const
{
    if (const MDLGraphNodeImplementationQLMInstance* instance = getImplementation())
        for (Zelk::Data::BaseObject* child : instance->inputBridgings)
            if (const auto* bridging = static_cast<const InputBridging*>(child); bridging->localIdentifier.value() == localIdentifier)
                return bridging->identifier.value();
    return std::string();
}

// The reverse of getBridgedIdentifier, from the graph's identifier to the connector's name. If
// several bridgings share the identifier, the first in the list answers.
std::string MDLGraphNodeControllerQLMGraphInstance::getLocalIdentifier(const std::string& identifier) const
{
    if (const MDLGraphNodeImplementationQLMInstance* instance = getImplementation())
        for (Zelk::Data::BaseObject* child : instance->inputBridgings)
            if (const auto* bridging = static_cast<const InputBridging*>(child); bridging->identifier.value() == identifier)
                return bridging->localIdentifier.value();
    return std::string();
}

OutputController* MDLGraphNodeControllerQLMGraphInstance::getQLMOutput(const QString& identifier) const
{
    const CompGraphController* graph = getQLMGraphController();
    return graph ? graph->getOutputByIdentifier(identifier.toStdString()) : nullptr;
}

OutputController* MDLGraphNodeControllerQLMGraphInstance::getBridgedOutput(int position) const
{
    // By the bridging's identifier, which the connector carries: the bridgings may list the
    // graph's outputs in another order, or only some of them.
    const CompGraphController* graph = getQLMGraphController();
    // The position counts this node's output connectors. An index out of range gives null, so
    // callers may pass one untested.
    if (!graph || position < 0 || position >= getOutputConnectors().size())
        return nullptr;
    return graph->getOutputByIdentifier(getOutputConnectorAt(position)->getIdentifier());
}

ConnectorType MDLGraphNodeControllerQLMGraphInstance::getGraphOutputTypeDescriptor(int position) const
{
    // The graph needs no null test of its own below: without a graph getBridgedOutput returns
    // null, and the method leaves before using it.
    const CompGraphController* graph = getQLMGraphController();
    const OutputController* output = getBridgedOutput(position);
    // Callers must test for kind 2 before reading the type flags, which say nothing in this case.
    // They then treat the output like an image.
    if (!output)
        return ConnectorType{2, 0, {}};
    // The output node's type wins over the output's stored flags: it follows what feeds it.
    for (Zelk::QLMDataControl::NodeController* node : graph->getNodeMirror())
        if (const auto* bridge = dynamic_cast<const Zelk::QLMDataControl::CompOutputNodeController*>(node);
            bridge && bridge->getOutputUid() == output->getUid())
            return bridge->getNodeTypeDescriptor();
    // Reached when no output node of the graph carries this output's uid, which leaves the stored
    // flags as the only source.
    return ConnectorType{0, int(output->getType()), {}};
}

bool MDLGraphNodeControllerQLMGraphInstance::isNormalOutput(int position) const
{
    // One usage with "normal" anywhere in its name is enough, in upper or lower case, so "Normal"
    // and "baseNormal" both count.
    for (const Zelk::QLMDataControl::UsageController* usage : usagesOf(getBridgedOutput(position)))
        if (QString::fromStdString(usage->getName()).toLower().contains(QStringLiteral("normal")))
            return true;
    return false;
}

// A single usage with an effective color space of sRGB decides for the whole output. An output
// without usages counts as linear, and the value for no gamma at all is kept for a position
// without an output.
int MDLGraphNodeControllerQLMGraphInstance::getOutputColorSpaceMode(int position, bool floatingPoint) const
{
    const OutputController* output = getBridgedOutput(position);
    if (!output)
        return GammaNotApplied;
    for (const Zelk::QLMDataControl::UsageController* usage : usagesOf(output))
        if (usage->getEffectiveColorSpace(floatingPoint) == "sRGB")
            return GammaSRGB;
    return GammaLinear;
}

MDLGraphNodeControllerQLMGraphInstance::OutputKind MDLGraphNodeControllerQLMGraphInstance::getOutputKind(int position) const
{
    // Usage goes before type: a color output used as a normal is reported as Normal, in line with
    // getOutputType, which makes the same test first.
    if (isNormalOutput(position))
        return OutputKind::Normal;
    const ConnectorType type = getGraphOutputTypeDescriptor(position);
    if (type.kind == 2)
        return OutputKind::Colour;
    // Taken out before the value test below, because valueTypeOf knows a type for grayscale as
    // well and would turn it into a plain value.
    if (type.typeFlags == Zelk::QLMData::Desc::Type::GRAYSCALE)
        return OutputKind::Grey;
    // COLOR has to be excluded by name since valueTypeOf gives it a type too. FLOAT2 thus becomes
    // Value, while COLOR and combined flags become Colour.
    return type.typeFlags != Zelk::QLMData::Desc::Type::COLOR && valueTypeOf(type.typeFlags) ? OutputKind::Value
                                                                                              : OutputKind::Colour;
}

void MDLGraphNodeControllerQLMGraphInstance::updateOutputConnectorLabel(OutputController* output)
{
    // An output that no connector bridges gives -1 and is left alone, as the node may show only
    // some of the graph's outputs.
    const int index = output ? getOutputConnectorIndex(output->getIdentifier().toStdString()) : -1;
    if (index >= 0)
        getOutputConnectorAt(index)->setLabel(output->getLabel());
}

void MDLGraphNodeControllerQLMGraphInstance::connectToQLMOutput(OutputController* output)
{
    if (!output)
        return;
    // Looking up a new output creates an empty entry, whose connection is not yet connected, so
    // the block below runs for it. For an output already followed the block is skipped, and
    // repeated calls do not connect twice.
    auto& [identifierConnection, labelConnection, identifier] = outputConnections[output];
    // A connection of an output that died ends with it; its address may be reused.
    if (!identifierConnection.connected()) {
        // The identifier is recorded because the signal brings only the new one, and the
        // connectors can be found only by the former.
        identifier = output->getIdentifier().toStdString();
        labelConnection = output->labelChanged.connect([this, output](const QString&) {
            updateOutputConnectorLabel(output);
            emit signalOutputsChanged();
        });
        identifierConnection = output->identifierChanged.connect(
            [this, output](const QString& identifier) { onQLMOutputIdentifierChanged(output, identifier); });
    }
    // Done on repeated calls too, since a connector made after the output was first connected
    // still needs its label.
    updateOutputConnectorLabel(output);
}

void MDLGraphNodeControllerQLMGraphInstance::onQLMOutputIdentifierChanged(OutputController* output, const QString& identifier)
{
    // The connectors that bridged the output by its former identifier take the new one.
    std::string& former = outputConnections[output].identifier;
    const std::string renamed = identifier.toStdString();
    bool followed = false;
    // The loop goes on after a match, because several connectors may bridge the same output. After
    // a rename from "color" to "albedo" each connector named "color" is named "albedo".
    for (int position = 0; position < getOutputConnectors().size(); ++position)
        if (OutputConnectorController* connector = getOutputConnectorAt(position);
            connector->getIdentifier() == former) {
            connector->setIdentifier(renamed);
            followed = true;
        }
    // Updated even when no connector matched, or the next rename would search for an outdated
    // name.
    former = renamed;
    if (followed)
        emit signalOutputsChanged();
}

InputConnectorController* MDLGraphNodeControllerQLMGraphInstance::createInputConnector(Zelk::Data::BaseObject* bridging)
{
    // The connector carries the local name and not the graph's identifier, so questions about the
    // graph's input have to go through getBridgedIdentifier first.
    auto* connector = new InputConnectorController(this, static_cast<InputBridging*>(bridging)->localIdentifier.value());
    addInputConnector(connector, -1);
    return connector;
}

// The connector takes both the uid and the identifier of its bridging: the uid finds its place in
// the list, the identifier finds the graph's output.
OutputConnectorController* MDLGraphNodeControllerQLMGraphInstance::createOutputConnector(Zelk::Data::BaseObject* child)
{
    const auto* bridging = static_cast<const Zelk::QLMData::Content::OutputBridging*>(child);
    auto* connector = new OutputConnectorController(this, bridging->uid.value());
    connector->setIdentifier(bridging->identifier.value());
    // The value stays -1 when the instance is not in the data tree or the list holds no bridging
    // with this uid, and the cast below then makes it the largest unsigned number.
    int position = -1;
    const MDLGraphNodeImplementationQLMInstance* instance = getImplementation();
    if (instance && instance->isInDataTree()) {
        int index = 0;
        for (Zelk::Data::BaseObject* other : instance->outputBridgings) {
            // The index of the bridging becomes the position of the connector, so one inserted as
            // the third bridging is placed at index 2 and not at the end.
            if (static_cast<const Zelk::QLMData::Content::OutputBridging*>(other)->uid.value() == bridging->uid.value()) {
                position = index;
                break;
            }
            ++index;
        }
    }
    addOutputConnector(connector, static_cast<unsigned long long>(position));
    // When the graph or the output is missing this passes null, which connectToQLMOutput ignores.
    // The connector exists all the same, without a label from the graph.
    connectToQLMOutput(getQLMOutput(QString::fromStdString(bridging->identifier.value())));
    return connector;
}

void MDLGraphNodeControllerQLMGraphInstance::onInputBridgingsMessage(const Zelk::Data::DataMessage& message)
{
    MDLGraphNodeImplementationQLMInstance* instance = getImplementation();
    // The edits are indices into the input bridgings, so a message about another object must not
    // reach this mirror.
    if (!instance || message.object.get() != &instance->inputBridgings)
        return;
    Zelk::Data::mirrorIndexChanges(
        instance->inputBridgings, message.edits, inputMirror,
        [this](Zelk::Data::BaseObject* bridging) { return createInputConnector(bridging); },
        [this](InputConnectorController* connector) {
            // Taken off the node before it is deleted, so the node never lists a dead connector.
            removeInputConnector(connector);
            delete connector;
        },
        [this](InputConnectorController* connector, int, int to) {
            // "$uvw" stays ahead of the bridged inputs.
            const int offset = getInputConnectorIndex(uvwParameter) == 0 ? 1 : 0;
            // With "$uvw" at index 0, a bridging moved to index 1 puts its connector at index 2.
            // Without "$uvw" both indices are the same.
            moveInputConnector(connector, static_cast<unsigned long long>(to + offset));
        });
}

void MDLGraphNodeControllerQLMGraphInstance::onOutputBridgingsMessage(const Zelk::Data::DataMessage& message)
{
    MDLGraphNodeImplementationQLMInstance* instance = getImplementation();
    if (!instance || message.object.get() != &instance->outputBridgings)
        return;
    // New, removed and moved bridgings are replayed one by one on the mirror, so the connectors of
    // untouched bridgings are kept. No offset is needed for moves, as the outputs have no extra
    // connector in front.
    Zelk::Data::mirrorIndexChanges(
        instance->outputBridgings, message.edits, outputMirror,
        [this](Zelk::Data::BaseObject* bridging) { return createOutputConnector(bridging); },
        [this](OutputConnectorController* connector) {
            removeOutputConnector(connector);
            delete connector;
        },
        [this](OutputConnectorController* connector, int, int to) {
            moveOutputConnector(connector, static_cast<unsigned long long>(to));
        });
    // Emitted once per message, after all its edits are applied, so receivers see the finished
    // list and none of the steps in between.
    emit signalOutputsChanged();
}

QString MDLGraphNodeControllerQLMGraphInstance::getIdentifier() const
{
    const CompGraphController* graph = getQLMGraphController();
    return graph ? graph->getIdentifier() : QStringLiteral("QLM instance");
}

QString MDLGraphNodeControllerQLMGraphInstance::getLabel() const
{
    const CompGraphController* graph = getQLMGraphController();
    return graph ? graph->getLabel() : QString();
}

QString MDLGraphNodeControllerQLMGraphInstance::getDescription() const
{
    const CompGraphController* graph = getQLMGraphController();
    return graph ? graph->getDescription() : QString();
}

Zelk::QLMDataControl::GraphController* MDLGraphNodeControllerQLMGraphInstance::getReferencedGraphController() const
{
    return getQLMGraphController();
}

void MDLGraphNodeControllerQLMGraphInstance::getInputGuiInfos(const std::string& name, QString& label, QString& description) const
{
    // The texts of the graph's input come first, with its identifier in place of an empty label.
    // The second branch serves "$uvw" and bridged inputs whose graph is missing. If neither
    // applies, the caller's texts stay as they are.
    if (const EntryInputController* input = getBridgedQLMEntryInput(name)) {
        label = input->getLabel().isEmpty() ? input->getIdentifier() : input->getLabel();
        description = input->getDescription();
    } else if (const InputConnectorController* connector = getInputConnectorByIdentifier(name)) {
        label = connector->getLabel().isEmpty() ? QString::fromStdString(name) : connector->getLabel();
        description = connector->getDescription();
    }
}

MDLGraphNodeController::OutputType MDLGraphNodeControllerQLMGraphInstance::getOutputType(int outputIndex) const
{
    // Tested before the type is read, so an output used as a normal is a vector of three floats
    // even when the graph calls it a color.
    if (outputIndex >= 0 && isNormalOutput(outputIndex))
        return OutputType{Zelk::IRay::MDLTypeVector::createFloat(3), nullptr};
    const ConnectorType descriptor = getGraphOutputTypeDescriptor(outputIndex);
    // Kind 2 skips the lookup. Otherwise an INTEGER2 output becomes a vector of two integers, and
    // flags that valueTypeOf does not know fall through to the texture result.
    if (descriptor.kind != 2)
        if (auto type = valueTypeOf(descriptor.typeFlags))
            return OutputType{std::move(type), nullptr};
    // Images and mixed types: the texture lookup whose tint and mono members the evaluator fills.
    return OutputType{baseTypeNamed(Zelk::IRay::MDLNames::textureReturn), nullptr};
}

bool MDLGraphNodeControllerQLMGraphInstance::acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const
{
    // A null type and an index outside the inputs are refused here, before the connector is read
    // by that index.
    if (!type || inputIndex < 0 || inputIndex >= getInputConnectors().size())
        return false;
    const auto expected = getExpectedInputType(getInputConnectors().at(inputIndex)->getIdentifier());
    // Only the names are compared, so a type that differs just in its modifier is accepted. An
    // input with no expected type accepts nothing.
    return expected && expected->getName() == type->getName();
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeControllerQLMGraphInstance::getInputType(const std::string& identifier) const
{
    // The entry only has to exist and its own type is not looked at, so each bridged input asks
    // for a uniform 2D texture. When the graph is missing the entry cannot be found, and the input
    // has no type.
    if (getBridgedQLMEntryInput(identifier))
        return Zelk::IRay::MDLTypeTextureReference::create(Zelk::IRay::MDLTypeTextureReference::Shape2D,
                                                           Zelk::IRay::MDLTypeBase::Uniform);
    // The name alone is not enough: the connector must exist, which it does only when the node
    // stored a value for "$uvw".
    if (identifier == uvwParameter && getInputConnectorByIdentifier(identifier))
        return baseTypeNamed(Zelk::IRay::MDLNames::textureCoordinateInfo);
    return nullptr;
}

} // namespace Dyx::MDLDataControl
