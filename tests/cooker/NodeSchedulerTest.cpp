/*
 * Tests scheduleNodes and findCycleVertex on small fixed graphs, seeded random graphs, very deep
 * and wide graphs, and cyclic ones. Two yardsticks serve the random tests: plainInitialOrder
 * recomputes the order expected when the last argument of scheduleNodes is 0, and peakOf measures
 * the memory peak of an order, so that a run with 1 can be compared with a run with 0.
 * expectValidOrder comes before peakOf, because peakOf indexes its arrays with the entries of the
 * order without checking them. Random edges run from a lower to a higher vertex number, which
 * keeps those graphs free of cycles.
 */
#include "cooker/passes/NodeScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace Zelk::Cooker::Detail {
namespace {

using Edges = std::vector<NodeDependencyGraph::Edge>;

// Live memory after each step of order, as the ordering defines it: a vertex's weight is
// held from its run until its last consumer has run. Returns the peak.
int64_t peakOf(const std::vector<uint64_t>& order, const NodeDependencyGraph& graph, const std::vector<int64_t>& weights)
{
    std::vector<std::size_t> position(graph.vertexCount());
    for (std::size_t i = 0; i < order.size(); ++i)
        position[order[i]] = i;
    int64_t live = 0;
    int64_t peak = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto v = uint32_t(order[i]);
        live += weights[v];
        // A producer read twice by v can be listed twice. Without the sort and unique its weight
        // would be subtracted twice at the same step.
        std::vector<uint32_t> producers(graph.producers(v).begin(), graph.producers(v).end());
        std::sort(producers.begin(), producers.end());
        producers.erase(std::unique(producers.begin(), producers.end()), producers.end());
        for (uint32_t p : producers) {
            // v is itself a consumer of p, so this condition first holds at the step of p's last
            // consumer, and p is freed exactly once. A vertex without consumers is never freed
            // here and stays live to the end.
            const auto consumers = graph.consumers(p);
            if (std::all_of(consumers.begin(), consumers.end(), [&](uint32_t c) { return position[c] <= i; }))
                live -= weights[p];
        }
        // The peak is taken after the frees of the step, so a vertex and the inputs it releases do
        // not count together. With weights {4, 0} and the edge 0 to 1, live is 4 and then 4 + 0 -
        // 4 = 0, and the peak is 4.
        peak = std::max(peak, live);
    }
    return peak;
}

void expectValidOrder(const std::vector<uint64_t>& order, const NodeDependencyGraph& graph)
{
    // Equal size, entries in range and no repeats together prove a permutation, so no position is
    // still -1 when the edges are checked below. The range check must precede the lookup in
    // position, and a failed ASSERT returns from this helper before that lookup.
    ASSERT_EQ(order.size(), graph.vertexCount());
    std::vector<int64_t> position(graph.vertexCount(), -1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_LT(order[i], graph.vertexCount());
        ASSERT_EQ(position[order[i]], -1) << "vertex " << order[i] << " placed twice";
        position[order[i]] = int64_t(i);
    }
    for (uint32_t v = 0; v < graph.vertexCount(); ++v) {
        for (uint32_t p : graph.producers(v))
            EXPECT_LT(position[p], position[v]) << "producer " << p << " after consumer " << v;
    }
}

// A DAG like a flat compositing graph: the first vertices are sources, every other vertex
// reads 1 to maxInputs earlier vertices among the last span ones (sometimes the same one
// twice). Weights are powers of two, 0 for vertices nobody reads.
struct RandomDag
{
    NodeDependencyGraph graph;
    std::vector<int64_t> weights;
};

RandomDag makeRandomDag(uint32_t n, uint32_t seed, uint32_t maxInputs, uint32_t span)
{
    // The output of mt19937 is fixed by the C++ standard, and plain % is used instead of a
    // distribution, whose results may differ between libraries. A seed therefore names the same
    // graph everywhere, provided the order of the draws is kept.
    std::mt19937 random(seed);
    Edges edges;
    std::vector<int64_t> weights(n);
    for (uint32_t v = 0; v < n; ++v) {
        weights[v] = int64_t(1) << (random() % 12);
        if (v < 3)
            continue;
        const uint32_t inputs = 1 + random() % maxInputs;
        // The offset is below min(v, span), so the producer lies between v - min(v, span) and v -
        // 1 and cannot wrap below 0. With v = 5 and span = 2 it is 3 or 4.
        for (uint32_t i = 0; i < inputs; ++i)
            edges.emplace_back(v - 1 - random() % std::min(v, span), v);
    }
    RandomDag dag{NodeDependencyGraph(n, edges), std::move(weights)};
    for (uint32_t v = 0; v < n; ++v) {
        if (dag.graph.consumers(v).empty())
            dag.weights[v] = 0;
    }
    return dag;
}

