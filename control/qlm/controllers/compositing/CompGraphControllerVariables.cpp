// The node tests behind the graph variables and the graph forms on node instance paths.
#include "control/qlm/controllers/compositing/CompGraphController.h"

#include "data/object/NodeInstancePath.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/UVTileProvider.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

namespace {

// Walks into instanced graphs, whose nodes are all compositing node controllers; a graph
// already on the walk's path (an instance cycle) adds nothing, so every walk ends.
template <class Test>
bool anyNodeThrough(CompNodeController& node, std::vector<const GraphController*>& path, const Test& test)
{
    // The node's own answer comes first, so a hit ends the search before an instanced graph is
    // opened.
    if (test(node))
        return true;
    GraphController* referenced = node.getReferencedGraphController();
    // With graph A instancing B and B instancing A, the walk from A holds A and B on its path; the
    // node in B that leads back to A therefore adds nothing and the recursion stops.
    if (!referenced || std::find(path.begin(), path.end(), referenced) != path.end())
        return false;
    // The path holds just the chain of graphs being walked, not every graph seen, so two sibling
    // instances of one graph are each walked. The matching pop also runs after a hit, which leaves
    // the caller's path as it was.
    path.push_back(referenced);
    bool found = false;
    for (NodeController* inner : referenced->getNodeControllers())
        if ((found = anyNodeThrough(*static_cast<CompNodeController*>(inner), path, test)))
            break;
    path.pop_back();
    return found;
}

template <class Test>
bool anyNodeThrough(CompNodeController& node, const Test& test)
{
    if (test(node))
        return true;
    // Most nodes instance nothing: the walk's path is only made for those that do.
    GraphController* own = node.getGraphController();
    GraphController* referenced = node.getReferencedGraphController();
    if (!referenced || referenced == own)
        return false;
    // The walk starts with both the node's own graph and the instanced one on its path, so an
    // inner node that instances the own graph is not followed back. A null own graph matches
    // nothing, because null references are turned away before the search.
    std::vector<const GraphController*> path{own, referenced};
    for (NodeController* inner : referenced->getNodeControllers())
        if (anyNodeThrough(*static_cast<CompNodeController*>(inner), path, test))
            return true;
    return false;
}

} // namespace

bool nodeUsesVariable(const std::string& variable, CompNodeController& node)
{
    return anyNodeThrough(node, [&variable](const CompNodeController& candidate) { return candidate.isVariableUsed(variable); });
}

bool nodeUsesUdimResource(CompNodeController& node)
{
    // An instance node follows no resource: the nodes of its instanced graph answer for it.
    return anyNodeThrough(node, [](const CompNodeController& candidate) { return candidate.readsUdimResource(); });
}

void invalidateTargeted(BaseNodeController& node, const InvalidationContext& context)
{
    // The id is recorded even when the context already reached the node and the next test returns.
    // Invalidation then comes before propagation, so the node itself is handled before those
    // downstream of it.
    node.setLastInvalidationId(context);
    if (node.isInvalidatedBy(context))
        return;
    node.invalidate(context);
    node.propagateInvalidation(context, Invalidate);
}

bool nodeUsesVariable(const std::string& variable, NodeController* node)
{
    // The cast gives null for a null pointer as well as for a node of another kind, and both
    // answer false. Passing the dereferenced controller picks the overload that walks instanced
    // graphs.
    auto* controller = dynamic_cast<CompNodeController*>(node);
    return controller && nodeUsesVariable(variable, *controller);
}

bool nodeUsesUdimResource(NodeController* node)
{
    auto* controller = dynamic_cast<CompNodeController*>(node);
    return controller && nodeUsesUdimResource(*controller);
}

CompGraphController* graphControllerOfPath(const Data::NodeInstancePath& path)
{
    // An instance path's first entry is its outermost instance node. For a node of graph B seen
    // through an instance node in graph A, the search starts at that instance node and finds A;
    // with no instances it starts at the node itself.
    const Data::BaseObject* root = path.instancePath.empty() ? path.node.get() : path.instancePath.front().get();
    auto* graph = root ? Data::findAncestor<QLMData::Content::Graph>(root) : nullptr;
    return graph ? GraphControllerListener::sGetCompGraphController(CompGraphController::GraphBox(graph)) : nullptr;
}

Core::UVTileCoordinate chooseUVTile(const Data::NodeInstancePath& path, const Core::UVTileCoordinate& fallback)
{
    const Data::BaseObject* root = path.instancePath.empty() ? path.node.get() : path.instancePath.front().get();
    // The tiles are asked for only when a graph holds the path, and the controller, which may have
    // to be built, only when there are tiles to choose from.
    if (!root || !Data::findAncestor<QLMData::Content::Graph>(root))
        return fallback;
    const std::vector<Core::UVTileCoordinate> tiles = UVTileProvider::getUVTiles(path);
    if (tiles.empty())
        return fallback;
    const CompGraphController* controller = graphControllerOfPath(path);
    if (!controller)
        return fallback;
    const Core::UVTileCoordinate current = controller->getUVTile();
    // With tiles (0,0) and (1,0), a current tile of (1,0) is kept, while (5,0) or the invalid tile
    // gives way to (0,0). The list is known to have a first entry here.
    return std::find(tiles.begin(), tiles.end(), current) != tiles.end() ? current : tiles.front();
}

QSize getDefaultParentSize(const Data::NodeInstancePath& path)
{
    const CompGraphController* controller = graphControllerOfPath(path);
    return controller ? controller->getDefaultParentSize() : QSize();
}

void setDefaultParentSize(const Data::NodeInstancePath& path, const QSize& size)
{
    if (CompGraphController* controller = graphControllerOfPath(path))
        controller->setDefaultParentSize(size);
}

void setUVTile(const Data::NodeInstancePath& path, const Core::UVTileCoordinate& tile)
{
    if (CompGraphController* controller = graphControllerOfPath(path))
        controller->setUVTile(tile);
}

} // namespace Zelk::QLMDataControl
