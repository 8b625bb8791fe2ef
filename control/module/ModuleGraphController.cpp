/*
 * Keeps a controller graph in step with the data of one MDL graph. Setters only alter the data,
 * through undoable modifications or annotation values; listeners on that data then report the
 * change, and node controllers and signals follow from the report. The constructor replays the
 * nodes already present as one change, so they take the same path through applyNodeListChanges as
 * nodes added later. Graph inputs and outputs are tied to nodes by uid, not by pointer. The root
 * node methods do nothing while hasRootNode answers false, as it does here.
 */
#include "control/module/ModuleGraphController.h"

#include "core/commands/Transaction.h"
#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "control/module/IdentifierHelpers.h"
#include "control/module/ModuleAnnotationListController.h"
#include "control/module/ModuleGraphPluginDesc.h"
#include "control/module/ModuleNodeController.h"
#include "control/module/ModuleNodeControllerQLMInstance.h"
#include "control/module/QLMPluginDesc.h"
#include "control/module/SyncModuleQLMInstance.h"
#include "control/module/UndoableModification.h"
#include "control/module/WeakControllerCache.h"
#include "package/content/Content.h"
#include "package/content/Package.h"
#include "package/content/identifiers/Uids.h"
#include "package/content/identifiers/UniqueIdentifier.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/parameters/AttributesController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QCoreApplication>

#include <algorithm>
#include <unordered_map>

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;

// The context is spelled out because a free function has no tr() of its own; translations must be
// filed under exactly this name. Without a translation the text comes back as it was passed.
QString trGraph(const char* text)
{
    return QCoreApplication::translate("Dyx::ModuleDataControl::ModuleGraphController", text);
}

namespace {

// The first entry of an input or output list bound to the node uid.
template <class List>
Zelk::Data::BaseObject* findIOByNodeUid(const List& list, unsigned int uid)
{
    // The cast is unchecked, so this may be used only on lists whose entries derive from MDLIO.
    for (Zelk::Data::BaseObject* child : list)
        if (static_cast<const MDLIO*>(child)->nodeUid.value() == uid)
            return child;
    return nullptr;
}

template <class List>
bool isIdentifierTaken(const List& list, const QString& identifier)
{
    // Converted once, ahead of the loop, since the stored identifiers are std::string. The
    // comparison is exact and case-sensitive.
    const std::string text = identifier.toStdString();
    return std::any_of(list.begin(), list.end(), [&text](const Zelk::Data::BaseObject* child) {
        return static_cast<const MDLIO*>(child)->identifier.value() == text;
    });
}

} // namespace

ModuleGraphController::NodesManager::~NodesManager() = default;

ModuleNodeController* ModuleGraphController::NodesManager::createNodeController(const NodeBox& node)
{
    // The null result is a normal outcome: applyNodeListChanges keeps a mirror entry for a node
    // without a controller.
    if (!node || !node->isInDataTree())
        return nullptr;
    // The QLM instance controller is tried first; the general one is made only when that yields
    // nothing.
    ModuleNodeController* created = ModuleNodeControllerQLMInstance::create(node, controller);
    if (!created)
        created = ModuleNodeController::sCreateController(node, controller);
    // A node instancing a package element by URL that is no MDL graph may instance a QLM
    // graph, now or once its package is open: the behaviour idles while the path designates none.
    auto* instance = node->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>();
    const std::string path = instance ? instance->path.value() : std::string();
    if (created && instance && Zelk::QLMDataControl::PkgUrl::isValid(QString::fromStdString(path)) && !findMDLGraph(path)) {
        auto sync = std::make_unique<Behavior::SyncModuleQLMInstance>();
        sync->attach(*instance);
        created->setQLMInstanceSync(std::move(sync));
    }
    return created;
}

