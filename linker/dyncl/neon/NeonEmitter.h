#pragma once
// ARM64 instruction words with Advanced SIMD, and the references the link completes in them.

#include "linker/dyncl/Operation.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// A place in ARM64 code that the link completes: the MOVZ word at byteOffset gets the byte
// offset of what kind (12 binding, 13-15 slot tables of classes 1-3, 16 constant pool) and
// value name added to its immediate.
struct NeonCodeReference {
    uint32_t byteOffset;
    uint32_t kind;
    uint64_t value;
};

// ARM64 instruction words (little-endian in memory) with their references.
class NeonCode
{
public:
    void put(uint32_t word) { m_words.push_back(word); }
    void putWithReference(uint32_t word, uint32_t kind, uint64_t value);
    uint32_t position() const { return static_cast<uint32_t>(4 * m_words.size()); }
    uint32_t& wordAt(uint32_t byteOffset) { return m_words.at(byteOffset / 4); }
    const std::vector<uint32_t>& words() const { return m_words; }
    const std::vector<NeonCodeReference>& references() const { return m_references; }
    std::vector<uint8_t> bytes() const;

private:
    std::vector<uint32_t> m_words;
    std::vector<NeonCodeReference> m_references;
};

// Function flags the NEON prologue reads.
namespace NeonUsage {
inline constexpr uint32_t ConstantPool = 0x1;   // x9 = the constant-pool pointer
inline constexpr uint32_t ContextRecord = 0x80; // x10 = the context record
inline constexpr uint32_t Blocks = 0xF000;      // x11 = the block-record table
} // namespace NeonUsage

// The frame of a NEON function with registerDemand pool entries (vector registers, then
// 16-byte spill slots): spill bytes S, callee-saved d registers d8.. (count), total F.
struct NeonFrame {
    uint32_t spillBytes = 0;
    uint32_t savedCount = 0;
    uint32_t frameBytes = 0;
};
NeonFrame neonFrame(uint32_t registerDemand);

// Encoder of one function for the NEON backend (AArch64, Advanced SIMD). Construction
// writes the prologue, emit() turns one operation or move record into its words, finish()
// writes the epilogue. x0 the constant area, x1 the call record, x9 the constant pool,
// x10 the context record, x11 the current block record, x12 its data pointer, x2 and w13
// scratch. Registers and immediates are encoded as the records give them.
class NeonEmitter
{
public:
    NeonEmitter(NeonCode& out, uint32_t registerDemand, uint32_t functionFlags);

    void emit(const Operation& op);
    void finish();
    const NeonFrame& frame() const { return m_frame; }

private:
    void writePrologue();
    void emitAddImmediate(uint32_t reg, uint32_t value);
    void emitSubImmediate(uint32_t reg, uint32_t value);
    void transferCalleeSaved(bool load);
    void emitLoadStore(const Operation& op, bool load);
    void emitShuffle(const Operation& op);
    void emitSelect(const Operation& op);
    void emitSelectBlock(uint32_t block);
    void emitGather(const Operation& op);
    void reloadBlockBase();
    void emitLoop(const Operation& op);

    NeonCode& m_out;
    uint32_t m_flags;
    NeonFrame m_frame;
    int32_t m_currentBlock = -1;
    std::map<uint32_t, uint32_t> m_loopLabels;
    std::map<uint32_t, std::vector<uint32_t>> m_loopExits;
};

} // namespace Dyx::Linker::Detail::DynCl
