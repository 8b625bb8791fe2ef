#include "linker/dyncl/sse/SseEmitter.h"

#include "linker/dyncl/CompilerBase.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr int32_t sseItemBytes = 64;
constexpr int32_t sseItemArrayField = 56;  // in the slot block
constexpr uint32_t sseFirstSavedXmm = 6;

// Instruction of the codes that become one SSE instruction on (destination, source).
bool sseSimpleInstruction(OpCode code, SseInstr& instr, int& imm)
{
    imm = -1;
    switch (code) {
    case OpCode::MoveLane0: instr = SseInstr::Movss; return true;
    case OpCode::UnpackLo64: instr = SseInstr::Punpcklqdq; return true;
    case OpCode::UnpackHi64: instr = SseInstr::Punpckhqdq; return true;
    case OpCode::UnpackLo32: instr = SseInstr::Punpckldq; return true;
    case OpCode::UnpackHi32: instr = SseInstr::Punpckhdq; return true;
    case OpCode::UnpackLo16: instr = SseInstr::Punpcklwd; return true;
    case OpCode::UnpackHi16: instr = SseInstr::Punpckhwd; return true;
    case OpCode::UnpackLo8: instr = SseInstr::Punpcklbw; return true;
    case OpCode::UnpackHi8: instr = SseInstr::Punpckhbw; return true;
    case OpCode::PackEven: instr = SseInstr::Shufps; imm = 0x88; return true;
    case OpCode::PackOdd: instr = SseInstr::Shufps; imm = 0xDD; return true;
    case OpCode::Shl: instr = SseInstr::Pslld; return true;
    case OpCode::Sar: instr = SseInstr::Psrad; return true;
    case OpCode::Shr: instr = SseInstr::Psrld; return true;
    case OpCode::And: instr = SseInstr::Pand; return true;
    case OpCode::AndNot: instr = SseInstr::Pandn; return true;
    case OpCode::Or: instr = SseInstr::Por; return true;
    case OpCode::Xor: instr = SseInstr::Pxor; return true;
    case OpCode::Add: instr = SseInstr::Addps; return true;
    case OpCode::Sub: instr = SseInstr::Subps; return true;
    case OpCode::Mul: instr = SseInstr::Mulps; return true;
    case OpCode::Div: instr = SseInstr::Divps; return true;
    case OpCode::Min: instr = SseInstr::Minps; return true;
    case OpCode::Max: instr = SseInstr::Maxps; return true;
    case OpCode::IAdd: instr = SseInstr::Paddd; return true;
    case OpCode::ISub: instr = SseInstr::Psubd; return true;
    case OpCode::MulEvenU32: instr = SseInstr::Pmuludq; return true;
    case OpCode::IMul: instr = SseInstr::Pmulld; return true;
    case OpCode::IMin: instr = SseInstr::Pminsd; return true;
    case OpCode::IMax: instr = SseInstr::Pmaxsd; return true;
    case OpCode::ICmpEq: instr = SseInstr::Pcmpeqd; return true;
    case OpCode::CmpEq: instr = SseInstr::Cmpps; imm = 0; return true;
    case OpCode::CmpNe: instr = SseInstr::Cmpps; imm = 4; return true;
    case OpCode::CmpLt: instr = SseInstr::Cmpps; imm = 1; return true;
    case OpCode::CmpLe: instr = SseInstr::Cmpps; imm = 2; return true;
    case OpCode::CmpGe: instr = SseInstr::Cmpps; imm = 5; return true;
    case OpCode::CmpGt: instr = SseInstr::Cmpps; imm = 6; return true;
    default: return false;
    }
}

// One-source codes: the instruction reads source 0 (register or memory).
bool sseUnaryInstruction(OpCode code, SseInstr& instr, int& imm)
{
    imm = -1;
    switch (code) {
    case OpCode::IntToFloat: instr = SseInstr::Cvtdq2ps; return true;
    case OpCode::FloatToInt: instr = SseInstr::Cvttps2dq; return true;
    case OpCode::Rcp: instr = SseInstr::Rcpps; return true;
    case OpCode::Rsqrt: instr = SseInstr::Rsqrtps; return true;
    case OpCode::Sqrt: instr = SseInstr::Sqrtps; return true;
    case OpCode::Ceil: instr = SseInstr::Roundps; imm = 2; return true;
    case OpCode::Floor: instr = SseInstr::Roundps; imm = 1; return true;
    case OpCode::RoundEven: instr = SseInstr::Roundps; imm = 0; return true;
    case OpCode::Trunc: instr = SseInstr::Roundps; imm = 3; return true;
    default: return false;
    }
}

bool sseSlotKind(uint32_t kind)
{
    return kind >= static_cast<uint32_t>(MemoryKind::MemInput) && kind <= static_cast<uint32_t>(MemoryKind::MemTable9);
}

} // namespace

