#include "linker/dyncl/neon/NeonRegisterAllocator.h"

#include "linker/dyncl/neon/NeonOperationFlags.h"
#include "linker/dyncl/AllocationStep.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr uint32_t neonFreeEntry = noOperation;

struct NeonLoopHold {
    uint32_t value;
    uint32_t slot;
    uint32_t outerHome;
};

class NeonAllocator
{
public:
    NeonAllocator(std::vector<Operation>& ops, std::vector<uint32_t>& pool, std::vector<MoveRecord>& moves)
        : m_ops(ops), m_pool(pool), m_moves(moves), m_home(ops.size(), noOperation)
    {
    }

    uint32_t run();

private:
    static bool isRegister(uint32_t entry) { return entry < neonRegisterCount; }
    bool inRegister(uint32_t value) const { return isRegister(m_ops[value].location); }

    void growPool(std::size_t size);
    uint32_t freeRegister(const std::array<uint32_t, 3>& skip);
    uint32_t victimRegister(const std::array<uint32_t, 3>& skip) const;
    uint32_t obtainRegister(uint32_t index, const std::array<uint32_t, 3>& skip);
    uint32_t takeSpillSlot();
    void release(uint32_t entry);
    void spillValue(uint32_t before, uint32_t value);
    void openLoop(uint32_t index);
    void closeLoop(uint32_t index);
    void allocateOperation(uint32_t index, uint32_t flags);

    std::vector<Operation>& m_ops;
    std::vector<uint32_t>& m_pool;
    std::vector<MoveRecord>& m_moves;
    uint32_t m_highWater = 0;
    std::vector<uint32_t> m_pins;  // per pool entry: open loops that keep it
    std::vector<uint32_t> m_home;  // per value: the slot an open loop keeps it in
    std::vector<std::vector<NeonLoopHold>> m_loops;
};

void NeonAllocator::growPool(std::size_t size)
{
    if (m_pool.size() < size) {
        m_pool.resize(size, neonFreeEntry);
        m_pins.resize(size, 0);
    }
    m_highWater = std::max<uint32_t>(m_highWater, static_cast<uint32_t>(m_pool.size()));
}

// The lowest free register not named in skip, the pool growing while it is below 32
// entries; noOperation when every register is taken.
uint32_t NeonAllocator::freeRegister(const std::array<uint32_t, 3>& skip)
{
    const auto skipped = [&skip](uint32_t e) { return std::find(skip.begin(), skip.end(), e) != skip.end(); };
    for (uint32_t e = 0; e < neonRegisterCount; ++e) {
        if (e == m_pool.size())
            growPool(e + 1);
        if (m_pool[e] == neonFreeEntry && !skipped(e))
            return e;
    }
    return noOperation;
}

// The register whose value is read again farthest ahead (a value without further use
// counts as farthest), the lowest register on ties; never one named in skip.
uint32_t NeonAllocator::victimRegister(const std::array<uint32_t, 3>& skip) const
{
    uint32_t victim = noOperation;
    for (uint32_t e = 0; e < neonRegisterCount && e < m_pool.size(); ++e) {
        const uint32_t value = m_pool[e];
        if (value == neonFreeEntry || std::find(skip.begin(), skip.end(), e) != skip.end())
            continue;
        if (victim == noOperation || m_ops[value].useCursor > m_ops[m_pool[victim]].useCursor)
            victim = e;
    }
    if (victim == noOperation)
        throw std::logic_error("NEON register allocation found no register to spill");
    return victim;
}

uint32_t NeonAllocator::obtainRegister(uint32_t index, const std::array<uint32_t, 3>& skip)
{
    const uint32_t free = freeRegister(skip);
    if (free != noOperation)
        return free;
    const uint32_t victim = victimRegister(skip);
    spillValue(index, m_pool[victim]);
    growPool(victim + 1); // freeing the last entry shortens the pool
    return victim;
}