// Drops the graph output and input bound to a removed node, at most one of each, within the
// modification that removed the node. It must run before the controller is deleted, because it
// reads the uid from it.
void ModuleGraphController::NodesManager::onNodeRemoved(ModuleNodeController* removed,
                                                        Zelk::Data::ModificationContext& context)
{
    MDLGraph* graph = controller->getGraph().get();
    if (!graph)
        return;
    // The cached uid is used because the node itself has already left the list.
    const unsigned int uid = removed->getCachedUid();
    if (Zelk::Data::BaseObject* output = findIOByNodeUid(graph->outputs, uid))
        graph->outputs.erase(context, output);
    if (Zelk::Data::BaseObject* input = findIOByNodeUid(graph->inputs, uid))
        graph->inputs.erase(context, input);
}

void ModuleGraphController::NodesManager::onNodesAdded(const QList<Zelk::QLMDataControl::NodeController*>&) {}

// The graph must not be null: the initializers take the address of its attributes without a test.
ModuleGraphController::ModuleGraphController(const GraphBox& graph_,
                                             std::shared_ptr<const Zelk::Module::GraphDefinition> graphDefinition_,
                                             std::unique_ptr<NodesManager> nodesManager_)
    : graph(graph_)
    , nodesManager(std::move(nodesManager_))
    , attributesController(std::make_unique<Zelk::QLMDataControl::AttributesController>(
          Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Attributes>(&graph_->attributes)))
    , graphDefinition(graphDefinition_)
{
    annotations = ModuleAnnotationListController::create(ModuleAnnotationListController::ListBox(&graph->annotations));
    // displayName() makes the annotation controller on first request and the list controller keeps
    // it, so the raw pointer stays valid after this statement.
    connect(annotations->displayName().get(), &ModuleAnnotationController::signalValueChanged, this,
            [this] { graphLabelChangedSignal(); });
    connect(annotations->description().get(), &ModuleAnnotationController::signalValueChanged, this,
            [this] { graphDescriptionChangedSignal(); });
    nodeListBridge.connect(this, &ModuleGraphController::onNodeListMessage);
    graph->nodes.addListener(&nodeListBridge);
    // Has to be set before the nodes are replayed, because createNodeController passes this
    // pointer on to each node controller it makes.
    nodesManager->controller = this;
    // Presents the nodes already in the graph as one insertion of that many items. The context is
    // null because no modification is under way.
    applyNodeListChanges(nullptr, Zelk::Data::IndexChangeList(int(graph->nodes.size())));
    identifierBridge.connect([this](const Zelk::Data::DataMessage&) { graphIdentifierChangedSignal(); });
    graph->identifier.addListener(&identifierBridge);
    ModuleGraphController::clearRecentNodes();
    // The listeners start last, when the node controllers that the inputs and outputs refer to by
    // uid exist.
    inputsListener.listenToInputs(this);
    outputsListener.listenToOutputs(this);
}

ModuleGraphController::~ModuleGraphController() = default;

// Takes over the implementation in both outcomes: it is deleted when the parent is neither a
// package nor a group, and otherwise handed to the new graph.
ModuleGraphController* ModuleGraphController::sCreate(const ObjectBox& parent, const QString& identifier,
                                                     Zelk::Data::BaseObject* implementation)
{
    Zelk::Data::ContainerListBase* content = nullptr;
    if (auto* package = dynamic_cast<Zelk::QLMData::Content::Package*>(parent.get()))
        content = &package->content;
    else if (auto* group = dynamic_cast<Zelk::QLMData::Content::Group*>(parent.get()))
        content = &group->content;
    if (!content) {
        delete implementation;
        return nullptr;
    }
    auto* graph = new MDLGraph();
    // The graph is in no tree yet, so its fields are filled in without history. The insertion
    // below is then the single undoable step, and undoing it takes the graph out as a whole.
    if (implementation)
        graph->implementation.setValueWithoutHistory(implementation);
    graph->uid.setValueWithoutHistory(Zelk::QLMData::generatePackageUid(parent.get()));
    graph->identifier.setValueWithoutHistory(
        Zelk::QLMData::makeUniqueChildIdentifier(parent, identifier, nullptr).toStdString());
    modifyUndoable([content, graph](Zelk::Data::ModificationContext& context) { content->pushBack(context, graph); },
           trGraph("New Module Graph"));
    // Tests whether the insertion really took place; if it did not, there is no controller to
    // return.
    return graph->isInDataTree() ? sGetController(GraphBox(graph)) : nullptr;
}

