#include "linker/dyncl/sse/X86Encoder.h"

#include <array>
#include <stdexcept>

namespace Dyx::Linker::Detail::DynCl {

namespace {

// Encoding of one SSE form: mandatory prefix (0 for none), REX.W, the opcode bytes after
// the prefix and REX (escape bytes included), and the scalar twin when there is one.
struct SseEncoding {
    uint8_t prefix;
    bool rexW;
    uint8_t length;
    std::array<uint8_t, 3> opcode;
    uint8_t scalarPrefix;  // 0: no scalar twin
    uint8_t scalarLast;    // last opcode byte of the scalar twin
    bool sse41;
};

constexpr uint8_t x86NoPrefix = 0;
constexpr uint8_t x86OperandSize = 0x66;
constexpr uint8_t x86Repne = 0xF2;
constexpr uint8_t x86Rep = 0xF3;

constexpr SseEncoding sseTwoByte(uint8_t prefix, uint8_t op, uint8_t scalarPrefix = 0)
{
    return {prefix, false, 2, {0x0F, op, 0}, scalarPrefix, op, false};
}
constexpr SseEncoding sseThreeByte(uint8_t escape, uint8_t op, uint8_t scalarLast = 0)
{
    return {x86OperandSize, false, 3, {0x0F, escape, op}, scalarLast ? x86OperandSize : uint8_t(0), scalarLast, true};
}

// Indexed by SseInstr.
constexpr std::array<SseEncoding, static_cast<size_t>(SseInstr::Count)> sseEncodings = {{
    sseTwoByte(x86OperandSize, 0xEF),          // Pxor
    sseTwoByte(x86OperandSize, 0x76),          // Pcmpeqd
    sseTwoByte(x86Rep, 0x10),                  // Movss
    sseTwoByte(x86OperandSize, 0x6C),          // Punpcklqdq
    sseTwoByte(x86OperandSize, 0x6D),          // Punpckhqdq
    sseTwoByte(x86OperandSize, 0x62),          // Punpckldq
    sseTwoByte(x86OperandSize, 0x6A),          // Punpckhdq
    sseTwoByte(x86OperandSize, 0x61),          // Punpcklwd
    sseTwoByte(x86OperandSize, 0x69),          // Punpckhwd
    sseTwoByte(x86OperandSize, 0x60),          // Punpcklbw
    sseTwoByte(x86OperandSize, 0x68),          // Punpckhbw
    sseTwoByte(x86OperandSize, 0x70),          // Pshufd
    sseTwoByte(x86NoPrefix, 0xC6),             // Shufps
    sseTwoByte(x86OperandSize, 0xF2),          // Pslld by a register or memory count
    sseTwoByte(x86OperandSize, 0xE2),          // Psrad
    sseTwoByte(x86OperandSize, 0xD2),          // Psrld
    sseTwoByte(x86OperandSize, 0xDB),          // Pand
    sseTwoByte(x86OperandSize, 0xDF),          // Pandn
    sseTwoByte(x86OperandSize, 0xEB),          // Por
    sseTwoByte(x86NoPrefix, 0x5B),             // Cvtdq2ps
    sseTwoByte(x86Rep, 0x5B),                  // Cvttps2dq
    sseTwoByte(x86NoPrefix, 0x58, x86Rep),     // Addps / Addss
    sseTwoByte(x86NoPrefix, 0x5C, x86Rep),     // Subps / Subss
    sseTwoByte(x86NoPrefix, 0x59, x86Rep),     // Mulps / Mulss
    sseTwoByte(x86NoPrefix, 0x5E, x86Rep),     // Divps / Divss
    sseTwoByte(x86NoPrefix, 0x53, x86Rep),     // Rcpps / Rcpss
    sseTwoByte(x86NoPrefix, 0x52, x86Rep),     // Rsqrtps / Rsqrtss
    sseTwoByte(x86NoPrefix, 0x51, x86Rep),     // Sqrtps / Sqrtss
    sseTwoByte(x86NoPrefix, 0x5D, x86Rep),     // Minps / Minss
    sseTwoByte(x86NoPrefix, 0x5F, x86Rep),     // Maxps / Maxss
    sseTwoByte(x86NoPrefix, 0xC2, x86Rep),     // Cmpps / Cmpss
    sseThreeByte(0x3A, 0x08, 0x0A),            // Roundps / Roundss
    sseTwoByte(x86OperandSize, 0xFE),          // Paddd
    sseTwoByte(x86OperandSize, 0xFA),          // Psubd
    sseTwoByte(x86OperandSize, 0xF4),          // Pmuludq
    sseThreeByte(0x38, 0x40),                  // Pmulld
    sseThreeByte(0x38, 0x39),                  // Pminsd
    sseThreeByte(0x38, 0x3D),                  // Pmaxsd
    sseTwoByte(x86OperandSize, 0x6F),          // MovdqaLoad
    sseTwoByte(x86OperandSize, 0x7F),          // MovdqaStore
    sseTwoByte(x86Rep, 0x6F),                  // MovdquLoad
    sseTwoByte(x86Rep, 0x7F),                  // MovdquStore
    sseTwoByte(x86OperandSize, 0x6E),          // MovdToXmm
    sseTwoByte(x86OperandSize, 0x7E),          // MovdFromXmm
    {x86OperandSize, true, 2, {0x0F, 0x6E, 0}, 0, 0, false}, // MovqLoad
    {x86OperandSize, true, 2, {0x0F, 0x7E, 0}, 0, 0, false}, // MovqStore
    sseTwoByte(x86Repne, 0x10),                // MovsdLoad
    sseTwoByte(x86Repne, 0x11),                // MovsdStore
    sseTwoByte(x86Rep, 0x7E),                  // MovqGather
    sseTwoByte(x86NoPrefix, 0x28),             // Movaps
}};

constexpr uint8_t rexBase = 0x40;
constexpr uint8_t rexW = 0x08;
constexpr uint8_t rexR = 0x04;
constexpr uint8_t rexX = 0x02;
constexpr uint8_t rexB = 0x01;

uint8_t x86ModFor(int32_t displacement, DisplacementRule rule)
{
    if (displacement == 0) {
        return 0;
    }
    if (rule == DisplacementRule::FrameUnsigned) {
        return displacement > 0 && displacement <= 127 ? 1 : 2;
    }
    return displacement >= -128 && displacement <= 127 ? 1 : 2;
}

} // namespace

bool isSse41(SseInstr instr)
{
    return sseEncodings[static_cast<size_t>(instr)].sse41;
}

X86Operand X86Operand::reg(uint8_t r)
{
    X86Operand op;
    op.modrm = static_cast<uint8_t>(0xC0 | (r & 7));
    op.rex = r >= 8 ? rexBase | rexB : 0;
    return op;
}

X86Operand X86Operand::memory(uint8_t base, int32_t displacement, DisplacementRule rule)
{
    X86Operand op;
    uint8_t mod = x86ModFor(displacement, rule);
    // rm 5 with mod 0 means an absolute (RIP-relative) address, not [RBP] or [R13].
    if (mod == 0 && (base & 7) == 5) {
        mod = 1;
    }
    op.modrm = static_cast<uint8_t>(mod << 6 | (base & 7));
    // rm 4 always asks for a SIB byte: 0x24 names no index and the base RSP (R12 with REX.B).
    if ((base & 7) == 4) {
        op.sib = 0x24;
    }
    op.displacement = displacement;
    op.rex = base >= 8 ? rexBase | rexB : 0;
    return op;
}

X86Operand X86Operand::reference(uint8_t base, int32_t placeholder, uint32_t kind, uint64_t value)
{
    X86Operand op = memory(base, placeholder);
    op.modrm = static_cast<uint8_t>(0x80 | (op.modrm & 7));
    op.referenceKind = kind;
    op.referenceValue = value;
    return op;
}

X86Operand X86Operand::indexed(uint8_t base, uint8_t index, uint8_t scale)
{
    X86Operand op;
    const uint8_t scaleBits = scale == 8 ? 3 : scale == 4 ? 2 : scale == 2 ? 1 : 0;
    const uint8_t mod = (base & 7) == 5 ? 1 : 0;
    op.modrm = static_cast<uint8_t>(mod << 6 | 4);
    op.sib = static_cast<uint8_t>(scaleBits << 6 | (index & 7) << 3 | (base & 7));
    uint8_t rex = 0;
    if (index >= 8) {
        rex |= rexX;
    }
    if (base >= 8) {
        rex |= rexB;
    }
    op.rex = rex ? rexBase | rex : 0;
    return op;
}

void X86Code::put32(uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void X86Code::patch32(uint32_t position, uint32_t value)
{
    if (position + 4 > m_bytes.size()) {
        throw std::out_of_range("code patch outside the written bytes");
    }
    for (int i = 0; i < 4; ++i) {
        m_bytes[position + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void X86Encoder::tail(uint8_t regField, const X86Operand& rm)
{
    m_code.put8(static_cast<uint8_t>(rm.modrm | (regField & 7) << 3));
    if (rm.hasSib()) {
        m_code.put8(rm.sib);
    }
    const uint8_t mod = rm.modrm >> 6;
    if (mod == 1 || mod == 2) {
        if (rm.referenceKind != 0) {
            m_code.addReference(rm.referenceKind, rm.referenceValue);
        }
        if (mod == 1) {
            m_code.put8(static_cast<uint8_t>(rm.displacement));
        } else {
            m_code.put32(static_cast<uint32_t>(rm.displacement));
        }
    }
}

void X86Encoder::instruction(uint8_t prefix, bool wide, const uint8_t* opcode, uint32_t opcodeLength,
                             uint8_t regField, const X86Operand& rm)
{
    uint8_t rex = rm.rex;
    if (regField >= 8) {
        rex |= rexBase | rexR;
    }
    if (wide) {
        rex |= rexBase | rexW;
    }
    // In 32-bit code the byte would decode as INC or DEC: registers 8-15 and 64-bit
    // operands exist only in 64-bit code.
    if (rex != 0 && !m_is64) {
        throw std::logic_error("x86 instruction needs a REX prefix in 32-bit code");
    }
    m_code.reserve(15);
    if (prefix != x86NoPrefix) {
        m_code.put8(prefix);
    }
    if (rex != 0) {
        m_code.put8(rex);
    }
    for (uint32_t i = 0; i < opcodeLength; ++i) {
        m_code.put8(opcode[i]);
    }
    tail(regField, rm);
}

void X86Encoder::sse(SseInstr instr, uint8_t reg, const X86Operand& rm, int imm)
{
    const SseEncoding& e = sseEncodings[static_cast<size_t>(instr)];
    std::array<uint8_t, 3> opcode = e.opcode;
    uint8_t prefix = e.prefix;
    if (rm.scalar && !rm.isRegister() && e.scalarPrefix != 0) {
        prefix = e.scalarPrefix;
        opcode[e.length - 1] = e.scalarLast;
    }
    instruction(prefix, e.rexW, opcode.data(), e.length, reg, rm);
    if (imm >= 0) {
        m_code.put8(static_cast<uint8_t>(imm));
    }
}

void X86Encoder::shiftImmediate(SseShift shift, uint8_t xmm, uint8_t count)
{
    static constexpr uint8_t opcode[] = {0x0F, 0x72};
    instruction(x86OperandSize, false, opcode, 2, static_cast<uint8_t>(shift), X86Operand::reg(xmm));
    m_code.put8(count);
}

void X86Encoder::movLoad(uint8_t reg, const X86Operand& rm)
{
    static constexpr uint8_t opcode[] = {0x8B};
    instruction(x86NoPrefix, m_is64, opcode, 1, reg, rm);
}

void X86Encoder::movStore(const X86Operand& rm, uint8_t reg)
{
    static constexpr uint8_t opcode[] = {0x89};
    instruction(x86NoPrefix, m_is64, opcode, 1, reg, rm);
}

void X86Encoder::movEaxEsp()
{
    m_code.reserve(2);
    m_code.put8(0x8B);
    m_code.put8(0xC4);
}

void X86Encoder::addImmediate(uint8_t reg, int32_t value)
{
    const bool shortForm = value >= -128 && value <= 127;
    const uint8_t opcode[] = {static_cast<uint8_t>(shortForm ? 0x83 : 0x81)};
    instruction(x86NoPrefix, m_is64, opcode, 1, 0, X86Operand::reg(reg));
    if (shortForm) {
        m_code.put8(static_cast<uint8_t>(value));
    } else {
        m_code.put32(static_cast<uint32_t>(value));
    }
}

void X86Encoder::andEspAlign16()
{
    m_code.reserve(3);
    m_code.put8(0x83);
    m_code.put8(0xE4);
    m_code.put8(0xF0);
}

void X86Encoder::addSelf(uint8_t reg)
{
    static constexpr uint8_t opcode[] = {0x03};
    instruction(x86NoPrefix, m_is64, opcode, 1, reg, X86Operand::reg(reg));
}

void X86Encoder::test32(uint8_t reg)
{
    static constexpr uint8_t opcode[] = {0x85};
    instruction(x86NoPrefix, false, opcode, 1, reg, X86Operand::reg(reg));
}

void X86Encoder::movzx(uint8_t reg, const X86Operand& rm, uint32_t elementBytes)
{
    const uint8_t opcode[] = {0x0F, static_cast<uint8_t>(elementBytes == 1 ? 0xB6 : 0xB7)};
    instruction(x86NoPrefix, false, opcode, 2, reg, rm);
}

uint32_t X86Encoder::jnz32()
{
    m_code.reserve(6);
    m_code.put8(0x0F);
    m_code.put8(0x85);
    const uint32_t at = m_code.position();
    m_code.put32(0);
    return at;
}

void X86Encoder::jmp32(int32_t rel)
{
    m_code.reserve(5);
    m_code.put8(0xE9);
    m_code.put32(static_cast<uint32_t>(rel));
}

void X86Encoder::ret()
{
    m_code.put8(0xC3);
}

} // namespace Dyx::Linker::Detail::DynCl
