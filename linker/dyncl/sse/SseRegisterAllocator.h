#pragma once
// Register allocation of the SSE backend over XMM registers, spill slots and memory operands.

#include "linker/dyncl/ConstantPool.h"
#include "linker/dyncl/Operation.h"

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// Register allocation of the SSE backend: one forward pass over the operation list that
// gives every value an XMM register (pool entries below registerCount) or a spill slot
// (entries from registerCount on), decides which operands are read straight from memory,
// and records the copies, spills and reloads in moves (in increasing before-operation
// order). Fills destRegister, sourceRegister, location and useCursor of every record and
// the NoCode / Folded bits of its flags; a constant-pool load read from memory by a packed
// instruction raises its entry's widest width to 4 (a 16-byte row).
//
// Loops: every value living across a loop mark stays in a spill slot that is not reused
// until the loop ends, so each pass of the body (and every exit) finds it there.
//
// Returns the high-water mark of the pool (registers plus spill slots in use). An
// operation the backend lacks is a programming error (std::logic_error).
uint32_t allocateSseRegisters(std::vector<Operation>& ops, std::vector<ConstantEntry>& constants,
                              std::vector<uint32_t>& registerPool, std::vector<MoveRecord>& moves,
                              uint32_t registerCount);

// The flag word the allocation works with: the SSE table's word, except MoveLane0, whose
// MOVSS reads operand 1 although the table names only operand 0.
uint32_t sseAllocationFlags(OpCode code);

} // namespace Dyx::Linker::Detail::DynCl
