/*
 * Gives an MDL graph its one controller, kept in a listener on the graph, and carries out edits of
 * its label, description and links. sGetController attaches the holder, builds the controller and
 * then has its nodes set up, which can lead back into sGetController for graphs that those nodes
 * instance. Controllers made while a ReleaseScope is open are recorded there and taken down when
 * it ends. The innermost scope and the nesting count are shared by all graphs and have no lock, so
 * building and releasing must not run on two threads at once.
 */
#include "control/mdl/graphs/MDLGraphController.h"

#include "core/log/Log.h"
#include "core/commands/Transaction.h"
#include "control/mdl/parameters/MDLAnnotationListController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/graphs/MDLGraphNodeGeneratorProvider.h"
#include "control/module/WeakControllerCache.h"
#include "mdl/wrapper/definitions/FunctionOverloads.h"
#include "mdl/wrapper/types/MDLType.h"
#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <algorithm>

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// Translates in the context of the controller's full class name. Without a matching entry Qt
// returns the text itself.
QString trGraph(const char* text)
{
    return QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphController", text);
}

// Owns the controller of the graph it is attached to; dies with the graph. It is attached
// before the controller is built, so that lookups during construction find it (empty).
class GraphControllerHolder : public Zelk::Data::ListenerDeaf
{
public:
    // Null while the controller's constructor runs, and for good on a graph refused for its
    // nesting. sGetController answers null in both cases.
    std::unique_ptr<MDLGraphController> controller;
};

// Searches the graph's listeners, so the graph itself is the only register of its controller. Null
// means that no controller has been asked for yet, or that it was released.
GraphControllerHolder* findHolder(const MDLGraph& graph)
{
    for (const auto& entry : graph.listenerEntries())
        if (auto* holder = dynamic_cast<GraphControllerHolder*>(entry.listener.get()))
            return holder;
    return nullptr;
}

// The instance depth found below a graph; dies with the graph.
class InstanceDepthNote : public Zelk::Data::ListenerDeaf
{
public:
    // Only ever raised, by sNoteInstanceDepth.
    std::size_t depth = 0;
};

InstanceDepthNote* findDepthNote(const MDLGraph& graph)
{
    for (const auto& entry : graph.listenerEntries())
        if (auto* note = dynamic_cast<InstanceDepthNote*>(entry.listener.get()))
            return note;
    return nullptr;
}

// The head of a chain of open scopes, linked through their outer members. When it is null, new
// controllers are not recorded and stay with their graph.
MDLGraphController::ReleaseScope* innermostScope = nullptr;

// The controllers being built, each inside the one before: a node instancing an MDL graph
// builds that graph's controller while its own graph's is built.
std::size_t buildingDepth = 0;

// Lowers the count on every way out, exceptions included. It cannot be copied, because a copy
// would lower the count a second time.
struct BuildingLevel
{
    BuildingLevel() { ++buildingDepth; }
    ~BuildingLevel() { --buildingDepth; }
    BuildingLevel(const BuildingLevel&) = delete;
    BuildingLevel& operator=(const BuildingLevel&) = delete;
};

const Zelk::Core::Log::ChannelLogger s_graphLog("MDL");

// Takes the controller and the module layer's cached pointer to it from the graph.
void releaseController(MDLGraph& graph)
{
    GraphControllerHolder* holder = findHolder(graph);
    if (!holder)
        return;
    // Comes first because the comparison needs the holder and its controller. A cache that names a
    // different controller is left in place.
    if (auto* cache = ModuleDataControl::findWeakControllerCache(graph); cache && cache->controller == holder->controller.get()) {
        graph.removeListener(cache);
        delete cache;
    }
    // Detached before it is deleted, so that the graph does not list a freed listener. Deleting
    // the holder destroys the controller it owns.
    graph.removeListener(holder);
    delete holder;
    graph.releaseDeadListenersOfBranch();
}

