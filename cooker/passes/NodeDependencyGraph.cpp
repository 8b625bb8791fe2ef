/*
 * Stores the edges twice as compressed lists, once by producer and once by consumer, so that both
 * directions can be read as contiguous spans without searching.
 */
#include "cooker/passes/NodeDependencyGraph.h"

#include <algorithm>

namespace Zelk::Cooker::Detail {

namespace {

// Compressed adjacency: a stable counting sort of the edges by key keeps the edge order
// within each vertex's list.
void buildLists(uint32_t vertexCount, const std::vector<NodeDependencyGraph::Edge>& edges, bool byProducer,
                std::vector<uint32_t>& start, std::vector<uint32_t>& targets)
{
    start.assign(std::size_t(vertexCount) + 1, 0);
    for (const auto& [producer, consumer] : edges)
        ++start[(byProducer ? producer : consumer) + 1];
    // Turns counts into offsets. With 3 vertices and edges (0,1) and (0,2), the counts 0,2,0,0
    // become 0,2,2,2: vertex 0 owns entries 0 and 1, the others none.
    for (uint32_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    targets.resize(edges.size());
    // A separate write position per vertex, because start must keep the offsets.
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [producer, consumer] : edges) {
        if (byProducer)
            targets[fill[producer]++] = consumer;
        else
            targets[fill[consumer]++] = producer;
    }
}

} // namespace

NodeDependencyGraph::NodeDependencyGraph(uint32_t vertexCount, const std::vector<Edge>& edges)
    : m_vertexCount(vertexCount)
{
    buildLists(vertexCount, edges, true, m_outStart, m_outTargets);
    buildLists(vertexCount, edges, false, m_inStart, m_inSources);
}

// An edge is in both lists, so searching the shorter one is enough.
bool NodeDependencyGraph::hasEdge(uint32_t producer, uint32_t consumer) const
{
    const auto out = consumers(producer);
    const auto in = producers(consumer);
    if (out.size() <= in.size())
        return std::find(out.begin(), out.end(), consumer) != out.end();
    return std::find(in.begin(), in.end(), producer) != in.end();
}

} // namespace Zelk::Cooker::Detail