// A cached controller of another class also gives null, through the dynamic cast.
ModuleGraphController* ModuleGraphController::sFindController(const GraphBox& graph)
{
    if (!graph)
        return nullptr;
    return dynamic_cast<ModuleGraphController*>(getCachedGraphController(ObjectBox(graph.get())));
}

// Unlike sFindController, this also changes the controller found: clearRecentNodes hands added
// nodes to the nodes manager only once notifications are on.
ModuleGraphController* ModuleGraphController::sGetController(const GraphBox& graph)
{
    ModuleGraphController* controller = sFindController(graph);
    if (controller)
        controller->setNotifyNodesManager();
    return controller;
}

void ModuleGraphController::onNodeListMessage(const Zelk::Data::DataMessage& message)
{
    applyNodeListChanges(message.context, message.edits);
}

// Replays the edits on the mirrored entries: an insertion makes a controller, a removal deletes
// it, a move gives it a new place. Connections wait until the whole batch is done, since one may
// lead to a node inserted later in it. If A and B arrive together and are connected, B has no
// controller yet while A is being handled.
void ModuleGraphController::applyNodeListChanges(Zelk::Data::ModificationContext* context,
                                                 const Zelk::Data::IndexChangeList& edits)
{
    MDLGraph* content = graph.get();
    if (!content)
        return;
    // Recorded for each inserted node, even one that gets no controller, so that its connections
    // can be added after the replay.
    struct Inserted
    {
        Zelk::QLMData::Content::ConnectionList* connections;
        unsigned int uid;
    };
    std::vector<Inserted> inserted;
    // The nodes' places in the new order, made at the first insertion: looking each inserted
    // node up in the list would walk it once per node.
    std::unordered_map<const Zelk::Data::BaseObject*, int> positions;
    const auto positionOf = [&](const Zelk::Data::BaseObject* node) {
        // The list already has its final order here. If B and C were added to [A], the map holds A
        // 0, B 1 and C 2, and both insertions read from it.
        if (positions.empty()) {
            int position = 0;
            for (const Zelk::Data::BaseObject* item : content->nodes)
                positions.emplace(item, position++);
        }
        const auto found = positions.find(node);
        // A node that an edit inserts but that is no longer in the final list has no place, hence
        // -1.
        return found == positions.end() ? -1 : found->second;
    };
    Zelk::Data::mirrorIndexChanges(
        content->nodes, edits, nodeControllerMirror,
        [&](Zelk::Data::BaseObject* child) {
            auto* node = static_cast<MDLGraphNode*>(child);
            inserted.push_back({&node->connections, node->uid.value()});
            ModuleNodeController* controller = nodesManager->createNodeController(NodeBox(node));
            if (controller) {
                insertNodeController(controller, positionOf(node));
                // The index behind findNodeControllerOfObject. Only non-null controllers are
                // entered, so that method can use an entry without testing it.
                controllersByNode[child] = controller;
            }
            // The entry is kept even when the controller is null; without it the mirror's
            // positions would no longer match those of the node list.
            return MirroredNode{child, controller};
        },
        [&](const MirroredNode& entry) {
            ModuleNodeController* controller = entry.controller;
            if (!controller)
                return;
            // The node pointer serves only as a key here and is not dereferenced.
            controllersByNode.erase(entry.node);
            // The flag is cleared before the signal because the controller is still in the base's
            // list: a receiver calling getNodesOfInterest would otherwise get a controller that is
            // about to be deleted.
            if (controller->isNodeOfInterest()) {
                controller->setIsNodeOfInterest(false);
                emit nodesOfInterestChanged();
            }
            // Removing the node's inputs and outputs edits the graph, which needs a context;
            // without one that step is left out.
            if (context)
                nodesManager->onNodeRemoved(controller, *context);
            // The base's list must let go of the controller before it is deleted, or it would keep
            // a dangling pointer.
            removeNodeController(controller);
            delete controller;
        },
        // A moved node's controller takes its new place in the base's list as well.
        [&](const MirroredNode& entry, int, int to) {
            if (!entry.controller)
                return;
            removeNodeController(entry.controller);
            insertNodeController(entry.controller, to);
        });
    for (const Inserted& node : inserted)
        addConnections(context, *node.connections, node.uid);
    clearRecentNodes();
}

