#include "cooker/passes/NodeScheduler.h"

#include "cooker/CookerLog.h"
#include "core/log/Log.h"

#include <algorithm>
#include <limits>

namespace Zelk::Cooker::Detail {

namespace {

constexpr int maxSweeps = 1000;

// A set of vertices with constant-time insert, erase and membership. Erasing moves the
// last member into the freed place, so member order is not insertion order; the
// tie-breaks of the ordering depend on exactly this member order.
class ReadySet
{
public:
    explicit ReadySet(uint32_t vertexCount) : m_slot(vertexCount, -1) { m_members.reserve(vertexCount); }

    bool contains(uint32_t v) const { return m_slot[v] >= 0; }
    bool empty() const { return m_members.empty(); }
    uint32_t slotOf(uint32_t v) const { return uint32_t(m_slot[v]); }
    const std::vector<uint32_t>& members() const { return m_members; }

    void insert(uint32_t v)
    {
        if (m_slot[v] >= 0)
            return;
        m_slot[v] = int32_t(m_members.size());
        m_members.push_back(v);
    }
    void erase(uint32_t v)
    {
        const int32_t slot = m_slot[v];
        if (slot < 0)
            return;
        const uint32_t last = m_members.back();
        m_members[std::size_t(slot)] = last;
        m_slot[last] = slot;
        m_members.pop_back();
        m_slot[v] = -1;
    }
    void clear()
    {
        for (uint32_t v : m_members)
            m_slot[v] = -1;
        m_members.clear();
    }

private:
    std::vector<int32_t> m_slot;
    std::vector<uint32_t> m_members;
};

class NodeScheduler
{
public:
    NodeScheduler(std::vector<uint64_t>& order, const NodeDependencyGraph& graph, const std::vector<int64_t>& weights)
        : m_order(order), m_graph(graph), m_weights(weights), m_n(graph.vertexCount()), m_height(m_n, 0),
          m_depth(m_n, 0), m_marked(m_n, 0), m_pending(m_n, 0), m_waiting(m_n, 0), m_multiplicity(m_n, 0)
    {
        if (m_order.capacity() < m_n)
            m_order.reserve(m_n);
        for (uint32_t v = 0; v < m_n; ++v) {
            m_pending[v] = uint32_t(m_graph.consumers(v).size());
            m_waiting[v] = uint32_t(m_graph.producers(v).size());
        }
        computeFreeingBounds();
    }

    bool computeLevels();
    void computeFreeingBounds();
    void buildInitialOrder();
    void improveOrder();

private:
    static constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

    // Marks keep m_pending current: the number of out-edges of a vertex whose consumer
    // is not marked, so the "last pending consumer" test is a comparison.
    void mark(uint32_t v)
    {
        m_marked[v] = 1;
        for (uint32_t p : m_graph.producers(v))
            --m_pending[p];
    }
    void unmark(uint32_t v)
    {
        m_marked[v] = 0;
        for (uint32_t p : m_graph.producers(v))
            ++m_pending[p];
    }

    int64_t memoryDelta(uint32_t v);
    uint32_t pickCheapest(const ReadySet& set);
    bool findBatch(const ReadySet& ready, std::vector<uint32_t>& batch);
    int64_t cheapestAction(uint32_t v, const ReadySet& ready, std::vector<uint32_t>& batch);
    void setSlotCost(uint32_t slot, int64_t cost);
    void growSlotTree(uint32_t slot);
    void markStale(uint32_t v);
    void markReadersStale(uint32_t y);
    void schedule(uint32_t v, ReadySet& ready);

    // Local search over the entry list; entries are indexed by vertex, m_n is the header.
    void link(uint32_t e, uint32_t before);
    void unlinkRange(uint32_t first, uint32_t end);
    void updateRange(uint32_t first, uint32_t end);
    uint32_t lastConsumerPosition(uint32_t producer);
    // The entry of the highest live value; on a tie the last or the first one in the order.
    uint32_t findPeak(bool lastOnTie) const;
    void refreshPeaks(uint32_t low, uint32_t high);
    void saveOrder();
    void moveRange(uint32_t begin, uint32_t end, uint32_t before);
    void recordPeak(uint32_t peak, int64_t& best, int& improvements);

