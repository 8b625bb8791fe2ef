#include "linker/dyncl/neon/NeonRegisterAllocator.h"

#include "linker/dyncl/neon/NeonOperationFlags.h"
#include "linker/dyncl/AllocationStep.h"
#include "linker/dyncl/RegisterSpillPool.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

namespace {

class NeonAllocator : private RegisterSpillPool
{
public:
    NeonAllocator(std::vector<Operation>& ops, std::vector<uint32_t>& pool, std::vector<MoveRecord>& moves)
        : RegisterSpillPool(ops, pool, moves, neonRegisterCount)
    {
    }

    uint32_t run();

private:
    uint32_t freeRegister(const std::array<uint32_t, 3>& skip);
    uint32_t victimRegister(const std::array<uint32_t, 3>& skip) const;
    uint32_t obtainRegister(uint32_t index, const std::array<uint32_t, 3>& skip);
    void allocateOperation(uint32_t index, uint32_t flags);
};

// The lowest free register not named in skip, the pool growing while it is below 32
// entries; noOperation when every register is taken.
uint32_t NeonAllocator::freeRegister(const std::array<uint32_t, 3>& skip)
{
    const auto skipped = [&skip](uint32_t e) { return std::find(skip.begin(), skip.end(), e) != skip.end(); };
    for (uint32_t e = 0; e < neonRegisterCount; ++e) {
        if (e == m_pool.size())
            growPool(e + 1);
        if (m_pool[e] == freeEntry && !skipped(e))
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
        if (value == freeEntry || std::find(skip.begin(), skip.end(), e) != skip.end())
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
    clear();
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
    if (loopsOpen())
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
