/*
 * Presents one node of an MDL graph to the node editor, tying together its data object, plug-in
 * description, parameters and connectors. The constructor finds the description through the graph
 * controller, builds the connectors and subscribes to later changes, after which the sync methods
 * bring the connectors back in line. A mirror of the connection list keeps the source uids, so
 * that the node at the other end of a link also hears of a change. Identifier and label come from
 * the graph's input or output entry if the node has one, else from the description.
 */
#include "control/module/ModuleNodeController.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "module/ScopedName.h"
#include "control/module/ModuleNodeErrorProviders.h"
#include "control/module/ModuleAnnotationListController.h"
#include "control/module/ModuleGraphController.h"
#include "control/module/MDLGraphIsAliveChangeNotifier.h"
#include "control/module/ModuleGraphIOListener.h"
#include "control/module/ModuleGraphPluginDescUpdater.h"
#include "control/module/ModuleParametersController.h"
#include "control/module/ModuleRangedValueController.h"
#include "control/module/OperandValues.h"
#include "control/module/SyncModuleQLMInstance.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <algorithm>

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;
using Zelk::QLMDataControl::ConnectorType;
using Zelk::QLMDataControl::InputConnectorController;
using Zelk::QLMDataControl::OutputConnectorController;

namespace {

bool isHidden(const Zelk::Module::PropertyDesc& property)
{
    return !Zelk::Module::isVisible(property.annotations.entries);
}

std::string annotationText(const Zelk::Module::PropertyDesc& property, const char* key)
{
    return Zelk::Module::getAnnotation(property.annotations.entries, key);
}

} // namespace

// The node must not be null, as it is read at once. Parameters and the connection mirror are set
// up even without a graph controller; the description and connectors need one. With
// Connectors::BySubclass or no description the constructor stops early, so range checking is not
// set up until getRangedValueController or setIsGraphInput asks for it.
ModuleNodeController::ModuleNodeController(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController,
                                           Connectors connectors)
    : BaseNodeController(graphController, Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Node>(node.get()))
    , mdlNode(node)
{
    parametersController = ModuleParametersController::create(node);
    cachedUid = node->uid.value();
    connectionsListener.connect(this, &ModuleNodeController::onConnectionsMessage);
    node->connections.addListener(&connectionsListener);
    // Entry i holds the source uid of connection i. Later messages report changes by index, so the
    // mirror starts in the order of the list.
    for (Zelk::Data::BaseObject* child : node->connections)
        connectionSources.push_back(int(static_cast<Zelk::QLMData::Content::Connection*>(child)->connRef.value()));

    ModuleGraphController* graph = getModuleGraphController();
    if (!graph)
        return;
    if (auto* instance = node->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>())
        pluginDesc = graph->findPluginDesc(Zelk::Module::normalizeScopedName(instance->path.value()));
    else if (auto* graphInstance = node->implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>()) {
        pluginDesc = graph->findPluginDesc(Zelk::Module::normalizeScopedName(graphInstance->path.value()));
        // The listener covers later changes of the path; the direct call below covers the path the
        // node already has.
        implementationListener.connect([this](const Zelk::Data::DataMessage&) { setReferenceGraphPath(getReferenceGraphPath()); });
        graphInstance->path.addListener(&implementationListener);
        setReferenceGraphPath(getReferenceGraphPath());
    }
    if (!pluginDesc || connectors == Connectors::BySubclass)
        return;

    buildConnectors();
    // A synced input connector needs both a property and a parameter, and the two lists can change
    // one after the other. Either signal runs the sync: if the property arrives first, that pass
    // adds nothing, and the pass after the parameter arrives adds the connector.
    SignalTracker::connect(pluginDesc->inputsChanged, [this] { syncInputConnectors(); });
    QObject::connect(parametersController.get(), &ModuleParametersController::signalItemListChanged, this,
                     [this] { syncInputConnectors(); });
    SignalTracker::connect(pluginDesc->outputsChanged, [this] { syncOutputConnectors(); });
    // The connector is renamed in place, so the object survives a rename. A type change arrives
    // with both names equal and still has to emit inputTypeChanged.
    SignalTracker::connect(pluginDesc->inputUpdated, [this](const std::string& oldName, const std::string& newName) {
        if (InputConnectorController* connector = getInputConnectorByIdentifier(oldName)) {
            connector->setIdentifier(newName);
            emit inputTypeChanged();
        }
    });
    SignalTracker::connect(pluginDesc->outputUpdated, [this](const std::string& oldName, const std::string& newName) {
        if (OutputConnectorController* connector = getOutputConnectorByIdentifier(oldName)) {
            connector->setIdentifier(newName);
            emit outputTypeChanged();
        }
    });
    // The graph's entry for this node can appear after construction, and the annotations used for
    // the range come with that entry.
    QObject::connect(&graph->getInputsListener(), &ModuleGraphIOListener::graphIOAdded, this,
                     [this](const ModuleGraphIOListener::GraphIO& graphIO, std::size_t) {
                         if (graphIO.nodeController == this)
                             updateRangeChecking();
                     });
    updateRangeChecking();
}

