/*
 * Turns the path stored in a node's implementation into a QLM graph among the open packages, and
 * lets a node controller present that graph as its own. Path lookup feeds graph resolution, which
 * serves both the factory's test and the constructor. The constructor then swaps connectors made
 * by the base class for ones carrying the graph's output uids. Later queries go through the
 * resolved graph while it stays in the data tree, and otherwise fall back to the base class.
 */
#include "control/module/ModuleNodeControllerQLMInstance.h"

#include "core/components/ComponentsTable.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/parameters/OutputController.h"

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;
using Zelk::QLMDataControl::CompGraphController;
using Zelk::QLMDataControl::GraphControllerListener;

// An empty optional means the node is no graph instance, while an instance with a blank path
// yields an empty string, so callers must test for both.
std::optional<std::string> qlmGraphInstancePath(const MDLGraphNode& node)
{
    if (const auto* instance = node.implementation.valueAs<MDLGraphNodeImplementationQLMInstance>())
        return instance->path.value();
    if (const auto* instance = node.implementation.valueAs<MDLGraphNodeImplementationMDLInstance>())
        return instance->path.value();
    return std::nullopt;
}

ModuleNodeControllerQLMInstance::GraphBox resolveQLMGraph(const ModuleNodeController::NodeBox& node)
{
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    if (!node || !manager || !manager->getRootBox())
        return {};
    const std::optional<std::string> path = qlmGraphInstancePath(*node);
    if (!path || path->empty())
        return {};
    const auto found =
        Zelk::QLMDataControl::PkgUrl::resolve(manager->getRootBox().get(), QString::fromStdString(*path));
    // The cast filters by type: a path that resolves to something other than a graph gives an
    // empty box, just as an unresolved one does.
    return ModuleNodeControllerQLMInstance::GraphBox(dynamic_cast<Zelk::QLMData::Content::Graph*>(found.get()));
}

bool isQLMGraphInstanceNode(const ModuleNodeController::NodeBox& node)
{
    return bool(resolveQLMGraph(node));
}

ModuleNodeControllerQLMInstance::ModuleNodeControllerQLMInstance(const NodeBox& node,
                                                                 Zelk::QLMDataControl::GraphController* graphController)
    : ModuleNodeController(node, graphController)
    , graph(resolveQLMGraph(node))
{
    // The base constructor has already built the connectors from the description; without a graph
    // controller they stay as they are.
    CompGraphController* qlmGraph = getGraphController();
    if (!qlmGraph)
        return;
    // Connections from this node name the graph's outputs by their uids.
    for (int position = 0; position < int(getOutputConnectors().size()); ++position) {
        Zelk::QLMDataControl::OutputConnectorController* old = getOutputConnectorAt(position);
        const Zelk::QLMDataControl::OutputController* output = qlmGraph->getOutputByIdentifier(old->getIdentifier());
        // An output the graph doesn't know by that identifier keeps its base connector.
        if (!output)
            continue;
        auto* connector = new Zelk::QLMDataControl::OutputConnectorController(this, output->getUid());
        connector->setIdentifier(old->getIdentifier());
        // One connector is added and one removed per pass, so the count the loop tests is the same
        // afterwards: with three outputs, positions 0, 1 and 2 are each visited once. The old
        // connector is deleted last, since its identifier is copied first.
        addOutputConnector(connector, static_cast<unsigned long long>(position));
        removeOutputConnector(old);
        delete old;
    }
}

ModuleNodeControllerQLMInstance::~ModuleNodeControllerQLMInstance()
{
    graph = GraphBox();
}

ModuleNodeControllerQLMInstance* ModuleNodeControllerQLMInstance::create(const NodeBox& node,
                                                                         Zelk::QLMDataControl::GraphController* graphController)
{
    // The null test must come first, as the next one dereferences the node.
    if (!node || !node->isInDataTree() || !isQLMGraphInstanceNode(node))
        return nullptr;
    return new ModuleNodeControllerQLMInstance(node, graphController);
}

CompGraphController* ModuleNodeControllerQLMInstance::getGraphController() const
{
    // Tested on every call, because the graph can leave the data tree after construction.
    if (!graph || !graph->isInDataTree())
        return nullptr;
    return GraphControllerListener::sGetCompGraphController(graph);
}

QString ModuleNodeControllerQLMInstance::getIdentifier() const
{
    const CompGraphController* qlmGraph = getGraphController();
    return qlmGraph ? qlmGraph->getIdentifier() : ModuleNodeController::getIdentifier();
}

QString ModuleNodeControllerQLMInstance::getDescription() const
{
    const CompGraphController* qlmGraph = getGraphController();
    return qlmGraph ? qlmGraph->getDescription() : ModuleNodeController::getDescription();
}

} // namespace Dyx::ModuleDataControl