    // A chain [start, end) of a sink move and its target: the earliest consumer at or
    // after end.
    struct SinkChain
    {
        uint32_t start = none;
        uint32_t end = none;
        uint32_t target = none;
    };
    // A chain [start, end) of a hoist move and the latest producer before it (source);
    // blocked when the chain reaches back to the second entry.
    struct HoistChain
    {
        uint32_t start = none;
        uint32_t end = none;
        uint32_t source = none;
        bool blocked = false;
    };
    void sinkChain(uint32_t x, SinkChain& chain);
    void addConsumers(uint32_t e, SinkChain& chain) const;
    bool trySink(uint32_t x, SinkChain& chain, uint32_t& peak, int64_t& best, int& improvements);
    bool hoistChain(uint32_t w, HoistChain& chain);
    void addProducers(uint32_t e, HoistChain& chain) const;
    bool tryHoist(uint32_t w, HoistChain& chain, uint32_t& peak, int64_t& best, int& improvements);
    uint32_t first() const { return m_next[m_n]; }

    std::vector<uint64_t>& m_order;
    const NodeDependencyGraph& m_graph;
    const std::vector<int64_t>& m_weights;
    const uint32_t m_n;
    std::vector<uint32_t> m_height;
    std::vector<uint32_t> m_depth;
    std::vector<uint8_t> m_marked;
    std::vector<uint32_t> m_pending;
    std::vector<uint32_t> m_waiting; // in-edges from producers not yet in the order
    std::vector<uint32_t> m_multiplicity;
    // Kept batch-search results of the ready vertices (findBatch).
    std::vector<uint32_t> m_freeingBound;
    std::vector<int64_t> m_actionCost;
    std::vector<uint8_t> m_stale;
    std::vector<uint32_t> m_staleList;
    struct SlotNode
    {
        int64_t cost = std::numeric_limits<int64_t>::max();
        uint32_t slot = 0;
    };
    uint32_t m_slotLeaves = 0;
    std::vector<SlotNode> m_slotTree;

