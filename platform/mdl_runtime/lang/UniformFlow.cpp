/*
 * Computes how varying each variable of a function body is by building a graph whose nodes are
 * variables and the conditions, breaks and continues of loops. Reads collect in m_reads and the
 * conditions in force in m_control. Stores, loop conditions and jumps turn both into edges and
 * raise their own node. settle then carries raised values along the edges, and the next pass
 * starts from those values. Nodes, edges and values outlive startPass, while the read list and the
 * two stacks are rebuilt, so each enter call needs its matching leave.
 */
#include "platform/mdl_runtime/lang/UniformFlow.h"

#include <algorithm>

namespace mdlrt::lang {

void UniformFlow::startPass()
{
    m_reads.clear();
    m_control.clear();
    m_open.clear();
    m_declaredAt.clear();
    m_returned = Uniformity::Uniform;
    m_changed = false;
}

void UniformFlow::settle()
{
    // Raises made here leave m_changed alone, so they do not by themselves ask for another pass.
    std::vector<std::size_t> work;
    for (std::size_t n = 0; n < m_values.size(); ++n)
        if (m_values[n] != Uniformity::Uniform)
            work.push_back(n);
    // A node rises at most twice, so each reader is visited at most twice per source.
    while (!work.empty()) {
        const std::size_t n = work.back();
        work.pop_back();
        for (std::size_t reader : m_readers[n]) {
            const Uniformity joined = join(m_values[reader], m_values[n]);
            if (joined != m_values[reader]) {
                m_values[reader] = joined;
                work.push_back(reader);
            }
        }
    }
}

void UniformFlow::forget(std::size_t from, std::size_t to)
{
    // Erasing shifts the later reads down, so a mark taken after `from` no longer points at the
    // same read.
    if (from < to && to <= m_reads.size())
        m_reads.erase(m_reads.begin() + static_cast<std::ptrdiff_t>(from), m_reads.begin() + static_cast<std::ptrdiff_t>(to));
}

std::size_t UniformFlow::slotNode(int slot)
{
    // The node number is the index into both m_values and m_readers, so the two must grow
    // together.
    const auto [it, added] = m_slots.emplace(slot, m_values.size());
    if (added) {
        m_values.push_back(Uniformity::Uniform);
        m_readers.emplace_back();
    }
    return it->second;
}

std::size_t UniformFlow::loopNode(std::map<const ast::Stmt*, std::size_t>& nodes, const ast::Stmt* loop)
{
    const auto [it, added] = nodes.emplace(loop, m_values.size());
    if (added) {
        m_values.push_back(Uniformity::Uniform);
        m_readers.emplace_back();
    }
    return it->second;
}

void UniformFlow::raise(std::size_t node, Uniformity value)
{
    const Uniformity joined = join(m_values[node], value);
    m_changed = m_changed || joined != m_values[node];
    m_values[node] = joined;
}

void UniformFlow::addReader(std::size_t source, std::size_t reader)
{
    // An edge is keyed with its source in the upper 32 bits and its reader in the lower, which
    // needs node numbers below 2^32. Repeated passes therefore add no duplicate readers.
    if (source != reader && m_edges.insert(static_cast<std::uint64_t>(source) << 32 | reader).second)
        m_readers[source].push_back(reader);
}

void UniformFlow::readBy(std::size_t node, std::size_t reads, std::size_t depth, bool counting)
{
    for (std::size_t i = reads; i < m_reads.size(); ++i)
        addReader(m_reads[i], node);
    for (std::size_t i = depth; i < m_control.size(); ++i)
        if (!counting || !m_control[i].exits)
            for (std::size_t source : m_control[i].sources)
                addReader(source, node);
}

void UniformFlow::declare(int slot)
{
    m_declaredAt[slot] = m_control.size();
    slotNode(slot);
}

Uniformity UniformFlow::read(int slot)
{
    const std::size_t node = slotNode(slot);
    m_reads.push_back(node);
    Uniformity value = m_values[node];
    // Inside the loop the points still running agree on a counted variable. Once the loop is
    // closed they may have left at different iterations, so the read also depends on its breaks.
    if (const auto counted = m_countedIn.find(node); counted != m_countedIn.end())
        for (const ast::Stmt* loop : counted->second)
            if (std::none_of(m_open.begin(), m_open.end(), [loop](const auto& open) { return open.first == loop; })) {
                const std::size_t exits = loopNode(m_loopExits, loop);
                m_reads.push_back(exits);
                value = join(value, m_values[exits]);
            }
    return value;
}

Uniformity UniformFlow::controlSince(std::size_t depth, bool counting) const
{
    Uniformity u = Uniformity::Uniform;
    for (std::size_t i = depth; i < m_control.size(); ++i)
        if (!counting || !m_control[i].exits)
            u = join(u, m_control[i].value);
    return u;
}

Uniformity UniformFlow::store(int slot, Uniformity value, std::size_t reads, bool counting)
{
    const auto declared = m_declaredAt.find(slot);
    // Conditions below this depth already held at the declaration and do not count. With a
    // declaration at depth 1 and three conditions now in force, entries 1 and 2 govern the store.
    // A slot never declared in this pass, such as a parameter, counts from 0.
    const std::size_t depth = declared == m_declaredAt.end() ? 0 : declared->second;
    const Uniformity stored = join(value, controlSince(depth, counting));
    const std::size_t node = slotNode(slot);
    readBy(node, reads, depth, counting);
    raise(node, stored);
    if (counting)
        for (const auto& [loop, at] : m_open) {
            std::vector<const ast::Stmt*>& loops = m_countedIn[node];
            // `at >= depth` holds for loops opened after the variable's declaration; a variable
            // declared in the body starts at least three entries deeper than `at`.
            if (loop && at >= depth && std::find(loops.begin(), loops.end(), loop) == loops.end())
                loops.push_back(loop);
        }
    return stored;
}

void UniformFlow::enterCondition(Uniformity condition, std::size_t reads)
{
    // The clamp keeps the iterator in range when forget has shrunk the list below the mark.
    const auto from = m_reads.begin() + static_cast<std::ptrdiff_t>(std::min(reads, m_reads.size()));
    m_control.push_back({condition, std::vector<std::size_t>(from, m_reads.end())});
}

void UniformFlow::leaveCondition()
{
    m_control.pop_back();
}

void UniformFlow::enterLoop(const ast::Stmt* loop)
{
    const std::size_t condition = loopNode(m_loopConditions, loop);
    const std::size_t breaks = loopNode(m_loopExits, loop);
    const std::size_t continues = loopNode(m_loopContinues, loop);
    // The depth is taken before the three pushes, whose order is fixed: condition at +0, breaks at
    // +1, continues at +2. loopCondition, leaveUnder and continueLoop index by it.
    m_open.emplace_back(loop, m_control.size());
    m_control.push_back({m_values[condition], {condition}});
    m_control.push_back({m_values[breaks], {breaks}, true});
    // A counting store before the loop's first continue in the body is made by every point.
    m_control.push_back({m_values[continues], {continues}, true});
}

void UniformFlow::loopCondition(Uniformity condition, std::size_t reads)
{
    const std::size_t node = loopNode(m_loopConditions, m_open.back().first);
    for (std::size_t i = reads; i < m_reads.size(); ++i)
        addReader(m_reads[i], node);
    raise(node, condition);
    Control& entry = m_control[m_open.back().second];
    // Updating the open entry lets stores later in this pass see the condition without waiting for
    // settle.
    entry.value = join(entry.value, condition);
}

void UniformFlow::leaveLoop()
{
    m_control.resize(m_open.back().second);
    m_open.pop_back();
}

void UniformFlow::enterSwitch(Uniformity condition, std::size_t reads)
{
    // The null entry makes breakOut stop here, while continueLoop looks past it to the enclosing
    // loop.
    m_open.emplace_back(nullptr, m_control.size());
    enterCondition(condition, reads);
}

void UniformFlow::leaveSwitch()
{
    leaveLoop();
}

std::size_t UniformFlow::leaveUnder(const std::pair<const ast::Stmt*, std::size_t>& loop, std::map<const ast::Stmt*, std::size_t>& jumps)
{
    // The conditions inside the loop, after its three entries.
    const std::size_t node = loopNode(jumps, loop.first);
    // Passing the current end of the reads adds no data reads, so the jump depends on its
    // conditions alone.
    readBy(node, m_reads.size(), loop.second + 3);
    raise(node, controlSince(loop.second + 3));
    return node;
}

void UniformFlow::breakOut()
{
    if (!m_open.empty() && m_open.back().first)
        leaveUnder(m_open.back(), m_loopExits);
}

void UniformFlow::continueLoop()
{
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
        if (it->first) {
            const std::size_t node = leaveUnder(*it, m_loopContinues);
            // From here on the body's stores are skipped by the points that continued.
            Control& entry = m_control[it->second + 2];
            entry.value = join(entry.value, m_values[node]);
            // With the flag cleared, counting stores later in the body are governed by this entry
            // too.
            entry.exits = false;
            return;
        }
}

void UniformFlow::returnValue(Uniformity value)
{
    m_returned = join(m_returned, value);
}

} // namespace mdlrt::lang
