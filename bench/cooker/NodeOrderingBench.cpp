// Node ordering alone on generated 100,000-node dependency graphs, against a plain
// topological sort (Kahn) of the same graph measured in the same run: the ratio is the
// price of the memory-driven order.

#include "cooker/passes/NodeScheduler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

using Zelk::Cooker::Detail::NodeDependencyGraph;

constexpr uint32_t vertexCount = 100000;

struct Dag
{
    NodeDependencyGraph graph;
    std::vector<int64_t> weights;
};

// A flat compositing graph: 16 sources, then nodes reading 1 to 3 of the 64 nodes before
// them (chain = each node reads the one before). Weights are image sizes of 256 to 2048
// pixels a side, 0 for nodes nobody reads.
Dag makeDag(bool chain)
{
    std::mt19937 random(7);
    std::vector<NodeDependencyGraph::Edge> edges;
    std::vector<int64_t> weights(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const int sideLog2 = 8 + int(random() % 4);
        weights[v] = int64_t(1) << (2 + 2 * sideLog2);
        if (chain) {
            if (v > 0)
                edges.emplace_back(v - 1, v);
            continue;
        }
        if (v < 16)
            continue;
        const uint32_t inputs = 1 + random() % 3;
        for (uint32_t i = 0; i < inputs; ++i)
            edges.emplace_back(v - 1 - random() % std::min(v, 64u), v);
    }
    Dag dag{NodeDependencyGraph(vertexCount, edges), std::move(weights)};
    for (uint32_t v = 0; v < vertexCount; ++v) {
        if (dag.graph.consumers(v).empty())
            dag.weights[v] = 0;
    }
    return dag;
}

const Dag& dag(bool chain)
{
    static const Dag wide = makeDag(false);
    static const Dag linear = makeDag(true);
    return chain ? linear : wide;
}

// Reference: Kahn's topological sort of the same graph.
void BM_NodeOrderingReference(benchmark::State& state)
{
    const Dag& d = dag(state.range(0) != 0);
    std::vector<uint32_t> waiting(vertexCount);
    std::vector<uint64_t> order;
    for (auto _ : state) {
        order.clear();
        for (uint32_t v = 0; v < vertexCount; ++v) {
            waiting[v] = uint32_t(d.graph.producers(v).size());
            if (waiting[v] == 0)
                order.push_back(v);
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            for (uint32_t c : d.graph.consumers(uint32_t(order[i]))) {
                if (--waiting[c] == 0)
                    order.push_back(c);
            }
        }
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertexCount);
}

// range(0): 1 for the chain; range(1): 1 with the local search.
void BM_NodeOrdering100k(benchmark::State& state)
{
    const Dag& d = dag(state.range(0) != 0);
    std::vector<uint64_t> order;
    for (auto _ : state) {
        const bool ordered = Zelk::Cooker::Detail::scheduleNodes(order, d.graph, d.weights, int(state.range(1)));
        benchmark::DoNotOptimize(ordered);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertexCount);
}

BENCHMARK(BM_NodeOrderingReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeOrdering100k)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

} // namespace