SseFrame sseFrame(const CpuTarget& target, uint32_t registerDemand, uint32_t usageFlags)
{
    const bool is64 = target.is64Bit();
    const uint32_t xmmCount = is64 ? 16 : 8;
    const bool loopOrTexture = (usageFlags & (Usage::Loop | sseTextureUsage)) != 0;
    SseFrame f;
    f.spillBytes = registerDemand > xmmCount ? (registerDemand - xmmCount) * 16 : 0;
    if (!is64) {
        f.saveBytes = loopOrTexture ? 32 : 16;
    } else {
        f.saveBytes = loopOrTexture ? 16 : 0;
        const uint32_t used = std::min<uint32_t>(registerDemand, 16);
        if (target.mode == 3 && used > sseFirstSavedXmm) {
            f.savedXmm = used - sseFirstSavedXmm;
            f.saveBytes += f.savedXmm * 16;
        }
    }
    f.frameBytes = f.spillBytes + f.saveBytes;
    return f;
}

SseEmitter::SseEmitter(const CpuTarget& target, X86Code& code, const std::vector<Operation>& ops,
                       uint32_t registerDemand, uint32_t usageFlags, uint32_t defaultWidth)
    : m_target(target), m_code(code), m_enc(code, target.is64Bit()), m_ops(ops), m_usage(usageFlags),
      m_stride(defaultWidth * 4), m_xmmCount(target.is64Bit() ? 16 : 8), m_roles(sseRoles(target.mode)),
      m_frame(sseFrame(target, registerDemand, usageFlags))
{
    const uint32_t spill = m_frame.spillBytes;
    const bool loopOrTexture = (m_usage & (Usage::Loop | sseTextureUsage)) != 0;
    // Upper bound of the frame code: every save and restore is at most 10 bytes.
    m_code.reserve(64 + 10 * (m_frame.savedXmm + 6));
    if (!m_target.is64Bit()) {
        m_enc.movEaxEsp();
        m_frame.frameBytes += 15;
        m_enc.addImmediate(X86Reg::sp, -static_cast<int32_t>(m_frame.frameBytes));
        m_enc.andEspAlign16();
        auto save = [&](uint32_t offset, uint8_t reg) {
            m_enc.movStore(X86Operand::memory(X86Reg::sp, static_cast<int32_t>(spill + offset), DisplacementRule::FrameUnsigned), reg);
        };
        save(0, X86Reg::ax);
        if (savesGeneral()) {
            save(4, X86Reg::bx);
        }
        if (loopOrTexture) {
            save(8, X86Reg::si);
            save(12, X86Reg::di);
            save(16, X86Reg::bp);
        }
    } else if (m_frame.frameBytes != 0) {
        m_frame.frameBytes += 8;
        m_enc.addImmediate(X86Reg::sp, -static_cast<int32_t>(m_frame.frameBytes));
        for (uint32_t j = 0; j < m_frame.savedXmm; ++j) {
            m_enc.sse(SseInstr::MovdqaStore, static_cast<uint8_t>(sseFirstSavedXmm + j),
                      X86Operand::memory(X86Reg::sp, static_cast<int32_t>(spill + 16 * j), DisplacementRule::FrameUnsigned));
        }
        if (loopOrTexture) {
            m_enc.movStore(X86Operand::memory(X86Reg::sp, static_cast<int32_t>(spill + 16 * m_frame.savedXmm),
                                              DisplacementRule::FrameUnsigned), X86Reg::bp);
        }
    }
    const int32_t pointerBytes = m_target.is64Bit() ? 8 : 4;
    if (m_usage & Usage::Constants) {
        m_enc.movLoad(m_roles.poolBase, X86Operand::memory(m_roles.recordB, 0));
    }
    if (usesSlots()) {
        m_enc.movLoad(m_roles.slotBase, X86Operand::memory(m_roles.recordB, pointerBytes));
    }
    if (usesTextures()) {
        reloadItem();
    }
}

bool SseEmitter::usesTextures() const
{
    return (m_usage & sseTextureUsage) != 0;
}

// Sampling reads the item array through the slot block, so it needs the slot base even
// when the function reads no slot itself.
bool SseEmitter::usesSlots() const
{
    return (m_usage & Usage::Slots) != 0 || usesTextures();
}

bool SseEmitter::savesGeneral() const
{
    return usesSlots();
}

