#include "linker/dyncl/sse/SseRegisterAllocator.h"

#include "linker/dyncl/sse/SseMemoryOperands.h"
#include "linker/dyncl/AllocationStep.h"
#include "linker/dyncl/RegisterSpillPool.h"
#include "linker/dyncl/sse/SseOperationFlags.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

namespace {

class SseAllocator : private RegisterSpillPool
{
public:
    SseAllocator(std::vector<Operation>& ops, std::vector<ConstantEntry>& constants,
                 std::vector<uint32_t>& pool, std::vector<MoveRecord>& moves, uint32_t registerCount)
        : RegisterSpillPool(ops, pool, moves, registerCount), m_constants(constants)
    {
    }

    uint32_t run();

private:
    uint32_t freeRegisterCount() const;
    uint32_t takeFreeRegister();

    bool memoryUsable(uint32_t value, uint32_t flags) const;
    void allocateOperation(uint32_t index, uint32_t flags);
    uint32_t obtainRegister(uint32_t index, const uint32_t* keep, uint32_t keepCount);

    std::vector<ConstantEntry>& m_constants;
};

uint32_t SseAllocator::freeRegisterCount() const
{
    const std::size_t used = std::min<std::size_t>(m_pool.size(), m_registerCount);
    uint32_t count = static_cast<uint32_t>(m_registerCount - used);
    for (std::size_t e = 0; e < used; ++e) {
        count += m_pool[e] == freeEntry ? 1 : 0;
    }
    return count;
}

uint32_t SseAllocator::takeFreeRegister()
{
    const std::size_t used = std::min<std::size_t>(m_pool.size(), m_registerCount);
    for (std::size_t e = 0; e < used; ++e) {
        if (m_pool[e] == freeEntry) {
            return static_cast<uint32_t>(e);
        }
    }
    if (m_pool.size() < m_registerCount) {
        growPool(m_pool.size() + 1);
        return static_cast<uint32_t>(m_pool.size() - 1);
    }
    return noOperation;
}

// Whether an operand that is not in a register can be read from memory as it is: from its
// spill slot (16 bytes, aligned), or from the memory of a uniform load when that memory is
// a whole aligned 16-byte location or the instruction reads 4 bytes of it (scalar form).
// Pool constants fold into packed instructions only as 16-byte rows; slot memory and
// outputs are only 4-byte aligned, so they fold only into scalar forms.
bool SseAllocator::memoryUsable(uint32_t value, uint32_t flags) const
{
    const Operation& v = m_ops[value];
    if (v.location != noOperation) {
        return !isRegister(v.location);
    }
    if (v.code() != OpCode::Load) {
        return false;
    }
    const bool scalarRead = (flags & OpFlag::LoadMemoryRule) && v.width == 1;
    switch (static_cast<MemoryKind>(v.memoryKind())) {
    case MemoryKind::MemSpill:
    case MemoryKind::MemBuiltinConstant:
    case MemoryKind::MemSeed:
    case MemoryKind::MemGeneratorConstant:
    case MemoryKind::MemSampler:
        return true;
    case MemoryKind::MemConstantPool: {
        if (scalarRead) {
            return true;
        }
        if (v.immediate >= m_constants.size()) {
            throw std::logic_error("constant pool load names no constant entry");
        }
        // Without a scalar twin the read makes the entry a row (widened on use).
        return m_constants[v.immediate].widestWidth >= 3 || !(flags & OpFlag::LoadMemoryRule);
    }
    case MemoryKind::MemInput:
    case MemoryKind::MemParameter:
    case MemoryKind::MemTable7:
    case MemoryKind::MemTable8:
    case MemoryKind::MemTable9:
        return scalarRead;
    default:
        return false;
    }
}

// A register for operation index: a free one, else the register of the value whose next
// use is farthest, which is spilled. Values listed in keep are never taken.
uint32_t SseAllocator::obtainRegister(uint32_t index, const uint32_t* keep, uint32_t keepCount)
{
    const uint32_t free = takeFreeRegister();
    if (free != noOperation) {
        return free;
    }
    uint32_t victim = noOperation;
    for (uint32_t e = 0; e < m_registerCount && e < m_pool.size(); ++e) {
        const uint32_t value = m_pool[e];
        if (value == freeEntry || std::find(keep, keep + keepCount, value) != keep + keepCount) {
            continue;
        }
        if (victim == noOperation || m_ops[value].useCursor > m_ops[m_pool[victim]].useCursor) {
            victim = e;
        }
    }
    if (victim == noOperation) {
        throw std::logic_error("SSE register allocation found no register to spill");
    }
    spillValue(index, m_pool[victim]);
    // Freeing the last entry shortens the pool; the register is taken again.
    growPool(victim + 1);
    return victim;
}

void SseAllocator::allocateOperation(uint32_t index, uint32_t flags)
{
    Operation& r = m_ops[index];
    if (flags & OpFlag::ReadsOperand2) {
        throw std::logic_error("SSE register allocation: operation with three operands");
    }
    bool reads[2] = {(flags & OpFlag::ReadsOperand0) && r.operand[0] != noOperation,
                     (flags & OpFlag::ReadsOperand1) && r.operand[1] != noOperation};
    const bool twoOperand = (flags & OpFlag::TwoOperand) != 0;
    const bool same = reads[0] && reads[1] && r.operand[0] == r.operand[1];
    const bool swapAllowed = (flags & OpFlag::Commutative) && reads[0] && reads[1] && !same;
    auto dies = [&r](int k) { return r.nextUse[k] == noOperation; };

    if (twoOperand && swapAllowed && !dies(0) && dies(1)) {
        swapFirstOperands(r);
    }
    bool memory[2] = {false, false};
    if (!same) {
        bool qualifies[2];
        for (int k = 0; k < 2; ++k) {
            qualifies[k] = reads[k] && dies(k) && !inRegister(r.operand[k]) && memoryUsable(r.operand[k], flags);
        }
        memory[0] = qualifies[0] && (flags & OpFlag::MemoryOperand0);
        memory[1] = qualifies[1] && (flags & OpFlag::MemoryOperand1);
        if (qualifies[0] && !memory[0] && !qualifies[1] && swapAllowed && (flags & OpFlag::MemoryOperand1)) {
            swapFirstOperands(r);
            memory[1] = true;
        }
    }

    bool reload[2];
    for (int k = 0; k < 2; ++k) {
        reload[k] = reads[k] && !(k == 1 && same) && !memory[k] && !inRegister(r.operand[k]);
    }
    const bool defines = (flags & OpFlag::DefinesValue) != 0;
    int resultFrom = -1;
    if (defines) {
        if (reads[0] && dies(0) && !memory[0]) {
            resultFrom = 0;
        } else if (!twoOperand && reads[1] && dies(1) && !memory[1] && !same) {
            resultFrom = 1;
        }
    }
    // A two-operand result that keeps operand 0 alive is a fresh register holding a copy;
    // an operand 0 that must be reloaded anyway is reloaded straight into it.
    const bool reloadIntoResult = defines && resultFrom < 0 && twoOperand && reload[0];
    uint32_t needed = (reload[0] ? 1u : 0u) + (reload[1] ? 1u : 0u) + (defines && resultFrom < 0 && !reloadIntoResult ? 1u : 0u);
    if (needed > freeRegisterCount()) {
        // Short of registers: read an operand from memory where it may be read from there.
        for (int k = 0; k < 2 && needed > freeRegisterCount(); ++k) {
            const uint32_t allowed = k == 0 ? OpFlag::MemoryOperand0 : OpFlag::MemoryOperand1;
            if (reload[k] && !same && !(k == 0 && (twoOperand || resultFrom == 0)) && (flags & allowed) &&
                memoryUsable(r.operand[k], flags)) {
                reload[k] = false;
                memory[k] = true;
                --needed;
            }
        }
    }

    // Neither the operands nor the result being formed may be spilled for this operation.
    const uint32_t keep[3] = {reads[0] ? r.operand[0] : noOperation, reads[1] ? r.operand[1] : noOperation, index};
    uint32_t resultRegister = noOperation;
    for (int k = 0; k < 2; ++k) {
        if (!reload[k]) {
            continue;
        }
        const uint32_t value = r.operand[k];
        Operation& v = m_ops[value];
        const uint32_t reg = obtainRegister(index, keep, 3);
        const uint32_t from = v.location;
        m_moves.push_back({index, value, from, reg});
        if (k == 0 && reloadIntoResult) {
            // The register becomes the result's; the value stays where it was.
            resultRegister = reg;
            m_pool[reg] = index;
            continue;
        }
        v.location = reg;
        m_pool[reg] = value;
        if (from != noOperation && !isRegister(from) && m_pool[from] == value) {
            release(from);
        }
    }

    for (int k = 0; k < 2; ++k) {
        if (!reads[k]) {
            continue;
        }
        const uint32_t value = r.operand[k];
        if (k == 0 && reloadIntoResult) {
            r.sourceRegister[0] = resultRegister;
            continue;
        }
        if (k == 1 && same) {
            // Both positions read the register operand 0 was found or reloaded in.
            r.sourceRegister[1] = r.sourceRegister[0];
            continue;
        }
        r.sourceRegister[k] = m_ops[value].location;
        if (memory[k]) {
            r.flags |= RecordFlag::Folded0 << k;
            const Operation& v = m_ops[value];
            if (v.location == noOperation && static_cast<MemoryKind>(v.memoryKind()) == MemoryKind::MemConstantPool &&
                !(flags & OpFlag::LoadMemoryRule)) {
                ConstantEntry& entry = m_constants[v.immediate];
                entry.widestWidth = std::max<uint32_t>(entry.widestWidth, 4);
            }
        }
    }

    if (defines && resultRegister == noOperation) {
        if (resultFrom >= 0) {
            resultRegister = m_ops[r.operand[resultFrom]].location;
        } else {
            resultRegister = obtainRegister(index, keep, 3);
            m_pool[resultRegister] = index;
        }
    }
    if (defines && twoOperand && resultRegister != r.sourceRegister[0]) {
        m_moves.push_back({index, r.operand[0], r.sourceRegister[0], resultRegister});
        if (same) {
            r.sourceRegister[1] = r.sourceRegister[0];
        }
        r.sourceRegister[0] = resultRegister;
    }

    // Operands at their last use give their register or slot back.
    for (int k = 0; k < 2; ++k) {
        if (!reads[k] || !dies(k) || (k == 1 && same)) {
            continue;
        }
        Operation& v = m_ops[r.operand[k]];
        const uint32_t at = v.location;
        v.location = noOperation;
        if (at != noOperation && at != resultRegister && m_pool[at] == r.operand[k]) {
            release(at);
        }
    }
    if (defines) {
        r.destRegister = resultRegister;
        r.location = resultRegister;
        m_pool[resultRegister] = index;
        if (r.lastUse == noOperation) {
            // Nobody reads it: the instruction still writes the register, which is free after.
            r.location = noOperation;
            release(resultRegister);
        }
    }
}

uint32_t SseAllocator::run()
{
    clear();
    for (uint32_t i = 0; i < m_ops.size(); ++i) {
        Operation& r = m_ops[i];
        const uint32_t flags = sseAllocationFlags(r.code());
        if (!beginAllocationStep(m_ops, i, flags, "SSE"))
            continue;
        if (r.code() == OpCode::Load && (r.flags & RecordFlag::Uniform) && r.firstUse == r.lastUse) {
            r.flags |= RecordFlag::NoCode;
            continue;
        }
        if (r.code() == OpCode::LoopBegin) {
            openLoop(i);
        } else if (r.code() == OpCode::LoopEnd) {
            closeLoop(i);
        } else {
            allocateOperation(i, flags);
        }
    }
    return m_highWater;
}

} // namespace

uint32_t sseAllocationFlags(OpCode code)
{
    uint32_t flags = sseOperationFlags(code);
    if (code == OpCode::MoveLane0) {
        flags |= OpFlag::ReadsOperand1 | OpFlag::TwoOperand | OpFlag::MemoryOperand1;
    }
    return flags;
}

uint32_t allocateSseRegisters(std::vector<Operation>& ops, std::vector<ConstantEntry>& constants,
                              std::vector<uint32_t>& registerPool, std::vector<MoveRecord>& moves,
                              uint32_t registerCount)
{
    return SseAllocator(ops, constants, registerPool, moves, registerCount).run();
}

} // namespace Dyx::Linker::Detail::DynCl