ModuleNodeController::~ModuleNodeController()
{
    // The path belongs to the node's data and can outlive this controller, while the listener is a
    // member of it.
    if (const NodeBox node = getMDLGraphNode())
        if (auto* graphInstance = node->implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>())
            graphInstance->path.removeListener(&implementationListener);
    qlmInstanceSync.reset();
    referenceRelays.clear();
    referenceGraphNotifier.reset();
    pluginDescUpdater.reset();
    // The provider was made from the ranged controller, so it goes first, as in
    // updateRangeChecking.
    rangeErrorProvider.reset();
    rangedValueController.reset();
    connectionSources.clear();
}

ModuleNodeController* ModuleNodeController::sCreateController(const NodeBox& node,
                                                              Zelk::QLMDataControl::GraphController* graphController)
{
    if (!node || !node->isInDataTree())
        return nullptr;
    return new ModuleNodeController(node, graphController);
}

ModuleNodeController* ModuleNodeController::sFindNodeController(const NodeBox& node)
{
    if (!node || !node->isInDataTree())
        return nullptr;
    // A node's parent is the graph's node list, and the parent of that list is the graph. A break
    // in this chain, or another kind of graph, gives null.
    auto* graph = dynamic_cast<MDLGraph*>(node->parent() ? node->parent()->parent() : nullptr);
    ModuleGraphController* controller =
        graph ? ModuleGraphController::sGetController(Zelk::Data::DataPointerBox<MDLGraph>(graph)) : nullptr;
    return controller ? controller->findNodeControllerOfObject(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(node.get()))
                      : nullptr;
}

void ModuleNodeController::setQLMInstanceSync(std::unique_ptr<Behavior::SyncModuleQLMInstance> sync)
{
    qlmInstanceSync = std::move(sync);
}

ModuleGraphController* ModuleNodeController::getModuleGraphController() const
{
    // Null under another kind of graph controller, which is why callers test the result.
    return dynamic_cast<ModuleGraphController*>(getGraphController());
}

std::shared_ptr<ModuleParameterController> ModuleNodeController::getParameterController(const std::string& name) const
{
    return parametersController->getParameterController(name);
}

std::string ModuleNodeController::getPluginDescIdentifier() const
{
    return pluginDesc ? pluginDesc->getIdentifier() : std::string();
}

bool ModuleNodeController::isOutputPlugin() const
{
    ModuleGraphController* graph = getModuleGraphController();
    return pluginDesc && graph && graph->isOutputPlugin(pluginDesc);
}

// Fills in for nodes whose constructor stopped early. For a node that is not a graph input the
// result stays null and the next call tries again. The reference is to the member, which
// updateRangeChecking replaces, so copy the pointer to hold on to one controller.
const std::shared_ptr<ModuleRangedValueController>& ModuleNodeController::getRangedValueController()
{
    if (!rangedValueController)
        updateRangeChecking();
    return rangedValueController;
}

void ModuleNodeController::setIsNodeOfInterest(bool value)
{
    if (nodeOfInterest == value)
        return;
    nodeOfInterest = value;
    emit isNodeOfInterestChanged();
}