// The initial order as the ordering rules state it, without any of the scheduler's
// bookkeeping: every memory delta scans the consumers, every step searches the whole ready
// set (vector with swap-with-last erase).
std::vector<uint64_t> plainInitialOrder(const NodeDependencyGraph& graph, const std::vector<int64_t>& weights)
{
    // Both levels count vertices and include the vertex itself: depth is the longest path from a
    // source, height the longest path to a sink. In the chain 0, 1, 2 the depths are 1, 2, 3 and
    // the heights 3, 2, 1.
    const uint32_t n = graph.vertexCount();
    std::vector<uint32_t> height(n, 0), depth(n, 0);
    // Levels by repeated relaxation over a topological order (Kahn).
    std::vector<uint32_t> topo, waiting(n);
    for (uint32_t v = 0; v < n; ++v) {
        waiting[v] = uint32_t(graph.producers(v).size());
        if (waiting[v] == 0)
            topo.push_back(v);
    }
    // topo grows inside this loop, so it is walked by index; push_back may invalidate iterators.
    for (std::size_t i = 0; i < topo.size(); ++i) {
        for (uint32_t c : graph.consumers(topo[i]))
            if (--waiting[c] == 0)
                topo.push_back(c);
    }
    for (uint32_t v : topo) {
        for (uint32_t p : graph.producers(v))
            depth[v] = std::max(depth[v], depth[p]);
        ++depth[v];
    }
    // Walking backwards means that the heights of all consumers are final before they are read.
    for (auto it = topo.rbegin(); it != topo.rend(); ++it) {
        for (uint32_t c : graph.consumers(*it))
            height[*it] = std::max(height[*it], height[c]);
        ++height[*it];
    }
    std::vector<bool> marked(n, false);
    std::vector<uint64_t> order;
    // Change in live memory if v ran next: its own weight, less each distinct producer whose other
    // consumers are all marked. It reads marked by reference, so the temporary marks of a trial
    // batch below change its result.
    auto delta = [&](uint32_t v) {
        int64_t d = weights[v];
        std::vector<uint32_t> seen;
        for (uint32_t u : graph.producers(v)) {
            if (std::find(seen.begin(), seen.end(), u) != seen.end())
                continue;
            seen.push_back(u);
            const auto consumers = graph.consumers(u);
            if (std::all_of(consumers.begin(), consumers.end(), [&](uint32_t c) { return c == v || marked[c]; }))
                d -= weights[u];
        }
        return d;
    };
    std::vector<uint32_t> ready;
    auto contains = [](const std::vector<uint32_t>& set, uint32_t v) {
        return std::find(set.begin(), set.end(), v) != set.end();
    };
    // The position of members in ready matters, since ties go to the earlier one. Filling the hole
    // with the last member, rather than shifting the rest, is thus part of the expected order.
    auto erase = [](std::vector<uint32_t>& set, uint32_t v) {
        auto it = std::find(set.begin(), set.end(), v);
        if (it != set.end()) {
            *it = set.back();
            set.pop_back();
        }
    };
    // The lowest delta wins, then the greater height, then the earlier place in the set. The set
    // must not be empty, which both callers ensure.
    auto cheapest = [&](const std::vector<uint32_t>& set) {
        uint32_t chosen = set.front();
        for (uint32_t v : set) {
            if (delta(v) < delta(chosen) || (delta(v) == delta(chosen) && height[v] > height[chosen]))
                chosen = v;
        }
        return chosen;
    };
    // x is marked first so that its consumers can see it as run. Those now ready are appended
    // before x is erased, so the last one appended takes x's place: if ready is {5, 6} and 5
    // releases 7, it becomes {5, 6, 7} and then {7, 6}.
    auto schedule = [&](uint32_t x) {
        marked[x] = true;
        order.push_back(x);
        for (uint32_t c : graph.consumers(x)) {
            const auto producers = graph.producers(c);
            if (!marked[c] && !contains(ready, c) &&
                std::all_of(producers.begin(), producers.end(), [&](uint32_t p) { return marked[p]; })) {
                ready.push_back(c);
                // With all its producers run, c counts as a source again. Only this entry changes;
                // the depths of vertices further down keep their values.
                depth[c] = 1;
            }
        }
        erase(ready, x);
    };
    // The target starts as the source with the greatest height, the first one on a tie. Testing
    // ready.empty() lets the first source replace the initial 0, which need not be a source. With
    // n = 0 nothing becomes ready and the result is empty.
    uint32_t target = 0;
    for (uint32_t v = 0; v < n; ++v) {
        if (graph.producers(v).empty()) {
            if (ready.empty() || height[v] > height[target])
                target = v;
            ready.push_back(v);
        }
    }
    while (!ready.empty()) {
        // Candidates are each ready vertex alone, and each ready vertex followed by the missing
        // producers of one consumer and then that consumer. Comparisons are strict, so the first
        // candidate found with the lowest cost is kept.
        std::vector<uint32_t> batch;
        int64_t best = std::numeric_limits<int64_t>::max();
        for (uint32_t v : ready) {
            const int64_t alone = delta(v);
            if (alone < best) {
                batch = {v};
                best = alone;
            }
            for (uint32_t s : graph.consumers(v)) {
                // Vertices are marked as they are tried, so each delta assumes the earlier ones
                // have run. In the fan-in case below, once 0 has run, 1 alone costs 1, but 1 and
                // then 3 cost 1 + (16 - 16 - 1) = 0, so that pair wins.
                std::vector<uint32_t> tried{v};
                marked[v] = true;
                int64_t accumulated = alone;
                bool failed = false;
                if (graph.producers(s).size() >= 2) {
                    for (uint32_t p : graph.producers(s)) {
                        if (marked[p])
                            continue;
                        // A producer that is neither run nor ready would need further vertices
                        // first, so the whole batch is dropped.
                        if (!contains(ready, p)) {
                            failed = true;
                            break;
                        }
                        accumulated += delta(p);
                        tried.push_back(p);
                        marked[p] = true;
                    }
                }
                // This must come before the marks are removed, because the delta of s counts the
                // weights its producers release.
                if (!failed)
                    accumulated += delta(s);
                for (uint32_t t : tried)
                    marked[t] = false;
                if (!failed && accumulated < best) {
                    batch = tried;
                    batch.push_back(s);
                    best = accumulated;
                }
            }
        }
        // A batch that does not raise live memory runs at once, whatever the target is. The target
        // moves along when a vertex of the batch reads it, so it keeps to the front of its path.
        if (best <= 0) {
            for (uint32_t x : batch) {
                schedule(x);
                if (graph.hasEdge(target, x))
                    target = x;
            }
        } else if (marked[target]) {
            // The target has run. A ready consumer of it is run now; otherwise this round only
            // moves the target: to the lowest unrun consumer, else back to a producer, else to a
            // ready vertex. Stepping back ends at a source, so the loop cannot stall.
            std::vector<uint32_t> followers;
            for (uint32_t c : graph.consumers(target))
                if (contains(ready, c) && !contains(followers, c))
                    followers.push_back(c);
            uint32_t lowest = n;
            for (uint32_t c : graph.consumers(target))
                if (!marked[c] && (lowest == n || height[c] < height[lowest]))
                    lowest = c;
            if (!followers.empty()) {
                target = cheapest(followers);
                schedule(target);
            } else if (lowest != n) {
                target = lowest;
            } else if (!graph.producers(target).empty()) {
                target = graph.producers(target).front();
            } else {
                target = cheapest(ready);
            }
        } else {
            // Climb from the target through unrun producers, deepest first, until none is left;
            // the vertex reached has all producers run and is therefore ready. The target itself
            // stays, so later rounds climb from it again until it has run.
            uint32_t v = target;
            for (bool climbed = true; climbed;) {
                climbed = false;
                uint32_t deepest = n;
                for (uint32_t p : graph.producers(v))
                    if (!marked[p] && (deepest == n || depth[p] > depth[deepest]))
                        deepest = p;
                if (deepest != n) {
                    v = deepest;
                    climbed = true;
                }
            }
            schedule(v);
        }
    }
    return order;
}