uint32_t NeonAllocator::takeSpillSlot()
{
    growPool(neonRegisterCount);
    for (std::size_t e = neonRegisterCount; e < m_pool.size(); ++e) {
        if (m_pool[e] == neonFreeEntry && m_pins[e] == 0)
            return static_cast<uint32_t>(e);
    }
    growPool(m_pool.size() + 1);
    return static_cast<uint32_t>(m_pool.size() - 1);
}

void NeonAllocator::release(uint32_t entry)
{
    if (entry >= m_pool.size() || m_pins[entry] != 0)
        return;
    m_pool[entry] = neonFreeEntry;
    while (!m_pool.empty() && m_pool.back() == neonFreeEntry && m_pins.back() == 0) {
        m_pool.pop_back();
        m_pins.pop_back();
    }
}

// Moves a value out of its register: a uniform value is loaded again when next read; a
// value an open loop keeps already sits in its slot; anything else is stored to a free
// spill slot. The register is freed.
void NeonAllocator::spillValue(uint32_t before, uint32_t value)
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

void NeonAllocator::openLoop(uint32_t index)
{
    for (uint32_t e = 0; e < neonRegisterCount && e < m_pool.size(); ++e) {
        if (m_pool[e] != neonFreeEntry)
            spillValue(index, m_pool[e]);
    }
    std::vector<NeonLoopHold> holds;
    for (std::size_t e = neonRegisterCount; e < m_pool.size(); ++e) {
        const uint32_t value = m_pool[e];
        if (value == neonFreeEntry || m_ops[value].location != e)
            continue;
        ++m_pins[e];
        holds.push_back({value, static_cast<uint32_t>(e), m_home[value]});
        m_home[value] = static_cast<uint32_t>(e);
    }
    m_loops.push_back(std::move(holds));
}

