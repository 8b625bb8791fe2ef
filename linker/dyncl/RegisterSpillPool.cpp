#include "linker/dyncl/RegisterSpillPool.h"

#include <algorithm>
#include <stdexcept>

namespace Dyx::Linker::Detail::DynCl {

void RegisterSpillPool::clear()
{
    m_pool.clear();
    m_pins.clear();
    m_moves.clear();
}

void RegisterSpillPool::growPool(std::size_t size)
{
    if (m_pool.size() < size) {
        m_pool.resize(size, freeEntry);
        m_pins.resize(size, 0);
    }
    m_highWater = std::max<uint32_t>(m_highWater, static_cast<uint32_t>(m_pool.size()));
}

uint32_t RegisterSpillPool::takeSpillSlot()
{
    growPool(m_registerCount);
    for (std::size_t e = m_registerCount; e < m_pool.size(); ++e) {
        if (m_pool[e] == freeEntry && m_pins[e] == 0)
            return static_cast<uint32_t>(e);
    }
    growPool(m_pool.size() + 1);
    return static_cast<uint32_t>(m_pool.size() - 1);
}

void RegisterSpillPool::trimPool()
{
    while (!m_pool.empty() && m_pool.back() == freeEntry && m_pins.back() == 0) {
        m_pool.pop_back();
        m_pins.pop_back();
    }
}

void RegisterSpillPool::release(uint32_t entry)
{
    if (entry >= m_pool.size() || m_pins[entry] != 0)
        return;
    m_pool[entry] = freeEntry;
    trimPool();
}

void RegisterSpillPool::spillValue(uint32_t before, uint32_t value)
{
    Operation& v = m_ops[value];
    const uint32_t from = v.location;
    if (v.flags & RecordFlag::Uniform) {
        v.location = noOperation;
    } else if (m_home[value] != noOperation) {
        v.location = m_home[value];
    } else {
        const uint32_t slot = takeSpillSlot();
        m_pool[slot] = value;
        v.location = slot;
        m_moves.push_back({before, value, from, slot});
    }
    if (isRegister(from))
        release(from);
}

void RegisterSpillPool::openLoop(uint32_t index)
{
    // Uniform values are loaded again inside the body; every other value goes to memory.
    for (uint32_t e = 0; e < m_registerCount && e < m_pool.size(); ++e) {
        if (m_pool[e] != freeEntry)
            spillValue(index, m_pool[e]);
    }
    std::vector<LoopHold> holds;
    for (std::size_t e = m_registerCount; e < m_pool.size(); ++e) {
        const uint32_t value = m_pool[e];
        if (value == freeEntry || m_ops[value].location != e)
            continue;
        ++m_pins[e];
        holds.push_back({value, static_cast<uint32_t>(e), m_home[value]});
        m_home[value] = static_cast<uint32_t>(e);
    }
    m_loops.push_back(std::move(holds));
}

void RegisterSpillPool::closeLoop(uint32_t index)
{
    if (m_loops.empty())
        throw std::logic_error("loop end without an open loop");
    const std::vector<LoopHold> holds = std::move(m_loops.back());
    m_loops.pop_back();
    // An exit may leave the body anywhere: after the loop, what the loop kept is found in
    // its slot and uniform values are loaded again.
    for (uint32_t e = 0; e < m_registerCount && e < m_pool.size(); ++e) {
        const uint32_t value = m_pool[e];
        if (value == freeEntry)
            continue;
        const bool held = std::any_of(holds.begin(), holds.end(), [value](const LoopHold& h) { return h.value == value; });
        if ((m_ops[value].flags & RecordFlag::Uniform) || held) {
            m_ops[value].location = noOperation;
            release(e);
        }
    }
    for (const LoopHold& hold : holds) {
        --m_pins[hold.slot];
        m_home[hold.value] = hold.outerHome;
        Operation& v = m_ops[hold.value];
        if (v.lastUse != noOperation && v.lastUse > index) {
            v.location = hold.slot;
            m_pool[hold.slot] = hold.value;
        } else {
            if (v.location == hold.slot)
                v.location = noOperation;
            if (m_pool[hold.slot] == hold.value)
                release(hold.slot);
        }
    }
    trimPool();
}

} // namespace Dyx::Linker::Detail::DynCl