// The chain is fed by the output and feeds the input.
bool joinsEnds(const std::vector<MDLGraphNodeController*>& chain, const Zelk::QLMDataControl::OutputConnectorController* output,
               const Zelk::QLMDataControl::InputConnectorController* input)
{
    // Looks at the two ends only: the input must be fed by a node of the chain, and some node of
    // the chain must be fed by the output. Links between the chain's own nodes are not examined.
    // For A and B, output into A and B into input is enough.
    const Zelk::QLMDataControl::OutputConnectorController* feeding = input->getConnectedOutput();
    if (chain.empty() || !feeding || std::find(chain.begin(), chain.end(), feeding->getOwner()) == chain.end())
        return false;
    for (const MDLGraphNodeController* node : chain)
        for (const Zelk::QLMDataControl::InputConnectorController* entry : node->getInputConnectors())
            if (entry->getConnectedOutput() == output)
                return true;
    return false;
}

} // namespace

ModuleDataControl::ModuleNodeController* MDLGraphController::MDLNodesManager::createNodeController(const NodeBox& node)
{
    return MDLGraphNodeController::sCreateController(node, controller);
}

// The nodes manager is not notified here. sGetController does that once the controller is in its
// holder, so that lookups made while nodes are built can find it. A null graph gives the
// annotation list a null box.
MDLGraphController::MDLGraphController(const GraphBox& graph)
    : ModuleGraphController(graph, nullptr, std::make_unique<MDLNodesManager>())
    , annotationList(std::make_shared<MDLAnnotationListController>(
          MDLAnnotationListController::ListBox(graph ? &graph->annotations : nullptr)))
{
    annotationList->addStandardGraphAnnotations();
}

MDLGraphController::~MDLGraphController()
{
    // Gives up this controller's share of the list before its other members and base classes go. A
    // share held elsewhere keeps the list alive.
    annotationList.reset();
}

// Never builds anything. The controller it returns may still be without initialized nodes, when
// the call comes from within their setup.
MDLGraphController* MDLGraphController::sFindController(const GraphBox& graph)
{
    GraphControllerHolder* holder = graph ? findHolder(*graph) : nullptr;
    return holder ? holder->controller.get() : nullptr;
}

MDLGraphController* MDLGraphController::sGetController(const GraphBox& graph)
{
    if (!graph)
        return nullptr;
    GraphControllerHolder* holder = findHolder(*graph);
    // An empty holder ends the search here, whether its controller is under construction or was
    // refused. A controller whose nodes are not initialized passes on to the last block, which
    // sets them up.
    if (holder && (!holder->controller || holder->controller->nodesInitialized))
        return holder->controller.get();
    // The count holds the builds in progress, so with a limit of N, N nested builds go ahead and
    // the next one is refused. Graphs that already have a holder are not subject to the limit.
    if (!holder && buildingDepth >= MaxInstanceNesting) {
        // The holder stays without controller: the graph is refused for the rest of the run.
        graph->addListener(new GraphControllerHolder());
        // Named without its dependency, whose number holds only for this run.
        QString url = Zelk::QLMDataControl::PkgUrl::fromObject(graph.get());
        Zelk::QLMDataControl::PkgUrl::removeDependency(url);
        s_graphLog.error(trGraph("MDL graph instances nested deeper than %1 levels: '%2'").arg(MaxInstanceNesting).arg(url));
        return nullptr;
    }
    // Held until the return, so that graphs reached through this one's nodes see a count that is
    // one higher.
    const BuildingLevel level;
    // Every node controller resolves the overloads of its function, most of them the same few.
    const Zelk::IRay::OverloadReadScope overloadReads;
    if (!holder) {
        holder = new GraphControllerHolder();
        graph->addListener(holder);
        holder->controller = std::make_unique<MDLGraphController>(graph);
        // Only a controller made by this call is recorded; one that existed before the scope
        // outlives it. Recording comes before the nodes are set up, so an outer graph stands ahead
        // of the graphs its nodes instance.
        if (innermostScope)
            innermostScope->made.push_back(graph);
    }
    MDLGraphController* controller = holder->controller.get();
    if (controller && !controller->nodesInitialized) {
        controller->setNotifyNodesManager();
        controller->onInitializationFinished();
    }
    return controller;
}

// Zero stands both for a graph without a note and for a noted depth of zero.
std::size_t MDLGraphController::sKnownInstanceDepth(const MDLGraph& graph)
{
    const InstanceDepthNote* note = findDepthNote(graph);
    return note ? note->depth : 0;
}