void ModuleGraphController::clearRecentNodes()
{
    // Copied first, because the base's clearing empties the list that the nodes manager is to be
    // told about.
    const QList<Zelk::QLMDataControl::NodeController*> recent = getRecentNodes();
    GraphController::clearRecentNodes();
    if (notifyNodesManager)
        nodesManager->onNodesAdded(recent);
}

QString ModuleGraphController::getIdentifier() const
{
    return graph ? QString::fromStdString(graph->identifier.value()) : QString();
}

QString ModuleGraphController::getLabel() const
{
    return annotations->getDisplayName();
}

QString ModuleGraphController::getDescription() const
{
    return annotations->getDescription();
}

void ModuleGraphController::setIdentifier(const QString& identifier)
{
    if (!graph)
        return;
    // The identifier stored can differ from the one asked for, as it is made valid for this graph
    // first. Callers that need the result should read it back with getIdentifier.
    const std::string valid =
        Zelk::QLMData::makeValidIdentifierForObject(ObjectBox(graph.get()), identifier).toStdString();
    Zelk::Data::Attribute<std::string>& attribute = graph->identifier;
    // The lambda refers to local variables, so it must have run by the time modifyUndoable
    // returns. The change signal comes from identifierBridge, not from here.
    modifyUndoable([&attribute, &valid](Zelk::Data::ModificationContext& context) { attribute.setValue(context, valid); },
           trGraph("Set Graph Identifier"));
}

void ModuleGraphController::setLabel(const QString& label)
{
    // An unchanged label is dropped here, before a transaction is opened for it.
    if (label == getLabel())
        return;
    // The transaction spans the rest of the scope, so the annotation's change falls under this
    // name. The label signal follows from the annotation controller's signalValueChanged.
    Zelk::Core::ScopedTransaction transaction(trGraph("Set Graph Label"));
    annotations->displayName()->setValue(Zelk::Module::Value(label.toStdString()));
}

void ModuleGraphController::setDescription(const std::string& description)
{
    Zelk::Core::ScopedTransaction transaction(trGraph("Set Graph Description"));
    annotations->description()->setValue(Zelk::Module::Value(description));
}

Zelk::QLMDataControl::AttributesController* ModuleGraphController::getAttributesController() const
{
    return attributesController.get();
}

bool ModuleGraphController::hasRootNode() const
{
    return false;
}

std::shared_ptr<ModuleNodeGenerator> ModuleGraphController::createConversionGenerator(ModuleNodeController*, int,
                                                                                      ModuleNodeController*,
                                                                                      const std::string&) const
{
    return nullptr;
}

bool ModuleGraphController::isExposablePlugin(const std::shared_ptr<Zelk::Module::PluginDesc>&) const
{
    return false;
}

bool ModuleGraphController::isOutputPlugin(const std::shared_ptr<Zelk::Module::PluginDesc>&) const
{
    return false;
}

// defaultNodeOutputName uses this text as a name, so a change here also changes the default names
// of outputs.
std::string ModuleGraphController::typeToString(const Zelk::Module::Type& type) const
{
    return type.toString();
}