TEST(NodeScheduler, SmallGraphsGiveTheirExpectedOrder)
{
    struct Case
    {
        const char* name;
        uint32_t n;
        Edges edges;
        std::vector<int64_t> weights;
        std::vector<uint64_t> expected; // the same with and without the local search
    };
    const Case cases[] = {
        {"empty graph", 0, {}, {}, {}},
        {"single vertex", 1, {}, {0}, {0}},
        {"two independent vertices", 2, {}, {0, 0}, {0, 1}},
        {"pair", 2, {{0, 1}}, {4, 0}, {0, 1}},
        // All weights 0: each step takes the first member of the ready set, and erasing
        // 0 moves the last member, 2, into its place.
        {"zero weights follow the ready set", 4, {{0, 3}, {1, 3}, {2, 3}}, {0, 0, 0, 0}, {0, 2, 1, 3}},
        // The cheap source 1 completes vertex 3 (freeing the heavy 0) before 2 runs; a
        // sink move of the local search does not lower the peak and is not kept.
        {"fan-in picks the freeing batch", 5, {{0, 3}, {1, 3}, {2, 4}, {3, 4}}, {16, 1, 1, 16, 0}, {0, 1, 3, 2, 4}},
        // A producer read twice by one consumer is freed once, after that consumer.
        {"double edge", 3, {{0, 1}, {0, 1}, {1, 2}}, {8, 2, 0}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        const NodeDependencyGraph graph(c.n, c.edges);
        for (int improve : {0, 1}) {
            // The order starts with a stale entry, so the run must replace the content and not
            // append to it. The empty graph shows this most directly, as its result must be empty.
            std::vector<uint64_t> order{99};
            EXPECT_TRUE(scheduleNodes(order, graph, c.weights, improve)) << c.name;
            EXPECT_EQ(order, c.expected) << c.name << ", improve " << improve;
        }
    }
}

TEST(NodeScheduler, InitialOrderEqualsThePlainRules)
{
    // Graphs with hubs (a few vertices read by many) and double edges, where the kept batch
    // costs of the scheduler must be searched again at the right moments.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        const uint32_t n = 2 + random() % 150;
        Edges edges;
        std::vector<int64_t> weights(n);
        for (uint32_t v = 0; v < n; ++v) {
            weights[v] = random() % 4 == 0 ? 0 : int64_t(1) << (random() % 10);
            // The bound is drawn anew for each vertex and lies between 1 and 4. Vertex 0 is thus
            // always a source, which keeps the modulus min(v, ...) below from being 0, and
            // vertices from 4 up always have producers.
            if (v < 1 + random() % 4)
                continue;
            const uint32_t inputs = 1 + random() % 4;
            for (uint32_t i = 0; i < inputs; ++i) {
                // About half of the draws pick one of the first three vertices, which makes them
                // the hubs; the others pick one of the last twelve before v.
                const uint32_t producer = random() % 2 ? random() % std::min(v, 3u) : v - 1 - random() % std::min(v, 12u);
                edges.emplace_back(producer, v);
            }
        }
        const NodeDependencyGraph graph(n, edges);
        std::vector<uint64_t> order;
        ASSERT_TRUE(scheduleNodes(order, graph, weights, 0));
        EXPECT_EQ(order, plainInitialOrder(graph, weights)) << "seed " << seed;
    }
}