void NeonAllocator::closeLoop(uint32_t index)
{
    if (m_loops.empty())
        throw std::logic_error("loop end without an open loop");
    const std::vector<NeonLoopHold> holds = std::move(m_loops.back());
    m_loops.pop_back();
    // An exit may leave the body anywhere: after the loop, what the loop kept is found in
    // its slot and uniform values are loaded again.
    for (uint32_t e = 0; e < neonRegisterCount && e < m_pool.size(); ++e) {
        const uint32_t value = m_pool[e];
        if (value == neonFreeEntry)
            continue;
        const bool held = std::any_of(holds.begin(), holds.end(), [value](const NeonLoopHold& h) { return h.value == value; });
        if ((m_ops[value].flags & RecordFlag::Uniform) || held) {
            m_ops[value].location = noOperation;
            release(e);
        }
    }
    for (const NeonLoopHold& hold : holds) {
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
    while (!m_pool.empty() && m_pool.back() == neonFreeEntry && m_pins.back() == 0) {
        m_pool.pop_back();
        m_pins.pop_back();
    }
}

void NeonAllocator::allocateOperation(uint32_t index, uint32_t flags)
{
    Operation& r = m_ops[index];
    const OpCode code = r.code();
    bool reads[3];
    for (uint32_t k = 0; k < 3; ++k)
        reads[k] = (flags & (OpFlag::ReadsOperand0 << k)) && r.operand[k] != noOperation;
    const auto dies = [&r](uint32_t k) { return r.nextUse[k] == noOperation; };
    const auto repeats = [&r, &reads](uint32_t k) {
        for (uint32_t j = 0; j < k; ++j) {
            if (reads[j] && r.operand[j] == r.operand[k])
                return true;
        }
        return false;
    };

    // Operands not in a register are reloaded (or loaded again), never over another operand.
    std::array<uint32_t, 3> operandRegisters{noOperation, noOperation, noOperation};
    for (uint32_t k = 0; k < 3; ++k) {
        if (reads[k] && inRegister(r.operand[k]))
            operandRegisters[k] = m_ops[r.operand[k]].location;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        if (!reads[k] || inRegister(r.operand[k]))
            continue;
        const uint32_t value = r.operand[k];
        Operation& v = m_ops[value];
        const uint32_t reg = obtainRegister(index, operandRegisters);
        const uint32_t from = v.location;
        m_moves.push_back({index, value, from, reg});
        v.location = reg;
        m_pool[reg] = value;
        operandRegisters[k] = reg;
        if (from != noOperation && !isRegister(from) && m_pool[from] == value)
            release(from);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        if (reads[k])
            r.sourceRegister[k] = m_ops[r.operand[k]].location;
    }

    // Shl broadcasts its count over operand 1's register: a count read again later leaves it first.
    if (code == OpCode::Shl && reads[1] && !dies(1))
        spillValue(index, r.operand[1]);

    const bool defines = (flags & OpFlag::DefinesValue) != 0;
    const bool keepsSource = code == OpCode::Shuffle && neonShuffleOverwritesSource(r.immediate);
    uint32_t result = noOperation;
    if (defines && !keepsSource) {
        if (reads[0] && dies(0)) {
            result = r.sourceRegister[0];
        } else if (code != OpCode::Select && code != OpCode::MoveLane0) {
            for (uint32_t k = 1; k < 3 && result == noOperation; ++k) {
                if (reads[k] && dies(k))
                    result = r.sourceRegister[k];
            }
        }
    }
    for (uint32_t k = 0; k < 3; ++k) {
        if (!reads[k] || !dies(k) || repeats(k))
            continue;
        Operation& v = m_ops[r.operand[k]];
        const uint32_t at = v.location;
        v.location = noOperation;
        if (at != noOperation && at != result && m_pool[at] == r.operand[k])
            release(at);
    }
    if (defines && result == noOperation) {
        // Registers the instruction's words read after writing the result.
        std::array<uint32_t, 3> skip{noOperation, noOperation, noOperation};
        if (code == OpCode::Select) {
            skip = {r.sourceRegister[1], r.sourceRegister[2], noOperation};
        } else if (keepsSource) {
            skip = {r.sourceRegister[0], noOperation, noOperation};
        } else if (code == OpCode::MoveLane0 && r.sourceRegister[1] != r.sourceRegister[0]) {
            skip = {r.sourceRegister[1], noOperation, noOperation};
        }
        result = freeRegister(skip);
        if (result == noOperation) {
            const uint32_t victim = victimRegister(r.sourceRegister);
            spillValue(index, m_pool[victim]);
            growPool(victim + 1);
            result = victim;
        }
    }
    if (defines) {
        r.destRegister = result;
        r.location = result;
        m_pool[result] = index;
        if (r.lastUse == noOperation) {
            // Nobody reads it: the instruction still writes the register, which is free after.
            r.location = noOperation;
            release(result);
        }
    }
}

uint32_t NeonAllocator::run()
{
    m_pool.clear();
    m_pins.clear();
    m_moves.clear();
    for (uint32_t i = 0; i < m_ops.size(); ++i) {
        Operation& r = m_ops[i];
        const uint32_t flags = neonOperationFlags(r.code());
        if (!beginAllocationStep(m_ops, i, flags, "NEON"))
            continue;
        if (r.code() == OpCode::LoopBegin)
            openLoop(i);
        else if (r.code() == OpCode::LoopEnd)
            closeLoop(i);
        else
            allocateOperation(i, flags);
    }
    if (!m_loops.empty())
        throw std::logic_error("NEON register allocation: a loop is not closed");
    return m_highWater;
}

} // namespace

bool neonShuffleOverwritesSource(uint32_t swizzle)
{
    switch (swizzle & 0xFF) {
    case 0x00:
    case 0x28:
    case 0x39:
    case 0x50:
    case 0x55:
    case 0xC6:
    case 0xF5:
    case 0xFA:
        return false;
    default:
        return true;
    }
}

uint32_t allocateNeonRegisters(std::vector<Operation>& ops, std::vector<uint32_t>& registerPool,
                               std::vector<MoveRecord>& moves)
{
    return NeonAllocator(ops, registerPool, moves).run();
}

} // namespace Dyx::Linker::Detail::DynCl