// Finds the uid that the node's data gives to an output of that name; both instance kinds keep
// such a bridging list. 0 stands for none: no node, another implementation, or no bridging with
// the name, as for outputs that were hidden when the graph controller's addNode made the node.
unsigned int ModuleNodeController::implementationOutputUid(const std::string& name) const
{
    const NodeBox node = getMDLGraphNode();
    if (!node)
        return 0;
    const Zelk::QLMData::Content::OutputBridgings* bridgings = nullptr;
    if (auto* instance = node->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>())
        bridgings = &instance->outputBridgings;
    else if (auto* graphInstance = node->implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>())
        bridgings = &graphInstance->outputBridgings;
    if (!bridgings)
        return 0;
    for (Zelk::Data::BaseObject* child : *bridgings) {
        const auto* bridging = static_cast<const Zelk::QLMData::Content::OutputBridging*>(child);
        if (bridging->identifier.value() == name)
            return bridging->uid.value();
    }
    return 0;
}

// Needs pluginDesc, which the constructor has checked. An output connector takes a uid and an
// identifier, an input connector the name alone.
void ModuleNodeController::buildConnectors()
{
    for (const auto& property : pluginDesc->outputs.ordered()) {
        if (isHidden(*property))
            continue;
        auto* connector = new OutputConnectorController(this, implementationOutputUid(property->name));
        connector->setIdentifier(property->name);
        addOutputConnector(connector, -1);
    }
    for (const auto& property : pluginDesc->inputs.ordered()) {
        if (!isHidden(*property))
            addInputConnector(new InputConnectorController(this, property->name), -1);
    }
}

// Drops connectors that lost their property or parameter, then walks the visible properties and
// puts the right connector at each position. Kept connectors are moved, not remade. With
// properties a, b, c and connectors b, a, x: x is deleted, a moves to 0, b then already fits at 1,
// and c is added at 2 if it has a parameter.
void ModuleNodeController::syncInputConnectors()
{
    if (!pluginDesc)
        return;
    // A copy of the list, since removeInputConnector changes the original during the loop.
    const QList<InputConnectorController*> before = getInputConnectors();
    for (InputConnectorController* connector : before) {
        const std::string& identifier = connector->getIdentifier();
        if (!pluginDesc->inputs.get(identifier) || !parametersController->getParameterController(identifier)) {
            removeInputConnector(connector);
            delete connector;
        }
    }
    unsigned long long position = 0;
    for (const auto& property : pluginDesc->inputs.ordered()) {
        if (isHidden(*property))
            continue;
        const QList<InputConnectorController*>& connectors = getInputConnectors();
        if (position < unsigned(connectors.size()) && connectors.at(qsizetype(position))->getIdentifier() == property->name) {
            ++position;
            continue;
        }
        // position can run past the end, because it also advances for a property without a
        // parameter and so without a connector. If a has no parameter and b is the sole connector,
        // b is reached at position 1 and the bound brings it to 0. The list holds existing, so
        // size minus one does not wrap.
        if (InputConnectorController* existing = getInputConnectorByIdentifier(property->name))
            moveInputConnector(existing, std::min<unsigned long long>(position, connectors.size() - 1));
        else if (parametersController->getParameterController(property->name))
            addInputConnector(new InputConnectorController(this, property->name), position);
        ++position;
    }
}

// Works as syncInputConnectors does, except that the property alone decides: outputs have no
// parameter to wait for.
void ModuleNodeController::syncOutputConnectors()
{
    if (!pluginDesc)
        return;
    const QList<OutputConnectorController*> before = getOutputConnectors();
    for (OutputConnectorController* connector : before) {
        if (!pluginDesc->outputs.get(connector->getIdentifier())) {
            removeOutputConnector(connector);
            delete connector;
        }
    }
    unsigned long long position = 0;
    for (const auto& property : pluginDesc->outputs.ordered()) {
        if (isHidden(*property))
            continue;
        const QList<OutputConnectorController*>& connectors = getOutputConnectors();
        if (position < unsigned(connectors.size()) && connectors.at(qsizetype(position))->getIdentifier() == property->name) {
            ++position;
            continue;
        }
        if (OutputConnectorController* existing = getOutputConnectorByIdentifier(property->name)) {
            moveOutputConnector(existing, std::min<unsigned long long>(position, connectors.size() - 1));
        } else {
            auto* connector = new OutputConnectorController(this, implementationOutputUid(property->name));
            connector->setIdentifier(property->name);
            addOutputConnector(connector, position);
        }
        ++position;
    }
}

// An input of unknown type reports an empty type name, an output "*"; the other two values are the
// same in both cases.
ConnectorType ModuleNodeController::getInputTypeDescriptor(const std::string& input) const
{
    const auto property = getInputPropertyDesc(input);
    if (!property || property->type.kind == Zelk::Module::KindNone)
        return ConnectorType{1, 0, std::string()};
    return ConnectorType{1, 0, property->type.toString()};
}

