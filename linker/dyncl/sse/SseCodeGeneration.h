#pragma once
// Code generation of one function for the SSE backend: allocation, prologue, body, epilogue.

#include "linker/dyncl/ConstantPool.h"
#include "linker/dyncl/CpuTarget.h"
#include "linker/dyncl/Operation.h"
#include "linker/dyncl/sse/X86Encoder.h"

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail {
class PieceWriter;
}

namespace Dyx::Linker::Detail::DynCl {

struct SseCodeRequest {
    CpuTarget target;
    uint32_t usageFlags = 0;
    uint32_t defaultWidth = 1;
};

struct SseCodeResult {
    uint32_t registerDemand = 0;  // registers plus spill slots
    uint32_t frameBytes = 0;      // what the prologue takes from the stack pointer
};

// Code generation of one function for the SSE backend: register allocation, then the
// prologue, every move record before the operation it precedes and every operation that
// has code of its own, then the epilogue, appended to out.
SseCodeResult generateSseCode(const SseCodeRequest& request, std::vector<Operation>& ops,
                              std::vector<ConstantEntry>& constants, std::vector<uint32_t>& registerPool,
                              std::vector<MoveRecord>& moves, X86Code& out);

// The record the emitter receives for a move of the allocation (registerCount = the XMM
// register count): a register copy, a spill store, a spill reload or the value's own
// record computed again into the target register.
Operation sseMoveRecord(const MoveRecord& move, const std::vector<Operation>& ops, uint32_t registerCount);

// Copies code into a piece, recording each of its references at its place in the piece.
void appendX86Code(PieceWriter& writer, const X86Code& code);

} // namespace Dyx::Linker::Detail::DynCl
