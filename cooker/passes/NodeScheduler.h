#pragma once
// Orders the nodes of a graph for execution so that the peak of live memory stays low.

#include "cooker/passes/NodeDependencyGraph.h"

#include <cstdint>
#include <vector>

namespace Zelk::Cooker::Detail {

// Puts the vertices of graph into an execution order that keeps the peak of live memory
// low: weights[v] is held from v's run until its last consumer has run. A greedy pass
// builds the order; with improve == 1 a bounded local search then moves chains of
// vertices around the peak and keeps the best order seen. Deterministic: ties depend only
// on vertex numbers, edge order and the current order.
// On success order holds every vertex once, each after all of its producers. A graph with
// a cycle has no such order: the result is then false and order is left empty.
bool scheduleNodes(std::vector<uint64_t>& order, const NodeDependencyGraph& graph,
                   const std::vector<int64_t>& weights, int improve);

// A vertex that lies on a cycle of the graph; vertexCount() when the graph has none.
uint32_t findCycleVertex(const NodeDependencyGraph& graph);

} // namespace Zelk::Cooker::Detail
