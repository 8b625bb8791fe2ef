#pragma once
// x86 machine code of one function for the SSE backend: frame, prologue, operations, epilogue.

#include "linker/dyncl/CpuTarget.h"
#include "linker/dyncl/Operation.h"
#include "linker/dyncl/sse/SseMemoryOperands.h"
#include "linker/dyncl/sse/X86Encoder.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// Usage flag bits 12-15: textures are sampled (the item array is read).
inline constexpr uint32_t sseTextureUsage = 0xF000;

// The stack frame of one compiled function: spill slots from RSP (ESP) up, then the
// save area (the caller's ESP and general registers in 32-bit code, XMM6-15 and RBP in
// 64-bit code). frameBytes is what the prologue subtracts from the stack pointer (in
// 32-bit code before the alignment); 0 in 64-bit code without a frame.
struct SseFrame {
    uint32_t spillBytes = 0;
    uint32_t saveBytes = 0;
    uint32_t savedXmm = 0;  // mode 3: XMM6 .. XMM6 + savedXmm - 1
    uint32_t frameBytes = 0;
};

// The frame of a function with the given register demand (registers plus spill slots)
// and usage flags.
SseFrame sseFrame(const CpuTarget& target, uint32_t registerDemand, uint32_t usageFlags);

// Writes the machine code of one function: the prologue at construction, then one
// operation or move record per emit, and the epilogue at finish. Memory operands the link
// places carry references of kinds 7-11 in the code's reference list. A record the
// backend has no instruction for is a programming error (std::logic_error).
class SseEmitter
{
public:
    SseEmitter(const CpuTarget& target, X86Code& code, const std::vector<Operation>& ops,
               uint32_t registerDemand, uint32_t usageFlags, uint32_t defaultWidth);

    void emit(const Operation& record);
    void finish();

    const SseFrame& frame() const { return m_frame; }

private:
    X86Operand sourceOperand(const Operation& record, uint32_t n) const;
    X86Operand memoryOf(const Operation& load) const;
    uint8_t xmm(uint32_t reg) const;
    void loadOrStore(const Operation& record, bool store);
    void selectItem(uint32_t item);
    void gather(const Operation& record);
    void reloadItem();
    void requireSse41(SseInstr instr) const;
    bool usesSlots() const;
    bool usesTextures() const;
    bool savesGeneral() const;

    CpuTarget m_target;
    X86Code& m_code;
    X86Encoder m_enc;
    const std::vector<Operation>& m_ops;
    uint32_t m_usage;
    uint32_t m_stride;
    uint32_t m_xmmCount;
    const SseRoles& m_roles;
    SseFrame m_frame;
    int32_t m_currentItem = -1;
    std::map<uint32_t, uint32_t> m_labels;
    std::map<uint32_t, std::vector<uint32_t>> m_pendingExits;
};

} // namespace Dyx::Linker::Detail::DynCl
