#pragma once
// The operation flag bits of the backends, and the SSE backend's flag word per code.

#include "linker/dyncl/OpCode.h"

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

// Bits of a backend's operation flag word: what an operation reads and defines, and how
// the SSE register allocation may place its operands.
namespace OpFlag {
inline constexpr uint32_t ReadsOperand0 = 0x2;
inline constexpr uint32_t ReadsOperand1 = 0x4;
inline constexpr uint32_t ReadsOperand2 = 0x8;
inline constexpr uint32_t DefinesValue = 0x10;
inline constexpr uint32_t TwoOperand = 0x20;      // the result is written over operand 0
inline constexpr uint32_t MemoryOperand0 = 0x40;
inline constexpr uint32_t MemoryOperand1 = 0x80;
inline constexpr uint32_t Commutative = 0x100;
inline constexpr uint32_t LoadMemoryRule = 0x200; // has a scalar twin reading 4 bytes
inline constexpr uint32_t Unavailable = 0x400;
inline constexpr uint32_t NoCode = 0x800;
inline constexpr uint32_t SideEffect = 0x1000;
inline constexpr uint32_t NeedsSse41 = 0x10000;
} // namespace OpFlag

// The SSE backend's flag word of an operation code.
uint32_t sseOperationFlags(OpCode code);

// True when the SSE emitter writes the code itself: not unavailable, and SSE4.1 present
// when the code needs it.
bool sseAvailable(OpCode code, bool sse41);

} // namespace Dyx::Linker::Detail::DynCl