ConnectorType ModuleNodeController::getOutputTypeDescriptor(const std::string& output) const
{
    const auto property = getOutputPropertyDesc(output);
    if (!property || property->type.kind == Zelk::Module::KindNone)
        return ConnectorType{1, 0, "*"};
    return ConnectorType{1, 0, property->type.toString()};
}

// Asked on the source node, with target as the receiving one. The order of tests matters: a direct
// canLink match is accepted before existing links are looked at, and a pair already linked is
// refused before a conversion is sought for it. An input without a parameter controller passes the
// first test but still needs a connector.
bool ModuleNodeController::areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                                              Zelk::QLMDataControl::NodeController* target) const
{
    auto* moduleTarget = dynamic_cast<ModuleNodeController*>(target);
    if (!moduleTarget)
        return false;
    if (const auto operand = moduleTarget->getParameterController(inputIdentifier); operand && !operand->getAcceptConnection())
        return false;
    InputConnectorController* input = moduleTarget->getInputConnectorByIdentifier(inputIdentifier);
    if (!input)
        return false;
    if (moduleTarget->pluginDesc && pluginDesc && moduleTarget->pluginDesc->canLink(inputIdentifier, *pluginDesc, outputIdentifier))
        return true;
    for (Zelk::QLMDataControl::ConnectorController* linked : input->getLinkedConnectors())
        if (linked->getOwner() == this && linked->getIdentifier() == outputIdentifier)
            return false;
    ModuleGraphController* graph = getModuleGraphController();
    return graph && graph->createConversionGenerator(const_cast<ModuleNodeController*>(this),
                                                     getOutputConnectorIndex(outputIdentifier), moduleTarget,
                                                     input->getIdentifier()) != nullptr;
}

// A graph input or output goes by its entry's identifier, looked up as input first; other nodes go
// by the simple name of their plug-in. Without a description the result is empty even if an entry
// exists, unlike getLabel, which asks the entry first.
QString ModuleNodeController::getIdentifier() const
{
    if (!pluginDesc)
        return {};
    ModuleGraphController* graph = getModuleGraphController();
    const ModuleGraphIOListener::GraphIO* entry = graph ? graph->getGraphInputEntry(this) : nullptr;
    if (!entry && graph)
        entry = graph->getGraphOutputEntry(this);
    if (entry)
        return QString::fromStdString(entry->getIdentifier());
    return QString::fromStdString(Zelk::Module::getSimpleNameWithoutSignature(pluginDesc->getIdentifier()));
}

QString ModuleNodeController::getLabel() const
{
    ModuleGraphController* graph = getModuleGraphController();
    const ModuleGraphIOListener::GraphIO* entry = graph ? graph->getGraphInputEntry(this) : nullptr;
    if (!entry && graph)
        entry = graph->getGraphOutputEntry(this);
    if (entry) {
        const QString label = entry->annotations->getDisplayName();
        return label.isEmpty() ? QString::fromStdString(entry->getIdentifier()) : label;
    }
    if (!pluginDesc)
        return {};
    return tr(Zelk::Module::getAnnotation(pluginDesc->annotations.entries, "displayName").c_str());
}

QString ModuleNodeController::getDescription() const
{
    ModuleGraphController* graph = getModuleGraphController();
    const ModuleGraphIOListener::GraphIO* entry = graph ? graph->getGraphInputEntry(this) : nullptr;
    if (!entry && graph)
        entry = graph->getGraphOutputEntry(this);
    // An entry's description is final: if it is empty, the plug-in's text is not used in its
    // place.
    if (entry)
        return entry->annotations->getDescription();
    if (!pluginDesc)
        return {};
    return QString::fromStdString(Zelk::Module::getAnnotation(pluginDesc->annotations.entries, "description"));
}

std::shared_ptr<Zelk::Module::PropertyDesc> ModuleNodeController::getInputPropertyDesc(const std::string& name) const
{
    return pluginDesc ? pluginDesc->inputs.get(name) : nullptr;
}

std::shared_ptr<Zelk::Module::PropertyDesc> ModuleNodeController::getOutputPropertyDesc(const std::string& name) const
{
    return pluginDesc ? pluginDesc->outputs.get(name) : nullptr;
}

