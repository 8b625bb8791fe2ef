#pragma once
// The producer-to-consumer graph of compositing nodes that the node ordering reads.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Zelk::Cooker::Detail {

// The producer-to-consumer graph of the compositing nodes that the node ordering reads:
// vertices 0..n-1, one edge per input connection. Both edge lists of a vertex keep the
// order in which the edges were given; a producer may feed one consumer through several
// edges. Built once from its edges and read-only afterwards.
class NodeDependencyGraph
{
public:
    using Edge = std::pair<uint32_t, uint32_t>; // (producer, consumer)

    NodeDependencyGraph() = default;
    // Every vertex number of edges must be below vertexCount.
    NodeDependencyGraph(uint32_t vertexCount, const std::vector<Edge>& edges);

    uint32_t vertexCount() const { return m_vertexCount; }
    std::size_t edgeCount() const { return m_outTargets.size(); }

    // Out-edge targets (consumers) and in-edge sources (producers), in edge order.
    std::span<const uint32_t> consumers(uint32_t vertex) const
    {
        return {m_outTargets.data() + m_outStart[vertex], m_outTargets.data() + m_outStart[vertex + 1]};
    }
    std::span<const uint32_t> producers(uint32_t vertex) const
    {
        return {m_inSources.data() + m_inStart[vertex], m_inSources.data() + m_inStart[vertex + 1]};
    }
    // Whether at least one edge leads from producer to consumer.
    bool hasEdge(uint32_t producer, uint32_t consumer) const;

private:
    uint32_t m_vertexCount = 0;
    std::vector<uint32_t> m_outStart{0};
    std::vector<uint32_t> m_outTargets;
    std::vector<uint32_t> m_inStart{0};
    std::vector<uint32_t> m_inSources;
};

} // namespace Zelk::Cooker::Detail
