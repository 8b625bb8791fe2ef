#pragma once

// The register pool of the CPU backends' allocators (SSE, NEON), which spill what does not fit.

#include "linker/dyncl/Operation.h"

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// The pool of one allocation pass: entries below registerCount are registers, entries from
// it on spill slots; each holds a value or freeEntry. Moves out of registers are recorded in
// moves. Loops: every value living across a loop mark stays in a spill slot that is not
// reused until the loop ends, so each pass of the body (and every exit) finds it there.
class RegisterSpillPool
{
protected:
    static constexpr uint32_t freeEntry = noOperation;

    RegisterSpillPool(std::vector<Operation>& ops, std::vector<uint32_t>& pool, std::vector<MoveRecord>& moves,
                      uint32_t registerCount)
        : m_ops(ops), m_pool(pool), m_moves(moves), m_registerCount(registerCount), m_home(ops.size(), noOperation)
    {
    }

    bool isRegister(uint32_t entry) const { return entry < m_registerCount; }
    bool inRegister(uint32_t value) const { return isRegister(m_ops[value].location); }

    // Empties the pool and the moves for a new pass.
    void clear();
    void growPool(std::size_t size);
    // A free spill slot no open loop keeps, the pool growing by one when there is none.
    uint32_t takeSpillSlot();
    // Frees an entry no open loop keeps; free entries at the end leave the pool.
    void release(uint32_t entry);
    // Moves a value out of its register: a uniform value is loaded again when next read; a
    // value an open loop keeps already sits in its slot; anything else is stored to a free
    // spill slot. The register is freed.
    void spillValue(uint32_t before, uint32_t value);
    // Spills every register and keeps the values in slots for the loop that begins at index.
    void openLoop(uint32_t index);
    // Ends the innermost loop at index: its slots are given back or, for values read after
    // it, hold them.
    void closeLoop(uint32_t index);
    bool loopsOpen() const { return !m_loops.empty(); }

    std::vector<Operation>& m_ops;
    std::vector<uint32_t>& m_pool;
    std::vector<MoveRecord>& m_moves;
    const uint32_t m_registerCount;
    uint32_t m_highWater = 0;

private:
    // A value the loop keeps in a spill slot for as long as it is open, and the home the
    // value had in the enclosing loop.
    struct LoopHold {
        uint32_t value;
        uint32_t slot;
        uint32_t outerHome;
    };

    void trimPool();

    std::vector<uint32_t> m_pins; // per pool entry: open loops that keep it
    std::vector<uint32_t> m_home; // per value: the slot an open loop keeps it in
    std::vector<std::vector<LoopHold>> m_loops;
};

} // namespace Dyx::Linker::Detail::DynCl
