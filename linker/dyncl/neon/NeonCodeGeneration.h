#pragma once
// Code generation of one function for the NEON backend: allocation, prologue, body, epilogue.

#include "linker/dyncl/neon/NeonEmitter.h"
#include "linker/dyncl/Operation.h"

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail {
class PieceWriter;
}

namespace Dyx::Linker::Detail::DynCl {

struct NeonCodeResult {
    uint32_t registerDemand = 0; // registers plus spill slots
    uint32_t functionFlags = 0;  // what the prologue loaded (NeonUsage)
    NeonFrame frame;
};

// Code generation of one function for the NEON backend: register allocation, then the
// prologue, every move record before the operation it precedes and every operation that
// has code of its own, then the epilogue, appended to out. usageFlags are the compiler's;
// the base registers the code itself needs are loaded whatever they say.
NeonCodeResult generateNeonCode(uint32_t usageFlags, std::vector<Operation>& ops, std::vector<uint32_t>& registerPool,
                                std::vector<MoveRecord>& moves, NeonCode& out);

// Copies code into a piece, recording each of its references at its place in the piece.
void appendNeonCode(PieceWriter& writer, const NeonCode& code);

} // namespace Dyx::Linker::Detail::DynCl