void SseEmitter::finish()
{
    const uint32_t spill = m_frame.spillBytes;
    const bool loopOrTexture = (m_usage & (Usage::Loop | sseTextureUsage)) != 0;
    m_code.reserve(64 + 10 * (m_frame.savedXmm + 6));
    if (!m_pendingExits.empty()) {
        throw std::logic_error("loop exit without its loop end");
    }
    if (!m_target.is64Bit()) {
        auto restore = [&](uint8_t reg, uint32_t offset) {
            m_enc.movLoad(reg, X86Operand::memory(X86Reg::sp, static_cast<int32_t>(spill + offset), DisplacementRule::FrameUnsigned));
        };
        if (loopOrTexture) {
            restore(X86Reg::di, 12);
            restore(X86Reg::bp, 16);
            restore(X86Reg::si, 8);
        }
        if (savesGeneral()) {
            restore(X86Reg::bx, 4);
        }
        restore(X86Reg::sp, 0);
    } else if (m_frame.frameBytes != 0) {
        for (uint32_t j = 0; j < m_frame.savedXmm; ++j) {
            m_enc.sse(SseInstr::MovdqaLoad, static_cast<uint8_t>(sseFirstSavedXmm + j),
                      X86Operand::memory(X86Reg::sp, static_cast<int32_t>(spill + 16 * j), DisplacementRule::FrameUnsigned));
        }
        if (loopOrTexture) {
            m_enc.movLoad(X86Reg::bp, X86Operand::memory(X86Reg::sp, static_cast<int32_t>(spill + 16 * m_frame.savedXmm),
                                                          DisplacementRule::FrameUnsigned));
        }
        m_enc.addImmediate(X86Reg::sp, static_cast<int32_t>(m_frame.frameBytes));
    }
    m_enc.ret();
}

uint8_t SseEmitter::xmm(uint32_t reg) const
{
    if (reg >= m_xmmCount) {
        throw std::logic_error("SSE emission: register " + std::to_string(reg) + " outside the register file");
    }
    return static_cast<uint8_t>(reg);
}

X86Operand SseEmitter::memoryOf(const Operation& load) const
{
    const uint32_t lane = (load.flags >> RecordFlag::ParameterLaneShift) & 3u;
    return sseMemoryOperand(m_target.mode, load.memoryKind(), load.immediate, load.width, lane, m_stride);
}

X86Operand SseEmitter::sourceOperand(const Operation& record, uint32_t n) const
{
    const uint32_t r = record.sourceRegister[n];
    if (r < m_xmmCount) {
        return X86Operand::reg(static_cast<uint8_t>(r));
    }
    if (r == noOperation) {
        const uint32_t value = record.operand[n];
        if (value >= m_ops.size() || m_ops[value].code() != OpCode::Load) {
            throw std::logic_error("SSE emission: memory operand without a defining load");
        }
        return memoryOf(m_ops[value]);
    }
    return sseMemoryOperand(m_target.mode, static_cast<uint32_t>(MemoryKind::MemSpill), r - m_xmmCount, 4, 0, m_stride);
}

// MOVD for 4 bytes; MOVQ or MOVSD for 8; MOVDQA for 16 at a displacement that is a
// multiple of 16 from a 16-byte aligned base, else MOVDQU. Slot memory is only 4-byte
// aligned (its final offsets are word indices), so it always takes MOVDQU.
void SseEmitter::loadOrStore(const Operation& record, bool store)
{
    const X86Operand mem = memoryOf(record);
    const uint8_t reg = xmm(store ? record.sourceRegister[0] : record.destRegister);
    SseInstr instr;
    if (record.width == 1) {
        instr = store ? SseInstr::MovdFromXmm : SseInstr::MovdToXmm;
    } else if (record.width == 2) {
        const bool movq = m_target.is64Bit() && mem.displacement % 8 == 0;
        instr = movq ? (store ? SseInstr::MovqStore : SseInstr::MovqLoad) : (store ? SseInstr::MovsdStore : SseInstr::MovsdLoad);
    } else {
        const bool aligned = mem.displacement % 16 == 0 && !sseSlotKind(record.memoryKind());
        instr = aligned ? (store ? SseInstr::MovdqaStore : SseInstr::MovdqaLoad)
                        : (store ? SseInstr::MovdquStore : SseInstr::MovdquLoad);
    }
    X86Operand plain = mem;
    plain.scalar = false;
    m_enc.sse(instr, reg, plain);
}

void SseEmitter::requireSse41(SseInstr instr) const
{
    if (isSse41(instr) && m_target.sse41 != 1) {
        throw std::logic_error("SSE emission: SSE4.1 instruction for a target without SSE4.1");
    }
}

void SseEmitter::reloadItem()
{
    m_enc.movLoad(m_roles.item, X86Operand::memory(m_roles.slotBase, sseItemArrayField));
    m_currentItem = -1;
}

void SseEmitter::selectItem(uint32_t item)
{
    const auto n = static_cast<int32_t>(item);
    if (m_currentItem == n) {
        return;
    }
    const int32_t current = m_currentItem < 0 ? 0 : m_currentItem;
    if (current != n) {
        m_enc.addImmediate(m_roles.item, (n - current) * sseItemBytes);
    }
    m_enc.movLoad(m_roles.pixelTable, X86Operand::memory(m_roles.item, 0));
    m_currentItem = n;
}

