#pragma once
// The memory operands of loads and stores in SSE code, with displacements the link patches.

#include "linker/dyncl/sse/X86Encoder.h"

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

// Memory operand kinds of Load and Store (flags bits 0-3 of the operation).
enum class MemoryKind : uint8_t {
    MemOutput = 1,
    MemSpill = 2,
    MemBuiltinConstant = 3,
    MemConstantPool = 4,
    MemInput = 5,
    MemParameter = 6,
    MemTable7 = 7,
    MemTable8 = 8,
    MemTable9 = 9,
    MemSeed = 10,
    MemGeneratorConstant = 11,
    MemSampler = 12,
};

// Displacement the link overwrites with the final byte offset (always four bytes).
inline constexpr int32_t sseLinkPlaceholder = 0x40000000;

// General registers of each calling-convention mode (0 and 2: 32-bit, 1: System V
// x86-64, 3: Windows x64).
struct SseRoles {
    uint8_t recordA;      // constants
    uint8_t recordB;      // evaluation: pool pointer, slot pointer, seed, outputs
    uint8_t poolBase;
    uint8_t slotBase;
    uint8_t item;         // current image item
    uint8_t pixelTable;   // pixel table of the current item
    uint8_t gatherIndex;  // scratch
};
const SseRoles& sseRoles(uint32_t mode);

// The operand of a Load or Store of the given kind, immediate and width: references of
// kinds 7-11 for what the link places, the scalar flag for 4-byte elements. laneBits are
// flags bits 8-9 of a parameter load; widthStride is the default width x 4 bytes. Kinds
// outside the list address the outputs, as kind 1 does.
X86Operand sseMemoryOperand(uint32_t mode, uint32_t kind, uint32_t immediate, uint32_t width,
                            uint32_t laneBits, uint32_t widthStride);

} // namespace Dyx::Linker::Detail::DynCl