void MDLGraphController::sNoteInstanceDepth(MDLGraph& graph, std::size_t depth)
{
    InstanceDepthNote* note = findDepthNote(graph);
    if (!note) {
        note = new InstanceDepthNote();
        graph.addListener(note);
    }
    // Keeps the larger value: noting 3 and then 2 leaves 3.
    note->depth = std::max(note->depth, depth);
}

// Scopes must end in the reverse order of their making, as local variables do, because each one
// puts back the scope it found.
MDLGraphController::ReleaseScope::ReleaseScope()
    : outer(innermostScope)
{
    innermostScope = this;
}

MDLGraphController::ReleaseScope::~ReleaseScope()
{
    // Put back first, so that a controller made during the release is not added to the list being
    // walked.
    innermostScope = outer;
    // Goes backwards, so that controllers of instanced graphs go before those of the graphs that
    // led to them. A graph that no longer exists gives null and is skipped.
    for (auto graph = made.rbegin(); graph != made.rend(); ++graph)
        if (MDLGraph* object = graph->get())
            releaseController(*object);
}

void MDLGraphController::onInitializationFinished()
{
    // Set before the types are refreshed: a call of sGetController for this graph from there then
    // returns this controller instead of starting the setup again.
    nodesInitialized = true;
    // Waits until the node controllers of the graph exist, and refreshes only instances of
    // functions.
    for (Zelk::QLMDataControl::NodeController* node : getNodeControllers())
        if (auto* instance = dynamic_cast<MDLGraphNodeControllerInstance*>(node);
            instance && instance->getDefinitionKind() == MDLGraphNodeControllerInstance::FunctionDefinitionKind)
            instance->refreshTypes();
}

QString MDLGraphController::getLabel() const
{
    return QString::fromStdString(annotationList->getText(MDLAnnotationListController::displayNameSignature));
}

QString MDLGraphController::getDescription() const
{
    return QString::fromStdString(annotationList->getText(MDLAnnotationListController::descriptionSignature));
}

void MDLGraphController::setLabel(const QString& label)
{
    // An unchanged label makes no transaction and sends no signal.
    if (label == getLabel())
        return;
    Zelk::Core::ScopedTransaction transaction(trGraph("Set Graph Identifier"));
    annotationList->setText(MDLAnnotationListController::displayNameSignature, "name", label.toStdString());
    graphChangedSignal();
}

void MDLGraphController::setDescription(const std::string& description)
{
    if (description == getDescription().toStdString())
        return;
    Zelk::Core::ScopedTransaction transaction(trGraph("Set Graph Description"));
    annotationList->setText(MDLAnnotationListController::descriptionSignature, "description", description);
}

// Only prepares a conversion; createLink has the nodes made by calling generate. Null comes from
// an unsuitable node, index or input, from a missing provider, or from the provider itself.
std::shared_ptr<ModuleDataControl::ModuleNodeGenerator> MDLGraphController::createConversionGenerator(
    ModuleDataControl::ModuleNodeController* source, int outputIndex, ModuleDataControl::ModuleNodeController* target,
    const std::string& inputIdentifier) const
{
    auto* from = dynamic_cast<MDLGraphNodeController*>(source);
    auto* to = dynamic_cast<MDLGraphNodeController*>(target);
    const auto provider = Zelk::Core::ComponentsTable::get<MDLGraphNodeGeneratorProvider>();
    if (!from || !to || !provider || outputIndex < 0 || outputIndex >= from->getOutputConnectors().size())
        return nullptr;
    Zelk::QLMDataControl::InputConnectorController* input = to->getInputConnectorByIdentifier(inputIdentifier);
    if (!input)
        return nullptr;
    return provider->getGenerator(from->getOutputType(outputIndex).type, from->getOutputConnectors().at(outputIndex),
                                  to->getInputType(inputIdentifier), input);
}