bool ModuleNodeController::isRootNode() const
{
    ModuleGraphController* graph = getModuleGraphController();
    return graph && graph->hasRootNode() && graph->getRootNodeController() == this;
}

bool ModuleNodeController::nodeQuery()
{
    ModuleGraphController* graph = getModuleGraphController();
    return graph && graph->nodeQuery(this);
}

bool ModuleNodeController::canBeGraphInput() const
{
    ModuleGraphController* graph = getModuleGraphController();
    return pluginDesc && graph && graph->isExposablePlugin(pluginDesc);
}

bool ModuleNodeController::isGraphInput() const
{
    ModuleGraphController* graph = getModuleGraphController();
    return graph && graph->getGraphInputEntry(this) != nullptr;
}

// Nothing happens if the node is already in the wanted state or may not be a graph input.
// canBeGraphInput returning true also proves that the graph controller is there, so it is used
// below without a check.
void ModuleNodeController::setIsGraphInput(bool expose)
{
    if (expose == isGraphInput() || !canBeGraphInput())
        return;
    ModuleGraphController* graph = getModuleGraphController();
    const NodeBox node = getMDLGraphNode();
    Zelk::Data::DataPointerBox<MDLGraph> graphBox = graph->getGraph();
    if (!node || !graphBox)
        return;
    const unsigned int uid = cachedUid;
    std::string identifier;
    if (expose)
        identifier = graph->makeUniqueInputIdentifier(QString::fromStdString(graph->nodeOutputName(this, 0))).toStdString();
    const bool visibleByDefault = isVisibleByDefault();
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [graphBox, expose, identifier, uid, visibleByDefault](Zelk::Data::ModificationContext& context) {
            if (expose) {
                auto* input = new MDLInput();
                // The input and its annotation are filled without history while outside the tree;
                // the pushBack below is the recorded step, so undo takes them out together.
                input->identifier.setValueWithoutHistory(identifier);
                input->nodeUid.setValueWithoutHistory(uid);
                if (visibleByDefault) {
                    auto* annotation = new MDLAnnotation();
                    annotation->mdlPath.setValueWithoutHistory(Zelk::Module::AnnotationNames::visibleByDefault);
                    annotation->operands.pushBackWithoutHistory(
                        makeOperandValue(std::string(), Zelk::Module::Value(true), false, false));
                    input->annotations.pushBackWithoutHistory(annotation);
                }
                graphBox->inputs.pushBack(context, input);
            } else {
                for (Zelk::Data::BaseObject* child : graphBox->inputs) {
                    if (static_cast<MDLInput*>(child)->nodeUid.value() == uid) {
                        // The erase changes the list being walked, so the search stops at the
                        // first input with this uid.
                        graphBox->inputs.erase(context, child);
                        break;
                    }
                }
            }
            return true;
        },
        expose ? tr("Expose Node") : tr("Don't expose Node"), QString());
    // The graphIOAdded handler from the constructor deals with added entries alone, so removing
    // one needs this call to drop the range checking.
    updateRangeChecking();
    emit guiInfosChanged();
}

// label and description stay as the caller set them if there is no such input. An empty
// displayName falls back to the name; an empty description does not.
void ModuleNodeController::getInputGuiInfos(const std::string& name, QString& label, QString& description) const
{
    const auto property = getInputPropertyDesc(name);
    if (!property)
        return;
    const std::string displayName = annotationText(*property, "displayName");
    label = QString::fromStdString(displayName.empty() ? name : displayName);
    description = QString::fromStdString(annotationText(*property, "description"));
}

void ModuleNodeController::getOutputGuiInfos(const std::string& name, QString& label, QString& description) const
{
    const auto property = getOutputPropertyDesc(name);
    if (!property)
        return;
    const std::string displayName = annotationText(*property, "displayName");
    label = QString::fromStdString(displayName.empty() ? name : displayName);
    description = QString::fromStdString(annotationText(*property, "description"));
}

// The default comes from the plug-in description, not from the node. A missing parameter or
// property and a refused value each leave a message through fail.
bool ModuleNodeController::resetParameterToDefault(const std::string& name)
{
    const auto operand = getParameterController(name);
    const auto property = getInputPropertyDesc(name);
    if (!operand || !property)
        return fail(QStringLiteral("the node has no parameter '%1'").arg(QString::fromStdString(name)));
    return operand->setValue(property->defaultValue, true) ||
           fail(QStringLiteral("parameter '%1': %2").arg(QString::fromStdString(name), operand->failure()));
}

