#pragma once
// x86-64 instruction encoding: registers, memory operands and the instructions SSE code uses.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// Register numbers in the processor's order; general and XMM registers share them and the
// instruction decides which file a field names.
namespace X86Reg {
inline constexpr uint8_t ax = 0, cx = 1, dx = 2, bx = 3, sp = 4, bp = 5, si = 6, di = 7;
inline constexpr uint8_t r8 = 8, r9 = 9, r10 = 10, r11 = 11, r12 = 12, r13 = 13, r14 = 14, r15 = 15;
} // namespace X86Reg

// How a memory displacement picks its size: the general signed rule ([-128, 127] in one
// byte), or the rule of the frame's saves and restores (1-127 in one byte, anything
// else but 0 in four).
enum class DisplacementRule : uint8_t { Signed, FrameUnsigned };

// The register or memory operand of one instruction (the ModRM.rm side).
struct X86Operand {
    uint8_t rex = 0;             // REX prefix the operand needs (0x40 | X | B), 0 for none
    uint8_t modrm = 0;           // mod and rm fields; the instruction adds the reg field
    uint8_t sib = 0;             // written only when mod != 3 and rm == 4
    int32_t displacement = 0;    // written as 1 or 4 bytes according to mod
    uint32_t referenceKind = 0;  // 0: none; else recorded at the first displacement byte
    uint64_t referenceValue = 0;
    bool scalar = false;         // a 4-byte element: arithmetic takes its scalar form

    static X86Operand reg(uint8_t r);
    static X86Operand memory(uint8_t base, int32_t displacement,
                             DisplacementRule rule = DisplacementRule::Signed);
    // [base + placeholder] whose final displacement the link fills in: always four bytes.
    static X86Operand reference(uint8_t base, int32_t placeholder, uint32_t kind, uint64_t value);
    // [base + index * scale], scale 1, 2, 4 or 8; the index is never RSP.
    static X86Operand indexed(uint8_t base, uint8_t index, uint8_t scale);

    X86Operand& asScalar() { scalar = true; return *this; }
    bool isRegister() const { return (modrm >> 6) == 3; }
    bool hasSib() const { return !isRegister() && (modrm & 7) == 4; }
};

struct X86CodeReference {
    uint32_t position = 0;  // of the first displacement byte
    uint32_t kind = 0;
    uint64_t value = 0;
};

// Growing code bytes with the references recorded at displacements.
class X86Code {
public:
    void reserve(std::size_t extra) { m_bytes.reserve(m_bytes.size() + extra); }
    uint32_t position() const { return static_cast<uint32_t>(m_bytes.size()); }
    void put8(uint8_t value) { m_bytes.push_back(value); }
    void put32(uint32_t value);
    // Overwrites four bytes already written.
    void patch32(uint32_t position, uint32_t value);
    void addReference(uint32_t kind, uint64_t value) { m_references.push_back({position(), kind, value}); }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    const std::vector<X86CodeReference>& references() const { return m_references; }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<X86CodeReference> m_references;
};

// SSE instructions of the backend: "reg" is the ModRM.reg side, the operand the rm side.
// Store forms name the stored register as reg. Forms with a scalar twin take it when the
// operand is a scalar memory operand.
enum class SseInstr : uint8_t {
    Pxor, Pcmpeqd, Movss, Punpcklqdq, Punpckhqdq, Punpckldq, Punpckhdq, Punpcklwd,
    Punpckhwd, Punpcklbw, Punpckhbw, Pshufd, Shufps, Pslld, Psrad, Psrld, Pand, Pandn, Por,
    Cvtdq2ps, Cvttps2dq, Addps, Subps, Mulps, Divps, Rcpps, Rsqrtps, Sqrtps, Minps, Maxps,
    Cmpps, Roundps, Paddd, Psubd, Pmuludq, Pmulld, Pminsd, Pmaxsd,
    MovdqaLoad, MovdqaStore, MovdquLoad, MovdquStore,
    MovdToXmm, MovdFromXmm,     // 4-byte moves between XMM and a general register or memory
    MovqLoad, MovqStore,        // 8-byte, 66 REX.W 0F 6E / 7E (64-bit code only)
    MovsdLoad, MovsdStore,      // 8-byte, F2 0F 10 / 11
    MovqGather,                 // 8-byte load F3 0F 7E
    Movaps,                     // 16-byte load 0F 28
    Count
};
// Shifts of each 32-bit lane by an immediate, in place (66 0F 72 /digit ib).
enum class SseShift : uint8_t { Left = 6, RightArithmetic = 4, RightLogical = 2 };
// True for the instructions that need SSE4.1.
bool isSse41(SseInstr instr);

// Writes x86 instructions into an X86Code. In 64-bit code (calling-convention modes 1
// and 3) general-register instructions carry REX.W. An instruction that needs a REX
// prefix in 32-bit code (a register of 8-15, MOVQ) is a programming error
// (std::logic_error).
class X86Encoder {
public:
    X86Encoder(X86Code& code, bool is64) : m_code(code), m_is64(is64) {}

    bool is64() const { return m_is64; }
    X86Code& code() { return m_code; }

    // SSE form; imm >= 0 appends an immediate byte (PSHUFD, SHUFPS, CMPPS, ROUNDPS).
    void sse(SseInstr instr, uint8_t reg, const X86Operand& rm, int imm = -1);
    void shiftImmediate(SseShift shift, uint8_t xmm, uint8_t count);

    void movLoad(uint8_t reg, const X86Operand& rm);         // MOV r, r/m   (8B /r)
    void movStore(const X86Operand& rm, uint8_t reg);        // MOV r/m, r   (89 /r)
    void movEaxEsp();                                        // 8B C4, 32-bit prologue
    void addImmediate(uint8_t reg, int32_t value);           // ADD r, imm8 / imm32
    void andEspAlign16();                                    // 83 E4 F0
    void addSelf(uint8_t reg);                               // ADD r, r (03 /r)
    void test32(uint8_t reg);                                // TEST r32, r32 (85 /r)
    // MOVZX r32, m8 or m16 (elementBytes 1 or 2).
    void movzx(uint8_t reg, const X86Operand& rm, uint32_t elementBytes);
    // JNZ rel32 with displacement 0; returns the position of the displacement.
    uint32_t jnz32();
    void jmp32(int32_t rel);                                 // E9 cd
    void ret();                                              // C3

private:
    void instruction(uint8_t prefix, bool rexW, const uint8_t* opcode, uint32_t opcodeLength,
                     uint8_t regField, const X86Operand& rm);
    void tail(uint8_t regField, const X86Operand& rm);

    X86Code& m_code;
    bool m_is64;
};

} // namespace Dyx::Linker::Detail::DynCl
