#include "rendering/graph/GraphRenderRequest.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"

#include <bit>

namespace Dyx::DataRendering {

namespace {

using Zelk::Data::BaseObject;
using Zelk::QLMData::Content::CompNode;
using Zelk::QLMData::Content::Graph;
using Zelk::QLMDataControl::GraphSelection;
using ObjectBox = Zelk::Data::DataPointerBox<BaseObject>;

// Instance paths hold graph-instance nodes; any other object reads as an empty box, which
// makes the selection dead.
std::vector<Zelk::Data::DataPointerBox<CompNode>> instanceNodes(const std::vector<ObjectBox>& path)
{
    std::vector<Zelk::Data::DataPointerBox<CompNode>> nodes;
    nodes.reserve(path.size());
    for (const ObjectBox& box : path)
        nodes.emplace_back(dynamic_cast<CompNode*>(box.get()));
    return nodes;
}

std::uint32_t log2OfSide(int pixels)
{
    return pixels > 0 ? static_cast<std::uint32_t>(std::bit_width(static_cast<unsigned int>(pixels)) - 1) : 0xFFFFFFFFu;
}

} // namespace

std::size_t NodeInstancePathHash::operator()(const Zelk::Data::NodeInstancePath& path) const
{
    std::vector<const void*> objects;
    objects.reserve(path.instancePath.size());
    for (const ObjectBox& box : path.instancePath)
        objects.push_back(box.get());
    return Zelk::QLMDataControl::hashObjectPath(path.node.get(), objects, path.second.get());
}

GraphRenderRequest::GraphRenderRequest(GraphSelection selection, const std::vector<Zelk::Data::NodeInstancePath>& nodes,
                                       int mode, int exclusive, EngineInputTable inputs)
    : selection(std::move(selection))
    , nodes(nodes.begin(), nodes.end())
    , mode(mode)
    , exclusive(exclusive)
    , inputs(std::move(inputs))
{
    // The tile the selection's UV set material map gives the outermost graph, else (0, 0);
    // the parent size of that graph when it is valid.
    const Zelk::Data::NodeInstancePath locator = path();
    uvTile = Zelk::QLMDataControl::chooseUVTile(locator, Zelk::Core::UVTileCoordinate{0, 0});
    const QSize parentSize = Zelk::QLMDataControl::getDefaultParentSize(locator);
    if (parentSize.isValid())
        size = parentSize;
}

std::uint32_t GraphRenderRequest::widthLog2() const
{
    return log2OfSide(size.width());
}

std::uint32_t GraphRenderRequest::heightLog2() const
{
    return log2OfSide(size.height());
}

std::vector<Zelk::Data::NodeInstancePath> GraphRenderRequest::nodeList() const
{
    return {nodes.begin(), nodes.end()};
}

Zelk::Data::DataPointerBox<Graph> GraphRenderRequest::rootGraph() const
{
    if (selection.nodes.empty())
        return selection.graph;
    return Zelk::Data::findAncestor<Graph>(selection.nodes.front().get());
}

Zelk::Data::NodeInstancePath GraphRenderRequest::path() const
{
    std::vector<ObjectBox> path;
    path.reserve(selection.nodes.size());
    for (const auto& node : selection.nodes)
        path.emplace_back(node.get());
    return Zelk::Data::NodeInstancePath(selection.graph.get(), std::move(path), selection.target.get());
}

GraphSelection graphSelectionOf(const Zelk::Data::NodeInstancePath& locator)
{
    if (!locator.node || !locator.node->isInDataTree() || !Zelk::Data::areAllInDataTree(locator.instancePath))
        return {};
    if (auto* graph = dynamic_cast<Graph*>(locator.node.get()))
        return GraphSelection(graph, instanceNodes(locator.instancePath), locator.second);
    return GraphSelection(Zelk::Data::findAncestor<Graph>(locator.node.get()), instanceNodes(locator.instancePath));
}

GraphSelection requestSelectionOf(const Zelk::Data::NodeInstancePath& locator)
{
    if (!locator.node)
        return {};
    return GraphSelection(Zelk::Data::findAncestor<Graph>(locator.node.get()), instanceNodes(locator.instancePath), locator.second);
}

} // namespace Dyx::DataRendering
