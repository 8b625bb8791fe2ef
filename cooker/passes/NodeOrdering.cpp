/*
 * Puts the cooked nodes into an order in which producers come before their consumers and the
 * memory held by images stays low. orderNodes numbers the nodes by position, uses these numbers as
 * vertices of a NodeDependencyGraph, gives each vertex its image size as weight and leaves the
 * search to scheduleNodes. On failure it records an error and returns before the node list is
 * reordered.
 */
#include "cooker/CookContext.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/passes/CookPasses.h"
#include "cooker/passes/NodeScheduler.h"
#include "cooker/passes/CookPassContext.h"
#include "cooker/structures/CompNodeStruct.h"
#include "package/content/descriptions/DescType.h"

#include <QCoreApplication>

#include <algorithm>

namespace Zelk::Cooker::Detail {

namespace {

// log2 of the byte size of the node's output image: channels (1 or 4), width, height and
// bytes per component (1, 2, 2, 4 for the formats 0 to 3 and above).
std::uint32_t memoryWeightOf(CookPassContext& pass, CompNodeStruct& node)
{
    const std::uint32_t channels = node.type == QLMData::Desc::Type::GRAYSCALE ? 0 : 2;
    const auto size = pass.values.getCachedNodeValue<Data::Vec<int, 2>>(node, "outputsize");
    const auto width = std::uint32_t(std::max(size[0], 0));
    const auto height = std::uint32_t(std::max(size[1], 0));
    const auto format = std::min(static_cast<std::uint32_t>(pass.values.getCachedNodeValue<int>(node, "format")), 3u);
    // The last term maps formats 0, 1, 2, 3 to 0, 1, 1, 2. A colour image of size 8, 8 in format 1
    // gives 2 + 8 + 8 + 1 = 19, that is 524288 bytes.
    return channels + width + height + (format - format / 2);
}

} // namespace

bool orderNodes(CookPassContext& pass)
{
    GraphStruct& cooked = *pass.root;
    const auto n = std::uint32_t(cooked.nodes.size());
    // Until the final renumbering, orderIndex equals the position in cooked.nodes; edges, weights
    // and the cycle message all depend on this.
    for (std::uint32_t i = 0; i < n; ++i)
        cooked.nodes[i]->orderIndex = i;

    std::vector<std::int64_t> weights(n, 0);
    std::vector<NodeDependencyGraph::Edge> edges;
    for (const auto& node : cooked.nodes) {
        node->memoryWeight = memoryWeightOf(pass, *node);
        // The modulo keeps the shift below the width of the type, as a larger shift would be
        // undefined.
        weights[node->orderIndex] = std::int64_t(std::uint64_t(1) << (node->memoryWeight % 64));
        auto& inputs = node->inputs;
        // Connections without a source give no edge and would be dereferenced as null in the loop
        // below.
        inputs.erase(std::remove_if(inputs.begin(), inputs.end(), [](const Connection& c) { return !c.source; }),
                     inputs.end());
        // An overridden node takes its value from a graph input, so its connections put no
        // constraint on the order.
        if (node->kind == CompNodeStruct::OverriddenNode)
            continue;
        for (const Connection& connection : inputs) {
            const CompNodeStruct* source = connection.source;
            // Every source of a kept node is kept: anything else is a fault of an earlier pass.
            if (source->orderIndex >= n || cooked.nodes[source->orderIndex].get() != source) {
                pass.context.errors.add(Errors::ErrorLevel, Errors::GraphCode,
                                        QCoreApplication::translate("Zelk::Cooker",
                                                                    "Node %1 reads a node outside the cooked graph")
                                            .arg(node->uid));
                return false;
            }
            edges.emplace_back(source->orderIndex, node->orderIndex);
        }
    }
    const NodeDependencyGraph graph(n, edges);
    for (std::uint32_t v = 0; v < n; ++v) {
        // An image that no node reads is not held for a later consumer, so it gets no weight in
        // the schedule.
        if (graph.consumers(v).empty())
            weights[v] = 0;
    }

    std::vector<std::uint64_t> order;
    order.reserve(n);
    const int improve = pass.context.hasOption(CookContext::OptionCacheNodeValues) ? 0 : 1;
    if (!scheduleNodes(order, graph, weights, improve)) {
        // The vertex number still indexes cooked.nodes directly because nothing has been moved
        // yet.
        const CompNodeStruct& onCycle = *cooked.nodes[findCycleVertex(graph)];
        pass.context.errors.add(Errors::ErrorLevel, Errors::GraphCode,
                                QCoreApplication::translate("Zelk::Cooker", "Connection cycle through node %1 of graph %2")
                                    .arg(QString::number(onCycle.uid), onCycle.graph ? onCycle.graph->name() : QString()));
        return false;
    }
    std::vector<boost::intrusive_ptr<CompNodeStruct>> ordered(order.size());
    // order lists old positions: with 2, 0, 1 the node formerly at 2 comes first and gets
    // orderIndex 0.
    for (std::size_t j = 0; j < order.size(); ++j) {
        ordered[j] = cooked.nodes[order[j]];
        ordered[j]->orderIndex = std::uint32_t(j);
    }
    cooked.nodes = std::move(ordered);
    return true;
}

} // namespace Zelk::Cooker::Detail
