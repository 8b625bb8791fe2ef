/*
 * Gives a graph selection its identity: equality, hash, liveness and starting object. Equality and
 * hash read the same object addresses, so equal selections land in the same bucket when used as a
 * key. Changing a handle of a key while it sits in a hash table would make it unfindable.
 */
#include "control/qlm/renders/GraphSelection.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"

#include <boost/container_hash/hash.hpp>

#include <algorithm>

namespace Zelk::QLMDataControl {

GraphSelection::GraphSelection(Data::DataPointerBox<QLMData::Content::Graph> graph,
                               std::vector<Data::DataPointerBox<QLMData::Content::CompNode>> nodes,
                               Data::DataPointerBox<Data::BaseObject> target)
    : graph(std::move(graph)), nodes(std::move(nodes)), target(std::move(target))
{
}

bool GraphSelection::operator==(const GraphSelection& other) const
{
    // The four-iterator form also compares the lengths: the paths {a} and {a, b} differ instead of
    // matching on their common start.
    return graph.get() == other.graph.get() && target.get() == other.target.get()
        && std::equal(nodes.begin(), nodes.end(), other.nodes.begin(), other.nodes.end(),
                      [](const auto& a, const auto& b) { return a.get() == b.get(); });
}

bool GraphSelection::isAlive() const
{
    return graph && graph->isInDataTree()
        && std::all_of(nodes.begin(), nodes.end(), [](const auto& node) { return node && node->isInDataTree(); });
}

Data::DataPointerBox<Data::BaseObject> GraphSelection::outermostObject() const
{
    if (nodes.empty())
        return graph.get();
    return nodes.front().get();
}

// The path is hashed on its own and enters as one value between first and last; the combination
// depends on order, so swapping two nodes normally gives another hash.
std::size_t hashObjectPath(const void* first, const std::vector<const void*>& path, const void* last)
{
    std::size_t seed = 0;
    boost::hash_combine(seed, first);
    boost::hash_combine(seed, boost::hash_range(path.begin(), path.end()));
    boost::hash_combine(seed, last);
    return seed;
}

std::size_t GraphSelectionHash::operator()(const GraphSelection& selection) const
{
    std::vector<const void*> nodes;
    nodes.reserve(selection.nodes.size());
    for (const auto& node : selection.nodes)
        nodes.push_back(node.get());
    return hashObjectPath(selection.graph.get(), nodes, selection.target.get());
}

} // namespace Zelk::QLMDataControl