TEST(NodeScheduler, RandomGraphsGetValidDeterministicOrdersThatTheSearchDoesNotWorsen)
{
    struct Shape
    {
        uint32_t n, seed, maxInputs, span;
    };
    // The first shape has only the three sources and no edges, so its weights are all set to 0.
    // Both peaks are 0 there, and it cannot count as improved.
    const Shape shapes[] = {{3, 1, 1, 2}, {40, 2, 2, 5}, {200, 3, 3, 20}, {500, 4, 3, 60}, {2000, 5, 2, 8}};
    int improvedGraphs = 0;
    for (const Shape& shape : shapes) {
        const RandomDag dag = makeRandomDag(shape.n, shape.seed, shape.maxInputs, shape.span);
        std::vector<uint64_t> initial;
        std::vector<uint64_t> improved;
        std::vector<uint64_t> again;
        ASSERT_TRUE(scheduleNodes(initial, dag.graph, dag.weights, 0));
        ASSERT_TRUE(scheduleNodes(improved, dag.graph, dag.weights, 1));
        ASSERT_TRUE(scheduleNodes(again, dag.graph, dag.weights, 1));
        expectValidOrder(initial, dag.graph);
        expectValidOrder(improved, dag.graph);
        EXPECT_EQ(improved, again) << "seed " << shape.seed;
        const int64_t before = peakOf(initial, dag.graph, dag.weights);
        const int64_t after = peakOf(improved, dag.graph, dag.weights);
        EXPECT_LE(after, before) << "seed " << shape.seed;
        improvedGraphs += after < before ? 1 : 0;
    }
    // The search must actually find better orders on graphs of this kind.
    EXPECT_GT(improvedGraphs, 0);
}