std::shared_ptr<Zelk::Module::PluginDesc> ModuleGraphController::findPluginDesc(const std::string& path) const
{
    // Graphs of the open packages: a QLM graph's description, else an MDL graph's.
    if (path.compare(0, 6, "pkg://") == 0) {
        if (auto qlmGraph = createQLMPluginDesc(path))
            return qlmGraph;
        return createModuleGraphPluginDesc(path);
    }
    // The definition is held weakly; once it is gone, paths of this kind resolve to null.
    const auto definition = graphDefinition.lock();
    return definition ? definition->getPluginDesc(path) : nullptr;
}

ModuleNodeController* ModuleGraphController::addGraphInstanceNode(Zelk::Data::BaseObject*)
{
    return nullptr;
}

bool ModuleGraphController::nodeQuery(ModuleNodeController*)
{
    return false;
}

// Makes the node the only output of the graph: the outputs are cleared and one bound to its uid is
// added. A null node just leaves the outputs empty. Choosing the current root again returns early
// and makes no modification.
void ModuleGraphController::setRootNode(ModuleNodeController* node)
{
    if (!hasRootNode() || node == getRootNodeController() || !graph)
        return;
    MDLGraph* content = graph.get();
    const bool hasNode = node != nullptr;
    const unsigned int uid = hasNode ? node->getCachedUid() : 0;
    modifyUndoable(
        [content, hasNode, uid](Zelk::Data::ModificationContext& context) {
            content->outputs.clear(context);
            if (!hasNode)
                return;
            auto* output = new MDLOutput();
            output->nodeUid.setValueWithoutHistory(uid);
            content->outputs.pushBack(context, output);
        },
        QStringLiteral("Debug: Setting root node"));
}

ModuleNodeController* ModuleGraphController::getRootNodeController() const
{
    if (!hasRootNode() || !graph || graph->outputs.empty())
        return nullptr;
    // The first output stands for the root, which fits setRootNode leaving one output at most.
    return dynamic_cast<ModuleNodeController*>(getNodeController(graph->outputs.itemAt(0)->nodeUid.value()));
}

// An output that is found belongs to the graph, but a new one is returned without being added to
// graph->outputs. Adding it is up to the caller, and a second call before that makes another one.
MDLIO* ModuleGraphController::getOrCreateNodeOutput(MDLGraphNode* node, const std::string& name)
{
    if (!graph || !graph->isInDataTree() || !node)
        return nullptr;
    if (Zelk::Data::BaseObject* output = findIOByNodeUid(graph->outputs, node->uid.value()))
        return static_cast<MDLIO*>(output);
    auto* output = new MDLOutput();
    output->nodeUid.setValueWithoutHistory(node->uid.value());
    const MDLOutputs& outputs = graph->outputs;
    // Uniqueness is checked among the outputs only, so an output may share its identifier with a
    // graph input.
    output->identifier.setValueWithoutHistory(
        Zelk::QLMData::makeUniqueIdentifier(QString::fromStdString(name), QStringLiteral("output"),
                                            [&outputs](const QString& text) { return isIdentifierTaken(outputs, text); })
            .toStdString());
    return output;
}

QString ModuleGraphController::makeUniqueInputIdentifier(const QString& text) const
{
    // The namespace is written out because the bare name would find this member function and hide
    // the free one.
    return Dyx::ModuleDataControl::makeUniqueInputIdentifier(this, text);
}

// Names an output after a type: kind 0 takes the type of the first output, kind 1 that of the
// first input. If the first output's type reads "float3", kind 0 gives "float3"; a type with empty
// text falls back to the description's type name.
std::string ModuleGraphController::defaultNodeOutputName(const std::shared_ptr<Zelk::Module::PluginDesc>& desc,
                                                         int kind) const
{
    if (!desc)
        return {};
    // Any kind other than 1 selects the outputs here; the test below then turns away kinds other
    // than 0 and 1.
    const auto& properties = kind == 1 ? desc->inputs.ordered() : desc->outputs.ordered();
    if ((kind != 0 && kind != 1) || properties.empty())
        return {};
    const std::string name = typeToString(properties.front()->type);
    return name.empty() ? desc->getTypeName() : name;
}

