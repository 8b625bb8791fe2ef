#pragma once
// One operation of the dynamic code, its move records and flag bits.

#include "linker/dyncl/OpCode.h"

#include <array>
#include <cstdint>
#include <utility>

namespace Dyx::Linker::Detail::DynCl {

// "No operation / no register / no use" in every index field of the records below.
inline constexpr uint32_t noOperation = 0xFFFFFFFF;

// Bits of Operation::flags (the backends' operation tables use OpFlag).
namespace RecordFlag {
inline constexpr uint32_t MemoryKindMask = 0xF;  // MemoryKind of a Load or Store
inline constexpr uint32_t Uniform = 0x10;        // unchanged during the evaluation: may be reloaded
inline constexpr uint32_t NoCode = 0x20;         // set by register allocation
inline constexpr uint32_t Folded0 = 0x1000;      // operand 0 read without a register (Folded0 << k)
inline constexpr uint32_t ClassFloat = 0x10000;
inline constexpr uint32_t ClassInteger = 0x20000;
inline constexpr uint32_t ClassBoolean = 0x40000;
inline constexpr uint32_t ClassMask = 0x70000;
inline constexpr uint32_t SamplingShift = 20;    // bits 20-21 of a Sample
inline constexpr uint32_t ParameterLaneShift = 8; // bits 8-9 of a MemParameter load: the component
} // namespace RecordFlag

// One operation of the dynamic code. Its index in the compile unit's operation list is its
// value number; records are only appended. firstUse/lastUse/nextUse form, per value, the
// list of its readers in program order: start at firstUse, continue at a reader with the
// nextUse of the position in which it reads the value (all positions of one reader that
// hold the value carry the same nextUse).
struct Operation {
    uint32_t opcode = 0;  // an OpCode
    uint32_t width = 0;   // lanes of the result: 1, 2 or 4 (3 on a few loads and stores)
    std::array<uint32_t, 3> operand{noOperation, noOperation, noOperation};
    uint32_t immediate = 0;
    uint32_t flags = 0;
    uint32_t firstUse = noOperation;
    uint32_t lastUse = noOperation;
    std::array<uint32_t, 3> nextUse{noOperation, noOperation, noOperation};
    // Filled by register allocation.
    uint32_t destRegister = noOperation;
    std::array<uint32_t, 3> sourceRegister{noOperation, noOperation, noOperation};
    uint32_t location = noOperation;
    uint32_t useCursor = noOperation;

    OpCode code() const { return static_cast<OpCode>(opcode); }
    uint32_t memoryKind() const { return flags & RecordFlag::MemoryKindMask; }
};

// Puts operand 1 first (register allocation wants a register operand in position 0).
inline void swapFirstOperands(Operation& op)
{
    std::swap(op.operand[0], op.operand[1]);
    std::swap(op.nextUse[0], op.nextUse[1]);
    std::swap(op.sourceRegister[0], op.sourceRegister[1]);
}

// A copy, spill or reload that register allocation inserts before an operation.
struct MoveRecord {
    uint32_t before = 0;     // index of the operation it precedes
    uint32_t value = 0;      // operation whose value moves
    uint32_t from = noOperation; // pool entry, or noOperation: the value is computed again
    uint32_t to = 0;         // pool entry
};

} // namespace Dyx::Linker::Detail::DynCl
