/*
 * Looks for a loop among compositing graphs that instance one another, by a depth-first walk with
 * its own stack instead of recursion. Each frame holds a graph, the graphs its instance nodes
 * reference and the position of the next one to follow. The walk stops at the first reference back
 * to a graph still on the stack and cuts the loop out of the stack.
 */
#include "control/qlm/controllers/graphs/GraphInstanceCycle.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Zelk::QLMDataControl {

using QLMData::Content::CompInstance;
using QLMData::Content::CompNode;
using QLMData::Content::Graph;

namespace {

// The graphs the graph's instance nodes reference, each once, in node order.
std::vector<const Graph*> instancedGraphsOf(const Graph& graph)
{
    std::vector<const Graph*> graphs;
    for (const Zelk::Data::BaseObject* child : graph.compNodes) {
        const auto* instance = static_cast<const CompNode*>(child)->compImplementation.valueAs<CompInstance>();
        if (!instance)
            continue;
        const auto referenced = getReferencedGraph(*instance);
        // Several nodes may instance the same graph; the linear search keeps one entry for it
        // without losing node order.
        if (referenced && std::find(graphs.begin(), graphs.end(), referenced.get()) == graphs.end())
            graphs.push_back(referenced.get());
    }
    return graphs;
}

} // namespace

std::vector<const Graph*> graphInstanceCycle(const Graph& graph)
{
    // Iterative depth-first walk: a graph met again while it is on the way closes a cycle.
    struct Frame
    {
        const Graph* graph;
        std::vector<const Graph*> next;
        std::size_t position = 0;
    };
    // Holds exactly the graphs that have a frame on the stack, for a quick membership test.
    std::unordered_set<const Graph*> onTheWay{&graph};
    std::unordered_set<const Graph*> done;
    std::vector<Frame> stack{{&graph, instancedGraphsOf(graph)}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.position == frame.next.size()) {
            onTheWay.erase(frame.graph);
            // Everything below this graph was followed without a loop, so it need not be walked
            // again. If A instances B and C, and both instance D, D is finished under B and
            // skipped under C, not taken for a cycle.
            done.insert(frame.graph);
            stack.pop_back();
            continue;
        }
        // The position moves on before the push below, which may reallocate the stack and leave
        // frame dangling.
        const Graph* next = frame.next[frame.position++];
        if (onTheWay.count(next)) {
            // The loop: from the graph met again down the way, and back to it.
            std::vector<const Graph*> cycle;
            // With A, B, C on the stack and C instancing B, the search starts at B and the result
            // is B, C, B.
            auto from = std::find_if(stack.begin(), stack.end(), [next](const Frame& f) { return f.graph == next; });
            for (; from != stack.end(); ++from)
                cycle.push_back(from->graph);
            cycle.push_back(next);
            return cycle;
        }
        if (done.count(next))
            continue;
        onTheWay.insert(next);
        stack.push_back({next, instancedGraphsOf(*next)});
    }
    return {};
}

bool hasGraphInstanceCycle(const Graph& graph)
{
    return !graphInstanceCycle(graph).empty();
}

} // namespace Zelk::QLMDataControl
