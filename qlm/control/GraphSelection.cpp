/*
 * Compares and hashes selections by the addresses of their objects, not by content, so that equal
 * selections hash alike. A change to what equality reads must be matched in the hash.
 */
#include "qlm/control/GraphSelection.h"

#include "qlm/content/CompNode.h"
#include "qlm/content/Graph.h"

#include <boost/container_hash/hash.hpp>

#include <algorithm>

namespace Zelk::QLMDataControl {

bool GraphSelection::operator==(const GraphSelection& other) const
{
    return graph.get() == other.graph.get()
        && std::equal(nodes.begin(), nodes.end(), other.nodes.begin(), other.nodes.end(),
                      [](const auto& a, const auto& b) { return a.get() == b.get(); });
}

bool GraphSelection::isAlive() const
{
    // An empty node list passes, so a live graph alone is enough.
    return graph && graph->isInDataTree()
        && std::all_of(nodes.begin(), nodes.end(), [](const auto& node) { return node && node->isInDataTree(); });
}

std::size_t GraphSelectionHash::operator()(const GraphSelection& selection) const
{
    std::size_t seed = 0;
    boost::hash_combine(seed, static_cast<const void*>(selection.graph.get()));
    std::vector<const void*> nodes;
    nodes.reserve(selection.nodes.size());
    for (const auto& node : selection.nodes)
        nodes.push_back(node.get());
    // Node order counts here as it does in equality: {a, b} and {b, a} are different keys.
    boost::hash_combine(seed, boost::hash_range(nodes.begin(), nodes.end()));
    return seed;
}

} // namespace Zelk::QLMDataControl
