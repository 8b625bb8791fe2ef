#pragma once
// Register allocation of the NEON backend over its 32 vector registers and spill slots.

#include "linker/dyncl/Operation.h"

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

inline constexpr uint32_t neonRegisterCount = 32;

// Register allocation of the NEON backend: one forward pass that gives every value one of
// the 32 vector registers (pool entries 0-31) or a 16-byte spill slot (entries from 32 on),
// with spills by farthest next use (lowest register on ties), and records the copies,
// spills and reloads in moves (in increasing before-operation order). Fills destRegister,
// sourceRegister, location and useCursor of every record and NoCode on dead loads.
//
// Results never take a register their instruction's words would overwrite before reading
// it: a Select's result is kept out of the registers of operands 1 and 2, a shuffle whose
// words broadcast first out of operand 0's, a MoveLane0's out of operand 1's. A Shl
// broadcasts its count in operand 1's register, so a count read again later is spilled (or
// loaded again) first. Loops: every value living across a loop mark stays in a spill slot
// that is not reused until the loop ends, so each pass of the body (and every exit) finds
// it there.
//
// Returns the high-water mark of the pool (registers plus spill slots). An operation the
// backend lacks is a programming error (std::logic_error).
uint32_t allocateNeonRegisters(std::vector<Operation>& ops, std::vector<uint32_t>& registerPool,
                               std::vector<MoveRecord>& moves);

// Whether the words of a shuffle by this swizzle write the result before the last read of
// the source.
bool neonShuffleOverwritesSource(uint32_t swizzle);

} // namespace Dyx::Linker::Detail::DynCl