void SseEmitter::gather(const Operation& record)
{
    const uint32_t size = record.immediate & 0xFF;
    const uint8_t index = m_roles.gatherIndex;
    const uint8_t dest = xmm(record.destRegister);
    m_enc.sse(SseInstr::MovdFromXmm, xmm(record.sourceRegister[0]), X86Operand::reg(index));
    uint8_t scale = static_cast<uint8_t>(size);
    if (size == 16) {
        m_enc.addSelf(index);
        scale = 8;
    }
    const X86Operand element = X86Operand::indexed(m_roles.pixelTable, index, scale);
    switch (size) {
    case 1:
    case 2:
        m_enc.movzx(index, element, size);
        m_enc.sse(SseInstr::MovdToXmm, dest, X86Operand::reg(index));
        break;
    case 4: m_enc.sse(SseInstr::Movss, dest, element); break;
    case 8: m_enc.sse(SseInstr::MovqGather, dest, element); break;
    case 16: m_enc.sse(SseInstr::Movaps, dest, element); break;
    default: throw std::logic_error("SSE emission: gather of " + std::to_string(size) + "-byte elements");
    }
}

void SseEmitter::emit(const Operation& record)
{
    m_code.reserve(15);
    const OpCode code = record.code();
    SseInstr instr;
    int imm = -1;
    if (sseSimpleInstruction(code, instr, imm)) {
        requireSse41(instr);
        m_enc.sse(instr, xmm(record.destRegister), sourceOperand(record, 1), imm);
        return;
    }
    if (sseUnaryInstruction(code, instr, imm)) {
        requireSse41(instr);
        m_enc.sse(instr, xmm(record.destRegister), sourceOperand(record, 0), imm);
        return;
    }
    switch (code) {
    case OpCode::Zero: {
        const uint8_t d = xmm(record.destRegister);
        m_enc.sse(SseInstr::Pxor, d, X86Operand::reg(d));
        return;
    }
    case OpCode::AllOnes: {
        const uint8_t d = xmm(record.destRegister);
        m_enc.sse(SseInstr::Pcmpeqd, d, X86Operand::reg(d));
        return;
    }
    case OpCode::Load: loadOrStore(record, false); return;
    case OpCode::Store: loadOrStore(record, true); return;
    case OpCode::Move: m_enc.sse(SseInstr::MovdqaLoad, xmm(record.destRegister), sourceOperand(record, 0)); return;
    case OpCode::Shuffle:
        m_enc.sse(SseInstr::Pshufd, xmm(record.destRegister), sourceOperand(record, 0), static_cast<int>(record.immediate & 0xFF));
        return;
    case OpCode::ShlImm: m_enc.shiftImmediate(SseShift::Left, xmm(record.destRegister), static_cast<uint8_t>(record.immediate)); return;
    case OpCode::SarImm: m_enc.shiftImmediate(SseShift::RightArithmetic, xmm(record.destRegister), static_cast<uint8_t>(record.immediate)); return;
    case OpCode::ShrImm: m_enc.shiftImmediate(SseShift::RightLogical, xmm(record.destRegister), static_cast<uint8_t>(record.immediate)); return;
    case OpCode::SelectItem: selectItem(record.immediate); return;
    case OpCode::Gather: gather(record); return;
    case OpCode::LoopBegin:
        m_labels[record.immediate] = m_code.position();
        if (usesTextures()) {
            reloadItem();
        }
        return;
    case OpCode::BreakIfNonZero:
        m_enc.sse(SseInstr::MovdFromXmm, xmm(record.sourceRegister[0]), X86Operand::reg(m_roles.gatherIndex));
        m_enc.test32(m_roles.gatherIndex);
        m_pendingExits[record.immediate].push_back(m_enc.jnz32());
        return;
    case OpCode::LoopEnd: {
        const auto label = m_labels.find(record.immediate);
        if (label == m_labels.end()) {
            throw std::logic_error("SSE emission: loop end of label " + std::to_string(record.immediate) + " without its start");
        }
        const uint32_t after = m_code.position() + 5;
        const auto exits = m_pendingExits.find(record.immediate);
        if (exits != m_pendingExits.end()) {
            for (uint32_t p : exits->second) {
                m_code.patch32(p, after - (p + 4));
            }
            m_pendingExits.erase(exits);
        }
        m_enc.jmp32(static_cast<int32_t>(label->second) - static_cast<int32_t>(after));
        if (usesTextures()) {
            reloadItem();
        }
        return;
    }
    default:
        throw std::logic_error("SSE emission: operation code " + std::to_string(record.opcode) + " has no SSE instruction");
    }
}

} // namespace Dyx::Linker::Detail::DynCl