    std::vector<uint32_t> m_next;
    std::vector<uint32_t> m_prev;
    std::vector<uint32_t> m_position;
    std::vector<int64_t> m_live;
    std::vector<uint32_t> m_atPosition;
    struct PeakNode
    {
        int64_t live = std::numeric_limits<int64_t>::min();
        uint32_t first = 0;
        uint32_t last = 0;
    };
    uint32_t m_leaves = 1;
    std::vector<PeakNode> m_peaks;
    std::vector<uint32_t> m_lastConsumerStamp;
    std::vector<uint32_t> m_lastConsumer;
    std::vector<uint32_t> m_seenStamp;
    uint32_t m_stamp = 0;
};

bool NodeScheduler::computeLevels()
{
    struct Item
    {
        uint32_t vertex;
        bool expanded;
    };
    std::vector<Item> stack;
    stack.reserve(std::size_t(m_n) + m_graph.edgeCount());
    for (uint32_t v = 0; v < m_n; ++v) {
        if (m_graph.consumers(v).empty())
            stack.push_back({v, false});
    }
    std::vector<uint8_t> visited(m_n, 0);
    while (!stack.empty()) {
        const Item top = stack.back();
        if (top.expanded) {
            uint32_t deepest = 0;
            for (uint32_t p : m_graph.producers(top.vertex))
                deepest = std::max(deepest, m_depth[p]);
            m_depth[top.vertex] = deepest + 1;
            m_order.push_back(top.vertex);
            stack.pop_back();
        } else if (visited[top.vertex]) {
            // Visited but unfinished: the vertex is on the current path, a back edge.
            if (m_depth[top.vertex] == 0) {
                m_order.clear();
                return false;
            }
            stack.pop_back();
        } else {
            stack.back().expanded = true;
            visited[top.vertex] = 1;
            for (uint32_t p : m_graph.producers(top.vertex))
                stack.push_back({p, false});
        }
    }
    // A vertex that reaches no sink lies on or behind a cycle.
    if (m_order.size() != m_n) {
        m_order.clear();
        return false;
    }
    for (std::size_t i = m_order.size(); i-- > 0;) {
        const auto v = uint32_t(m_order[i]);
        uint32_t highest = 0;
        for (uint32_t c : m_graph.consumers(v))
            highest = std::max(highest, m_height[c]);
        m_height[v] = highest + 1;
    }
    m_order.clear();
    return true;
}

// A memory delta tests "q's pending count equals the edges from q to the costed vertex"
// while a batch try has marked at most 1 + (largest in-degree) vertices: it can only hold
// when the count is at most (2 + largest in-degree) times q's largest edge multiplicity.
void NodeScheduler::computeFreeingBounds()
{
    m_freeingBound.assign(m_n, 0);
    m_actionCost.assign(m_n, std::numeric_limits<int64_t>::max());
    m_stale.assign(m_n, 0);
    uint64_t widest = 0;
    for (uint32_t v = 0; v < m_n; ++v) {
        const auto producers = m_graph.producers(v);
        widest = std::max<uint64_t>(widest, producers.size());
        for (uint32_t p : producers)
            m_freeingBound[p] = std::max(m_freeingBound[p], ++m_multiplicity[p]);
        for (uint32_t p : producers)
            m_multiplicity[p] = 0;
    }
    for (uint32_t v = 0; v < m_n; ++v)
        m_freeingBound[v] = uint32_t(std::min<uint64_t>((2 + widest) * m_freeingBound[v], UINT32_MAX));
}

int64_t NodeScheduler::memoryDelta(uint32_t v)
{
    int64_t delta = m_weights[v];
    const auto producers = m_graph.producers(v);
    for (uint32_t p : producers)
        ++m_multiplicity[p];
    const bool ownEdgesPending = !m_marked[v];
    for (uint32_t p : producers) {
        if (m_multiplicity[p] == 0)
            continue;
        // v is p's last pending consumer when p's only unmarked out-edges lead to v.
        if (m_pending[p] == (ownEdgesPending ? m_multiplicity[p] : 0))
            delta -= m_weights[p];
        m_multiplicity[p] = 0;
    }
    return delta;
}

uint32_t NodeScheduler::pickCheapest(const ReadySet& set)
{
    const auto& members = set.members();
    uint32_t chosen = members.front();
    int64_t chosenDelta = memoryDelta(chosen);
    for (std::size_t i = 1; i < members.size(); ++i) {
        const uint32_t v = members[i];
        const int64_t delta = memoryDelta(v);
        if (delta < chosenDelta || (delta == chosenDelta && m_height[v] > m_height[chosen])) {
            chosen = v;
            chosenDelta = delta;
        }
    }
    return chosen;
}

// The batch search of one ready vertex v: v alone, or v with one of its consumers s and
// the other producers s still needs (all ready). Returns the lowest memory delta, the first
// one on a tie, and leaves its batch in batch.
int64_t NodeScheduler::cheapestAction(uint32_t v, const ReadySet& ready, std::vector<uint32_t>& batch)
{
    int64_t best = std::numeric_limits<int64_t>::max();
    batch.clear();
    const int64_t alone = memoryDelta(v);
    if (alone < best) {
        batch.assign(1, v);
        best = alone;
    }
    for (uint32_t s : m_graph.consumers(v)) {
        const std::size_t markLength = batch.size();
        batch.push_back(v);
        mark(v);
        int64_t accumulated = alone;
        bool failed = false;
        const auto producers = m_graph.producers(s);
        if (producers.size() >= 2) {
            for (uint32_t p : producers) {
                if (m_marked[p])
                    continue;
                if (!ready.contains(p)) {
                    failed = true;
                    break;
                }
                accumulated += memoryDelta(p);
                batch.push_back(p);
                mark(p);
            }
        }
        if (!failed)
            accumulated += memoryDelta(s);
        if (!failed && accumulated < best) {
            batch.erase(batch.begin(), batch.begin() + std::ptrdiff_t(markLength));
            for (uint32_t b : batch)
                unmark(b);
            batch.push_back(s);
            best = accumulated;
        } else {
            for (std::size_t i = markLength; i < batch.size(); ++i)
                unmark(batch[i]);
            batch.resize(markLength);
        }
    }
    return best;
}

// The cheapest action over the ready set: the first member, in member order, whose own
// cheapest action is the lowest. Each member's cost is kept and only searched again when
// a scheduled vertex can have changed it (markStale); a tree over the member slots gives
// the first lowest one.
bool NodeScheduler::findBatch(const ReadySet& ready, std::vector<uint32_t>& batch)
{
    for (uint32_t v : m_staleList) {
        m_stale[v] = 0;
        if (!ready.contains(v))
            continue;
        m_actionCost[v] = cheapestAction(v, ready, batch);
        setSlotCost(ready.slotOf(v), m_actionCost[v]);
    }
    m_staleList.clear();
    // The winner's batch is searched once more: the same state gives the same batch.
    const uint32_t v = ready.members()[m_slotTree[1].slot];
    return cheapestAction(v, ready, batch) <= 0;
}

void NodeScheduler::setSlotCost(uint32_t slot, int64_t cost)
{
    if (slot >= m_slotLeaves)
        growSlotTree(slot);
    uint32_t i = m_slotLeaves + slot;
    m_slotTree[i] = {cost, slot};
    for (i /= 2; i >= 1; i /= 2) {
        const SlotNode& left = m_slotTree[2 * i];
        const SlotNode& right = m_slotTree[2 * i + 1];
        m_slotTree[i] = right.cost < left.cost ? right : left;
    }
}

// The tree covers the slots in use so far (the ready set rarely holds many vertices);
// it doubles when a slot beyond it is used.
void NodeScheduler::growSlotTree(uint32_t slot)
{
    uint32_t leaves = std::max<uint32_t>(m_slotLeaves, 64);
    while (leaves <= slot)
        leaves *= 2;
    std::vector<SlotNode> tree(2 * std::size_t(leaves));
    for (uint32_t i = 0; i < leaves; ++i)
        tree[leaves + i] = i < m_slotLeaves && !m_slotTree.empty() ? m_slotTree[m_slotLeaves + i] : SlotNode{
            std::numeric_limits<int64_t>::max(), i};
    for (uint32_t i = leaves; i-- > 1;)
        tree[i] = tree[2 * i + 1].cost < tree[2 * i].cost ? tree[2 * i + 1] : tree[2 * i];
    m_slotTree = std::move(tree);
    m_slotLeaves = leaves;
}

void NodeScheduler::markStale(uint32_t v)
{
    if (m_stale[v])
        return;
    m_stale[v] = 1;
    m_staleList.push_back(v);
}

// Members whose tries read y as a producer of one of its consumers.
void NodeScheduler::markReadersStale(uint32_t y)
{
    for (uint32_t s : m_graph.consumers(y)) {
        for (uint32_t v : m_graph.producers(s))
            markStale(v);
    }
}

void NodeScheduler::schedule(uint32_t v, ReadySet& ready)
{
    mark(v);
    m_order.push_back(v);
    // The producers of v now wait for one consumer less. Whether a vertex frees producer q
    // depends on q's pending count only once it is small (at most m_freeingBound[q]).
    for (uint32_t q : m_graph.producers(v)) {
        if (m_multiplicity[q] != 0 || m_pending[q] > m_freeingBound[q])
            continue;
        m_multiplicity[q] = 1;
        for (uint32_t w : m_graph.consumers(q)) {
            markStale(w);
            for (uint32_t p : m_graph.producers(w))
                markStale(p);
            markReadersStale(w);
        }
    }
    for (uint32_t q : m_graph.producers(v))
        m_multiplicity[q] = 0;
    markReadersStale(v);
    for (uint32_t c : m_graph.consumers(v)) {
        if (--m_waiting[c] == 0) {
            ready.insert(c);
            m_depth[c] = 1;
            markStale(c);
            markReadersStale(c);
        }
    }
    if (!ready.contains(v))
        return;
    // Erasing moves the last member into v's slot.
    const uint32_t slot = ready.slotOf(v);
    const uint32_t lastSlot = uint32_t(ready.members().size() - 1);
    const uint32_t last = ready.members().back();
    ready.erase(v);
    setSlotCost(lastSlot, std::numeric_limits<int64_t>::max());
    if (last != v)
        setSlotCost(slot, m_actionCost[last]);
}

void NodeScheduler::buildInitialOrder()
{
    ReadySet ready(m_n);
    ReadySet followers(m_n);
    m_slotLeaves = 0;
    growSlotTree(0);
    uint32_t target = 0;
    bool targetSet = false;
    for (uint32_t v = 0; v < m_n; ++v) {
        if (!m_graph.producers(v).empty())
            continue;
        ready.insert(v);
        markStale(v);
        if (!targetSet || m_height[v] > m_height[target]) {
            target = v;
            targetSet = true;
        }
    }
    std::vector<uint32_t> batch;
    while (!ready.empty()) {
        if (findBatch(ready, batch)) {
            for (uint32_t x : batch) {
                schedule(x, ready);
                if (m_graph.hasEdge(target, x))
                    target = x;
            }
        } else if (m_marked[target]) {
            followers.clear();
            for (uint32_t c : m_graph.consumers(target)) {
                if (ready.contains(c))
                    followers.insert(c);
            }
            if (!followers.empty()) {
                target = pickCheapest(followers);
                schedule(target, ready);
                continue;
            }
            uint32_t lowest = none;
            for (uint32_t c : m_graph.consumers(target)) {
                if (!m_marked[c] && (lowest == none || m_height[c] < m_height[lowest]))
                    lowest = c;
            }
            if (lowest != none)
                target = lowest;
            else if (!m_graph.producers(target).empty())
                target = m_graph.producers(target).front();
            else
                target = pickCheapest(ready);
        } else {
            uint32_t v = target;
            for (;;) {
                uint32_t deepest = none;
                for (uint32_t p : m_graph.producers(v)) {
                    if (!m_marked[p] && (deepest == none || m_depth[p] > m_depth[deepest]))
                        deepest = p;
                }
                if (deepest == none)
                    break;
                v = deepest;
            }
            schedule(v, ready);
        }
    }
}

void NodeScheduler::link(uint32_t e, uint32_t before)
{
    const uint32_t after = m_prev[before];
    m_prev[e] = after;
    m_next[e] = before;
    m_next[after] = e;
    m_prev[before] = e;
}

void NodeScheduler::unlinkRange(uint32_t first, uint32_t end)
{
    const uint32_t before = m_prev[first];
    m_next[before] = end;
    m_prev[end] = before;
}

uint32_t NodeScheduler::lastConsumerPosition(uint32_t producer)
{
    if (m_lastConsumerStamp[producer] != m_stamp) {
        uint32_t last = 0;
        for (uint32_t c : m_graph.consumers(producer))
            last = std::max(last, m_position[c]);
        m_lastConsumer[producer] = last;
        m_lastConsumerStamp[producer] = m_stamp;
    }
    return m_lastConsumer[producer];
}

void NodeScheduler::updateRange(uint32_t begin, uint32_t end)
{
    const uint32_t before = m_prev[begin];
    uint32_t position = before == m_n ? 0 : m_position[before] + 1;
    int64_t live = before == m_n ? 0 : m_live[before];
    const uint32_t low = position;
    for (uint32_t e = begin; e != end; e = m_next[e]) {
        m_atPosition[position] = e;
        m_position[e] = position++;
    }
    ++m_stamp; // positions changed: forget the cached last consumers
    for (uint32_t e = begin; e != end; e = m_next[e]) {
        live += m_weights[e];
        for (uint32_t p : m_graph.producers(e)) {
            if (m_seenStamp[p] == e + 1)
                continue;
            m_seenStamp[p] = e + 1;
            if (lastConsumerPosition(p) <= m_position[e])
                live -= m_weights[p];
        }
        for (uint32_t p : m_graph.producers(e))
            m_seenStamp[p] = 0;
        m_live[e] = live;
    }
    if (position > low)
        refreshPeaks(low, position - 1);
}

// The peak tree: a segment tree over positions holding, per interval, the largest live
// value and the first and last position holding it. A move renumbers one contiguous run of
// positions, so only that run's leaves and their ancestors change.
void NodeScheduler::refreshPeaks(uint32_t low, uint32_t high)
{
    for (uint32_t p = low; p <= high; ++p) {
        PeakNode& leaf = m_peaks[m_leaves + p];
        leaf.live = m_live[m_atPosition[p]];
        leaf.first = leaf.last = p;
    }
    for (uint32_t a = (m_leaves + low) / 2, b = (m_leaves + high) / 2; a >= 1; a /= 2, b /= 2) {
        for (uint32_t i = a; i <= b; ++i) {
            const PeakNode& left = m_peaks[2 * i];
            const PeakNode& right = m_peaks[2 * i + 1];
            PeakNode& node = m_peaks[i];
            if (right.live > left.live)
                node = right;
            else if (left.live > right.live)
                node = left;
            else
                node = {left.live, left.first, right.last};
        }
        if (a == 1)
            break;
    }
}

uint32_t NodeScheduler::findPeak(bool lastOnTie) const
{
    const PeakNode& root = m_peaks[1];
    return m_atPosition[lastOnTie ? root.last : root.first];
}

void NodeScheduler::saveOrder()
{
    m_order.resize(m_n);
    std::size_t i = 0;
    for (uint32_t e = first(); e != m_n; e = m_next[e])
        m_order[i++] = e;
}

void NodeScheduler::moveRange(uint32_t begin, uint32_t end, uint32_t before)
{
    unlinkRange(begin, end);
    for (uint32_t e = begin; e != end;) {
        const uint32_t following = m_next[e];
        link(e, before);
        e = following;
    }
}

void NodeScheduler::recordPeak(uint32_t peak, int64_t& best, int& improvements)
{
    if (m_live[peak] < best) {
        ++improvements;
        saveOrder();
        best = m_live[peak];
    }
}

// The chain of a sink move from x is x and the entries after it while each is a consumer
// of the one before. Walking x backwards without a move in between, x joins the chain of
// its successor when it feeds it, so the chain and its target grow by x alone.
void NodeScheduler::sinkChain(uint32_t x, SinkChain& chain)
{
    const bool extends = chain.start != none && chain.start == m_next[x] && m_graph.hasEdge(x, chain.start);
    if (!extends) {
        chain.end = m_next[x];
        while (chain.end != m_n && m_graph.hasEdge(m_prev[chain.end], chain.end))
            chain.end = m_next[chain.end];
        chain.target = none;
        if (chain.end != m_n) {
            for (uint32_t e = m_next[x]; e != chain.end; e = m_next[e])
                addConsumers(e, chain);
        }
    }
    chain.start = x;
    if (chain.end != m_n)
        addConsumers(x, chain);
}

void NodeScheduler::addConsumers(uint32_t e, SinkChain& chain) const
{
    const uint32_t floor = m_position[chain.end];
    for (uint32_t c : m_graph.consumers(e)) {
        if (m_position[c] >= floor && (chain.target == none || m_position[c] < m_position[chain.target]))
            chain.target = c;
    }
}

bool NodeScheduler::trySink(uint32_t x, SinkChain& chain, uint32_t& peak, int64_t& best, int& improvements)
{
    if (m_next[x] == m_n) {
        chain.start = x;
        chain.end = m_n;
        return false;
    }
    sinkChain(x, chain);
    const uint32_t y = chain.end;
    const uint32_t z = chain.target;
    if (y == m_n || z == none || m_position[z] <= m_position[y] || m_position[peak] >= m_position[z])
        return false;
    moveRange(x, y, z);
    updateRange(y, z);
    peak = findPeak(true);
    recordPeak(peak, best, improvements);
    return true;
}

// The chain of a hoist move before w runs back from w's predecessor while each entry is a
// consumer of the one before it. Walking w forwards without a move in between, the chain
// of w's successor is w's chain plus w when w's predecessor feeds w.
bool NodeScheduler::hoistChain(uint32_t w, HoistChain& chain)
{
    const uint32_t head = first();
    const uint32_t last = m_prev[w];
    if (chain.end != none && chain.end == last && m_graph.hasEdge(m_prev[last], last)) {
        chain.end = w;
        if (!chain.blocked)
            addProducers(last, chain);
        return !chain.blocked;
    }
    chain.end = none;
    if (w == head || last == head || m_prev[last] == head)
        return false;
    chain.end = w;
    chain.start = last;
    chain.blocked = false;
    chain.source = none;
    for (uint32_t c = m_prev[last]; m_graph.hasEdge(c, chain.start);) {
        chain.start = c;
        c = m_prev[c];
        if (c == head) {
            chain.blocked = true;
            return false;
        }
    }
    for (uint32_t e = chain.start; e != w; e = m_next[e])
        addProducers(e, chain);
    return true;
}

void NodeScheduler::addProducers(uint32_t e, HoistChain& chain) const
{
    const uint32_t ceiling = m_position[chain.start];
    for (uint32_t p : m_graph.producers(e)) {
        if (m_position[p] < ceiling && (chain.source == none || m_position[p] > m_position[chain.source]))
            chain.source = p;
    }
}

bool NodeScheduler::tryHoist(uint32_t w, HoistChain& chain, uint32_t& peak, int64_t& best, int& improvements)
{
    if (!hoistChain(w, chain))
        return false;
    const uint32_t s = chain.start;
    const uint32_t z = chain.source;
    const uint32_t m = z == none ? 0 : m_position[z];
    if (m == 0 || m + 1 >= m_position[s] || m_position[peak] < m_position[m_next[z]])
        return false;
    moveRange(s, w, m_next[z]);
    updateRange(s, w);
    peak = findPeak(false);
    recordPeak(peak, best, improvements);
    return true;
}

void NodeScheduler::improveOrder()
{
    if (m_order.size() < 3)
        return;
    m_next.assign(std::size_t(m_n) + 1, m_n);
    m_prev.assign(std::size_t(m_n) + 1, m_n);
    m_position.assign(m_n, 0);
    m_live.assign(m_n, 0);
    m_atPosition.assign(m_n, 0);
    m_leaves = 1;
    while (m_leaves < m_n)
        m_leaves *= 2;
    m_peaks.assign(2 * std::size_t(m_leaves), PeakNode{});
    m_lastConsumerStamp.assign(m_n, 0);
    m_lastConsumer.assign(m_n, 0);
    m_seenStamp.assign(m_n, 0);
    for (uint64_t v : m_order)
        link(uint32_t(v), m_n);
    updateRange(first(), m_n);
    uint32_t peak = findPeak(true);
    int64_t best = m_live[peak];

    for (int sweep = 0;; ++sweep) {
        if (sweep == maxSweeps) {
            cookerLog.warning(QStringLiteral("max iterations reached"));
            return;
        }
        int improvements = 0;
        if (peak != first()) {
            SinkChain chain;
            for (uint32_t x = peak;;) {
                const uint32_t before = m_prev[x];
                if (trySink(x, chain, peak, best, improvements))
                    chain = SinkChain{};
                if (before == first())
                    break;
                x = before;
            }
        }
        peak = findPeak(false);
        HoistChain chain;
        for (uint32_t w = peak;;) {
            const uint32_t after = m_next[w];
            if (tryHoist(w, chain, peak, best, improvements))
                chain = HoistChain{};
            if (after == m_n)
                break;
            w = after;
        }
        if (improvements < 2)
            return;
    }
}

} // namespace

uint32_t findCycleVertex(const NodeDependencyGraph& graph)
{
    const uint32_t n = graph.vertexCount();
    enum Colour : uint8_t { unseen, open, done };
    std::vector<uint8_t> colour(n, unseen);
    // (vertex, index of the next consumer to follow)
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    for (uint32_t start = 0; start < n; ++start) {
        if (colour[start] != unseen)
            continue;
        colour[start] = open;
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            auto& [v, next] = stack.back();
            const auto consumers = graph.consumers(v);
            if (next == consumers.size()) {
                colour[v] = done;
                stack.pop_back();
                continue;
            }
            const uint32_t c = consumers[next++];
            if (colour[c] == open)
                return c;
            if (colour[c] == unseen) {
                colour[c] = open;
                stack.emplace_back(c, 0);
            }
        }
    }
    return n;
}

bool scheduleNodes(std::vector<uint64_t>& order, const NodeDependencyGraph& graph, const std::vector<int64_t>& weights,
                   int improve)
{
    order.clear();
    NodeScheduler scheduler(order, graph, weights);
    if (!scheduler.computeLevels())
        return false;
    scheduler.buildInitialOrder();
    if (improve == 1)
        scheduler.improveOrder();
    return true;
}

} // namespace Zelk::Cooker::Detail