// Checks ownership, then existing links and cycles, then types, and after that links directly or
// through conversion nodes. Whenever linked is false, reason says why. The created list is filled
// only on the conversion path.
MDLGraphController::LinkResult MDLGraphController::createLink(Zelk::QLMDataControl::OutputConnectorController* output,
                                                              Zelk::QLMDataControl::InputConnectorController* input)
{
    LinkResult result;
    auto* source = output ? dynamic_cast<MDLGraphNodeController*>(output->getOwner()) : nullptr;
    auto* target = input ? dynamic_cast<MDLGraphNodeController*>(input->getOwner()) : nullptr;
    if (!source || !target || source->getGraphController() != this || target->getGraphController() != this) {
        result.reason = QStringLiteral("not two connectors of this graph");
        return result;
    }
    if (!source->canLinkTo(target, input->getIdentifier(), output->getOutputUid())) {
        result.reason = QStringLiteral("the link exists or would close a cycle");
        return result;
    }
    const int outputIndex = source->getOutputConnectors().indexOf(output);
    const auto outputType = source->getOutputType(outputIndex).type;
    const int inputIndex = target->getInputConnectorIndex(input->getIdentifier());
    // Passing this test does not yet mean a direct link: acceptsType below decides whether a
    // conversion is tried.
    if (!source->areTypesCompatible(output->getIdentifier(), input->getIdentifier(), target)) {
        const auto inputType = target->getInputType(input->getIdentifier());
        result.reason = QStringLiteral("the types do not meet (%1 into %2)")
                            .arg(QString::fromStdString(outputType ? outputType->getName() : std::string("no type")),
                                 QString::fromStdString(inputType ? inputType->getName() : std::string("no type")));
        return result;
    }
    // No generator is sought when the output has no type or the input accepts it as it is. If one
    // is sought and not found, the direct link is still tried, and connect has the last word.
    const auto generator = outputType && !target->acceptsType(inputIndex, outputType)
                               ? createConversionGenerator(source, outputIndex, target, input->getIdentifier())
                               : nullptr;
    if (!generator) {
        result.linked = input->connect(output);
        if (!result.linked)
            result.reason = QStringLiteral("the link was not made");
        return result;
    }
    const auto modifier = Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>();
    if (!modifier) {
        result.reason = QStringLiteral("no data modifier is registered");
        return result;
    }
    std::vector<MDLGraphNodeController*> created;
    // Relies on the function having run when modify returns: it captures locals by reference, and
    // created is read straight afterwards.
    modifier->modify(
        [&](Zelk::Data::ModificationContext& context) {
            for (Zelk::QLMDataControl::BaseNodeController* node : generator->generate())
                if (auto* mdlNode = dynamic_cast<MDLGraphNodeController*>(node))
                    created.push_back(mdlNode);
            if (joinsEnds(created, output, input))
                return true;
            // A rolled-back modification tells no listener: the nodes go first, so their
            // controllers go with them.
            for (auto node = created.rbegin(); node != created.rend(); ++node)
                removeNode(*node, false);
            context.notifyListeners();
            // The pointers name nodes that were just removed. Emptying the list keeps them out of
            // the result and makes linked false.
            created.clear();
            return false;
        },
        QCoreApplication::translate("Zelk::QLMDataControl::ConnectorController", "Connect Nodes"), QString());
    result.created = created;
    result.linked = !created.empty();
    if (!result.linked)
        result.reason = QStringLiteral("the conversion nodes could not be linked");
    return result;
}

// Empty for a graph outside the data tree and for one whose implementation is not the custom kind.
std::string MDLGraphController::getGraphDefinitionId() const
{
    const GraphBox& graph = getGraph();
    if (!graph || !graph->isInDataTree())
        return std::string();
    const auto* custom = graph->implementation.valueAs<CustomMDLGraphImplementation>();
    return custom ? custom->graphDefinitionId.value() : std::string();
}

// Has one entry per graph input, in the same order, so an index is valid for both lists. An entry
// is null where no MDL node controller is found for the input's node, and callers must test for
// that.
std::vector<MDLGraphNodeController*> MDLGraphController::getInputNodeControllers() const
{
    std::vector<MDLGraphNodeController*> controllers;
    if (const GraphBox& graph = getGraph())
        for (Zelk::Data::BaseObject* child : graph->inputs)
            controllers.push_back(
                dynamic_cast<MDLGraphNodeController*>(getNodeController(static_cast<MDLInput*>(child)->nodeUid.value())));
    return controllers;
}

// Null also when the root's controller is not an MDL node controller.
MDLGraphNodeController* MDLGraphController::getMDLRootNodeController() const
{
    return dynamic_cast<MDLGraphNodeController*>(getRootNodeController());
}

} // namespace Dyx::MDLDataControl