// setIsGraphInput reads this to decide whether a new graph input gets the visibleByDefault
// annotation; false adds none.
bool ModuleNodeController::isVisibleByDefault() const
{
    return false;
}

bool ModuleNodeController::setParameterStringValue(const std::string&, const std::string&)
{
    return false;
}

// The return value says whether the input exists, and visible is written just in that case. A
// non-empty gui::properties_hidden annotation hides the parameter, even if its text is "false".
bool ModuleNodeController::isParameterVisible(const std::string& name, bool& visible) const
{
    const auto property = getInputPropertyDesc(name);
    if (!property)
        return false;
    visible = !isHidden(*property) && annotationText(*property, "gui::properties_hidden").empty();
    return true;
}

void ModuleNodeController::onOutputLinkChanged(const Zelk::Data::DataMessage&) {}

void ModuleNodeController::onInputLinksChanged(const Zelk::Data::DataMessage&) {}

// A source that is gone or of another kind is skipped. The others get a fresh message with object
// and context but without the edits, whose indexes refer to this node's connection list.
void ModuleNodeController::notifySource(int uid, const Zelk::Data::DataMessage& message)
{
    ModuleGraphController* graph = getModuleGraphController();
    auto* source = graph ? dynamic_cast<ModuleNodeController*>(graph->getNodeController(unsigned(uid))) : nullptr;
    if (!source)
        return;
    const Zelk::Data::DataMessage notification(message.object.get(), message.context);
    source->onOutputLinkChanged(notification);
}

// Handles two sorts of message. One from this node's own connection list updates the mirror and
// notifies the sources; one about another object, as notifyDownstreamNodes may pass on, leaves the
// mirror alone and goes straight to onInputLinksChanged.
void ModuleNodeController::onConnectionsMessage(const Zelk::Data::DataMessage& message)
{
    const NodeBox node = getMDLGraphNode();
    if (node && message.object.get() == &node->connections) {
        // An added connection is read for its source uid, which is notified and returned for the
        // mirror. For a dropped one the stored uid is used, so the connection itself need not be
        // read: with sources 4 and 7, losing the first connection notifies node 4.
        Zelk::Data::mirrorIndexChanges(
            node->connections, message.edits, connectionSources,
            [this, &message](Zelk::Data::BaseObject* child) {
                const int uid = int(static_cast<Zelk::QLMData::Content::Connection*>(child)->connRef.value());
                notifySource(uid, message);
                return uid;
            },
            [this, &message](int uid) { notifySource(uid, message); });
    }
    onInputLinksChanged(message);
}

// The empty test guards front(), and a node without outputs emits nothing. Module nodes linked to
// the first output are told through the same handler that serves their own connection lists.
void ModuleNodeController::notifyDownstreamNodes(const Zelk::Data::DataMessage& message)
{
    if (getOutputConnectors().isEmpty())
        return;
    for (Zelk::QLMDataControl::ConnectorController* linked : getOutputConnectors().front()->getLinkedConnectors())
        if (auto* downstream = dynamic_cast<ModuleNodeController*>(linked->getOwner()))
            downstream->onConnectionsMessage(message);
    emit outputTypeChanged();
}

// Rebuilds the range checking from scratch. A ranged controller is made if the node is a graph
// input with annotations and a first parameter; otherwise the member becomes null, and
// createRangeProvider is still called, with that null.
void ModuleNodeController::updateRangeChecking()
{
    ModuleGraphController* graph = getModuleGraphController();
    const ModuleGraphIOListener::GraphIO* entry = graph ? graph->getGraphInputEntry(this) : nullptr;
    rangeErrorProvider.reset();
    std::shared_ptr<ModuleRangedValueController> ranged;
    if (entry) {
        const auto first = parametersController->getParameterController(0);
        if (first && entry->annotations)
            ranged = std::make_shared<ModuleRangedValueController>(first, entry->annotations);
    }
    rangedValueController = std::move(ranged);
    rangeErrorProvider = Errors::createRangeProvider(*this, rangedValueController);
}

} // namespace Dyx::ModuleDataControl