TEST(NodeScheduler, LongChainsAndWideFansNeedNoRecursion)
{
    // A 100,000-deep chain, and a source read by 5,000 consumers that feed one sink in
    // a chain of blends.
    constexpr uint32_t chainLength = 100000;
    constexpr uint32_t fanWidth = 5000;
    Edges chain;
    for (uint32_t v = 1; v < chainLength; ++v)
        chain.emplace_back(v - 1, v);
    Edges fan;
    // Vertex v reads the source, and blend fanWidth + v reads v and the blend before it. For v = 2
    // the edges are 0 to 2, 2 to 5002 and 5001 to 5002. The last blend, 10000, is the only sink.
    for (uint32_t v = 1; v <= fanWidth; ++v) {
        fan.emplace_back(0, v);
        fan.emplace_back(v, fanWidth + v);
        if (v > 1)
            fan.emplace_back(fanWidth + v - 1, fanWidth + v);
    }
    const std::pair<uint32_t, const Edges*> graphs[] = {{chainLength, &chain}, {2 * fanWidth + 1, &fan}};
    for (const auto& [n, edges] : graphs) {
        const NodeDependencyGraph graph(n, *edges);
        std::vector<int64_t> weights(n, 4);
        // In both graphs the last vertex is the one that nobody reads, so it gets weight 0 as in
        // makeRandomDag.
        weights[n - 1] = 0;
        std::vector<uint64_t> order;
        ASSERT_TRUE(scheduleNodes(order, graph, weights, 1));
        expectValidOrder(order, graph);
    }
}

TEST(NodeScheduler, CyclesAreRefusedAndLocated)
{
    struct Case
    {
        const char* name;
        uint32_t n;
        Edges edges;
        // Any vertex on the cycle is accepted as the answer. One that merely hangs off it is not,
        // such as 0 or 3 in the second case.
        std::vector<uint32_t> onCycle;
    };
    const Case cases[] = {
        {"self loop", 2, {{0, 0}, {0, 1}}, {0}},
        {"cycle feeding a sink", 4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}}, {1, 2}},
        {"cycle reaching no sink", 3, {{0, 1}, {1, 2}, {2, 1}}, {1, 2}},
    };
    for (const Case& c : cases) {
        const NodeDependencyGraph graph(c.n, c.edges);
        std::vector<uint64_t> order;
        EXPECT_FALSE(scheduleNodes(order, graph, std::vector<int64_t>(c.n, 1), 1)) << c.name;
        EXPECT_TRUE(order.empty()) << c.name;
        const uint32_t found = findCycleVertex(graph);
        EXPECT_NE(std::find(c.onCycle.begin(), c.onCycle.end(), found), c.onCycle.end()) << c.name;
    }
    // Without a cycle the result is the vertex count, here 3, which is no valid vertex number.
    EXPECT_EQ(findCycleVertex(NodeDependencyGraph(3, {{0, 1}, {0, 2}, {1, 2}})), 3u);
}

} // namespace
} // namespace Zelk::Cooker::Detail