// For kind 0 a name already in use at the other end of a link is preferred. With a first output
// unlinked and a second linked to "base_color", the result is "base_color"; with no link at all it
// is the default name.
std::string ModuleGraphController::nodeOutputName(ModuleNodeController* node, int kind) const
{
    if (!node)
        return {};
    if (kind == 0) {
        for (Zelk::QLMDataControl::OutputConnectorController* output : node->getOutputConnectors()) {
            if (output->getLinkedConnectors().isEmpty())
                continue;
            const std::string& identifier = output->getLinkedConnectors().front()->getIdentifier();
            if (!identifier.empty())
                return identifier;
            // Only the first linked output counts: if its first link has no identifier, later
            // outputs are not tried and the default name applies.
            break;
        }
    }
    return defaultNodeOutputName(node->getPluginDesc(), kind);
}

const ModuleGraphController::GraphIO* ModuleGraphController::getGraphInputEntry(const ModuleNodeController* node) const
{
    return node ? inputsListener.findGraphIOByNodeUid(node->getCachedUid()) : nullptr;
}

const ModuleGraphController::GraphIO* ModuleGraphController::getGraphOutputEntry(const ModuleNodeController* node) const
{
    return node ? outputsListener.findGraphIOByNodeUid(node->getCachedUid()) : nullptr;
}

ModuleNodeController* ModuleGraphController::findNodeControllerOfObject(const ObjectBox& object) const
{
    if (!object)
        return nullptr;
    // An entry whose node has gone (its address taken by a newer object) is no answer.
    const auto found = controllersByNode.find(object.get());
    return found != controllersByNode.end() && found->second->getData().get() == object.get() ? found->second
                                                                                                 : nullptr;
}

// The result follows the order of the controller list, not the order in which nodes were marked.
std::vector<ModuleNodeController*> ModuleGraphController::getNodesOfInterest() const
{
    std::vector<ModuleNodeController*> result;
    for (Zelk::QLMDataControl::NodeController* controller : getNodeControllers())
        if (auto* node = dynamic_cast<ModuleNodeController*>(controller); node && node->isNodeOfInterest())
            result.push_back(node);
    return result;
}

// Replaces the whole set and signals at most once. Going from uids {1, 2} to {2, 3} clears 1,
// leaves 2 alone and sets 3; passing the same set again signals nothing. Null entries are skipped.
void ModuleGraphController::setNodesOfInterest(const std::vector<ModuleNodeController*>& nodes)
{
    bool changed = false;
    const auto listed = [&nodes](const ModuleNodeController* node) {
        return std::any_of(nodes.begin(), nodes.end(), [node](const ModuleNodeController* entry) {
            return entry && entry->getCachedUid() == node->getCachedUid();
        });
    };
    // getNodesOfInterest returns a separate vector, so clearing flags inside the loop does not
    // disturb the iteration.
    for (ModuleNodeController* node : getNodesOfInterest()) {
        if (!listed(node)) {
            node->setIsNodeOfInterest(false);
            changed = true;
        }
    }
    for (ModuleNodeController* node : nodes) {
        if (node && !node->isNodeOfInterest()) {
            node->setIsNodeOfInterest(true);
            changed = true;
        }
    }
    if (changed)
        emit nodesOfInterestChanged();
}

// Flips each entry in turn, so a node listed twice ends as it began, yet the signal is still sent.
// A list that is empty or holds only nulls sends none.
void ModuleGraphController::toggleNodesOfInterest(const std::vector<ModuleNodeController*>& nodes)
{
    bool changed = false;
    for (ModuleNodeController* node : nodes) {
        if (!node)
            continue;
        node->setIsNodeOfInterest(!node->isNodeOfInterest());
        changed = true;
    }
    if (changed)
        emit nodesOfInterestChanged();
}

void ModuleGraphController::clearNodeOfInterest(ModuleNodeController* node)
{
    if (!node || !node->isNodeOfInterest())
        return;
    node->setIsNodeOfInterest(false);
    emit nodesOfInterestChanged();
}

} // namespace Dyx::ModuleDataControl
