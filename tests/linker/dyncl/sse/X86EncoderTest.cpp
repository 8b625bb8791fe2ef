// The x86 encoding of the SSE backend: each case's bytes are fixed by hand from the
// instruction formats and cross-checked by an independent decoder (capstone), which must
// read exactly one instruction with the expected mnemonic and operands.
#include "linker/dyncl/sse/X86Encoder.h"

#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {
namespace {

namespace R = X86Reg;

// A size of 0 with empty text stands for a failed decode, so callers need no separate error flag.
struct DecodedInstruction {
    size_t size = 0;
    std::string text;
};

// Decodes the first instruction of the bytes; size 0 when the decoder rejects them.
DecodedInstruction decodeOne(const std::vector<uint8_t>& bytes, bool is64)
{
    csh handle = 0;
    DecodedInstruction out;
    // Once the handle is open, the code below reaches cs_close() whether or not decoding succeeds.
    if (cs_open(CS_ARCH_X86, is64 ? CS_MODE_64 : CS_MODE_32, &handle) != CS_ERR_OK) {
        return out;
    }
    cs_insn* insn = nullptr;
    // The 0 is the address given to the first byte, so branch targets in the text count from the
    // start of the bytes. A JNZ of six bytes with displacement 0 prints as "jne 6". A five-byte
    // JMP with displacement -10 ends at 5 and lands on -5, printed as 0xfffffffffffffffb. The 1
    // limits decoding to one instruction.
    if (cs_disasm(handle, bytes.data(), bytes.size(), 0, 1, &insn) == 1) {
        out.size = insn[0].size;
        // The space is added even without operands, which is why the case for RET expects "ret "
        // with a trailing blank.
        out.text = std::string(insn[0].mnemonic) + " " + insn[0].op_str;
        // Freed only when one instruction was returned; otherwise insn is still null.
        cs_free(insn, 1);
    }
    cs_close(&handle);
    return out;
}

// Comparing byte strings as text makes a failed expectation print both encodings readably, for
// instance "0F 58 CA ".
std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    // Room for two digits, the blank and the terminating zero.
    char buf[4];
    for (uint8_t b : bytes) {
        snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

struct EncoderCase {
    const char* name;
    // Selects the mode of the encoder and of the decoder alike. The same bytes can mean something
    // else in the other mode: 0x48 is a REX prefix only in 64-bit code.
    bool is64;
    // Must emit exactly one instruction, because the test compares the decoded size with the whole
    // output.
    std::function<void(X86Encoder&)> emit;
    std::vector<uint8_t> bytes;
    const char* text;  // as the decoder prints it
};

// Marks the operand as four bytes wide, which makes the encoder pick the scalar twin: Addps is
// then written as addss, with the F3 prefix and a dword operand.
X86Operand scalarMem(uint8_t base, int32_t displacement)
{
    return X86Operand::memory(base, displacement).asScalar();
}

// The expected bytes can be checked by hand. For addps xmm10, xmm15 the low three bits of the
// registers are 2 and 7, so the ModRM byte is 0xC0 + 2 * 8 + 7 = 0xD7. The fourth bits go into the
// prefix: 0x40 plus 4 for the destination and 1 for the source gives 0x45. When both registers are
// below 8 and no 64-bit width is needed, the prefix is left out.
const std::vector<EncoderCase>& encoderCases()
{
    using I = SseInstr;
    using X = X86Operand;
    // Differs from the default rule for negative values: -8 would fit a signed byte, yet under
    // this rule it is written as F8 FF FF FF. The lambdas capture it by value because they outlive
    // this call.
    const auto frame = DisplacementRule::FrameUnsigned;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<EncoderCase> cases = {
        // Register operands, REX.R for a destination of 8-15, REX.B for a source.
        {"addps reg reg", true, [](X86Encoder& e) { e.sse(I::Addps, 1, X::reg(2)); }, {0x0F, 0x58, 0xCA}, "addps xmm1, xmm2"},
        {"addps xmm8 dest", true, [](X86Encoder& e) { e.sse(I::Addps, 8, X::reg(1)); }, {0x44, 0x0F, 0x58, 0xC1}, "addps xmm8, xmm1"},
        {"addps xmm9 source", true, [](X86Encoder& e) { e.sse(I::Addps, 1, X::reg(9)); }, {0x41, 0x0F, 0x58, 0xC9}, "addps xmm1, xmm9"},
        {"addps both high", true, [](X86Encoder& e) { e.sse(I::Addps, 10, X::reg(15)); }, {0x45, 0x0F, 0x58, 0xD7}, "addps xmm10, xmm15"},
        // Scalar twins for 4-byte memory operands; a register operand stays packed.
        {"addss scalar memory", true, [](X86Encoder& e) { e.sse(I::Addps, 0, scalarMem(R::ax, 16)); }, {0xF3, 0x0F, 0x58, 0x40, 0x10}, "addss xmm0, dword ptr [rax + 0x10]"},
        {"scalar flag on register", true, [](X86Encoder& e) { e.sse(I::Mulps, 0, X::reg(1).asScalar()); }, {0x0F, 0x59, 0xC1}, "mulps xmm0, xmm1"},
        {"roundss scalar", true, [](X86Encoder& e) { e.sse(I::Roundps, 1, scalarMem(R::ax, 4), 3); }, {0x66, 0x0F, 0x3A, 0x0A, 0x48, 0x04, 0x03}, "roundss xmm1, dword ptr [rax + 4], 3"},
        {"cmpss scalar", true, [](X86Encoder& e) { e.sse(I::Cmpps, 2, scalarMem(R::ax, 0x20), 1); }, {0xF3, 0x0F, 0xC2, 0x50, 0x20, 0x01}, "cmpltss xmm2, dword ptr [rax + 0x20]"},
        // Displacement sizes: -128 and 127 in one byte, 128 in four.
        {"disp -128", true, [](X86Encoder& e) { e.sse(I::Mulps, 3, X::memory(R::cx, -128)); }, {0x0F, 0x59, 0x59, 0x80}, "mulps xmm3, xmmword ptr [rcx - 0x80]"},
        {"disp 127", true, [](X86Encoder& e) { e.sse(I::Mulps, 3, X::memory(R::cx, 127)); }, {0x0F, 0x59, 0x59, 0x7F}, "mulps xmm3, xmmword ptr [rcx + 0x7f]"},
        {"disp 128", true, [](X86Encoder& e) { e.sse(I::Mulps, 3, X::memory(R::cx, 128)); }, {0x0F, 0x59, 0x99, 0x80, 0x00, 0x00, 0x00}, "mulps xmm3, xmmword ptr [rcx + 0x80]"},
        {"disp -129", true, [](X86Encoder& e) { e.sse(I::Subps, 3, X::memory(R::cx, -129)); }, {0x0F, 0x5C, 0x99, 0x7F, 0xFF, 0xFF, 0xFF}, "subps xmm3, xmmword ptr [rcx - 0x81]"},
        // RSP bases always carry the SIB byte 0x24, also with mod 0; R12 needs it too.
        {"rsp base mod 0", true, [](X86Encoder& e) { e.sse(I::MovdqaLoad, 0, X::memory(R::sp, 0)); }, {0x66, 0x0F, 0x6F, 0x04, 0x24}, "movdqa xmm0, xmmword ptr [rsp]"},
        {"rsp base store", true, [](X86Encoder& e) { e.sse(I::MovdqaStore, 6, X::memory(R::sp, 16)); }, {0x66, 0x0F, 0x7F, 0x74, 0x24, 0x10}, "movdqa xmmword ptr [rsp + 0x10], xmm6"},
        {"r12 base", true, [](X86Encoder& e) { e.sse(I::MovdqaLoad, 0, X::memory(R::r12, 0)); }, {0x66, 0x41, 0x0F, 0x6F, 0x04, 0x24}, "movdqa xmm0, xmmword ptr [r12]"},
        // RBP and R13 cannot be a mod-0 base: a zero displacement byte is written instead.
        {"rbp base zero", true, [](X86Encoder& e) { e.sse(I::MovdqaLoad, 0, X::memory(R::bp, 0)); }, {0x66, 0x0F, 0x6F, 0x45, 0x00}, "movdqa xmm0, xmmword ptr [rbp]"},
        {"r13 base zero", true, [](X86Encoder& e) { e.sse(I::MovdqaLoad, 0, X::memory(R::r13, 0)); }, {0x66, 0x41, 0x0F, 0x6F, 0x45, 0x00}, "movdqa xmm0, xmmword ptr [r13]"},
        {"movdqu high reg high base", true, [](X86Encoder& e) { e.sse(I::MovdquLoad, 12, X::memory(R::r8, 4)); }, {0xF3, 0x45, 0x0F, 0x6F, 0x60, 0x04}, "movdqu xmm12, xmmword ptr [r8 + 4]"},
        {"movdqu store", true, [](X86Encoder& e) { e.sse(I::MovdquStore, 2, X::memory(R::si, 40)); }, {0xF3, 0x0F, 0x7F, 0x56, 0x28}, "movdqu xmmword ptr [rsi + 0x28], xmm2"},
        // 4- and 8-byte moves.
        {"movq load", true, [](X86Encoder& e) { e.sse(I::MovqLoad, 1, X::memory(R::ax, 8)); }, {0x66, 0x48, 0x0F, 0x6E, 0x48, 0x08}, "movq xmm1, qword ptr [rax + 8]"},
        {"movq store", true, [](X86Encoder& e) { e.sse(I::MovqStore, 9, X::memory(R::si, 48)); }, {0x66, 0x4C, 0x0F, 0x7E, 0x4E, 0x30}, "movq qword ptr [rsi + 0x30], xmm9"},
        {"movsd load", true, [](X86Encoder& e) { e.sse(I::MovsdLoad, 1, X::memory(R::ax, 12)); }, {0xF2, 0x0F, 0x10, 0x48, 0x0C}, "movsd xmm1, qword ptr [rax + 0xc]"},
        {"movsd store", true, [](X86Encoder& e) { e.sse(I::MovsdStore, 1, X::memory(R::ax, 12)); }, {0xF2, 0x0F, 0x11, 0x48, 0x0C}, "movsd qword ptr [rax + 0xc], xmm1"},
        {"movd to xmm", true, [](X86Encoder& e) { e.sse(I::MovdToXmm, 0, X::reg(R::bp)); }, {0x66, 0x0F, 0x6E, 0xC5}, "movd xmm0, ebp"},
        {"movd from xmm", true, [](X86Encoder& e) { e.sse(I::MovdFromXmm, 11, X::reg(R::bp)); }, {0x66, 0x44, 0x0F, 0x7E, 0xDD}, "movd ebp, xmm11"},
        {"movss lane 0", true, [](X86Encoder& e) { e.sse(I::Movss, 0, X::reg(1)); }, {0xF3, 0x0F, 0x10, 0xC1}, "movss xmm0, xmm1"},
        // Immediate forms.
        {"pshufd", true, [](X86Encoder& e) { e.sse(I::Pshufd, 1, X::reg(2), 0x55); }, {0x66, 0x0F, 0x70, 0xCA, 0x55}, "pshufd xmm1, xmm2, 0x55"},
        {"shufps pack even", true, [](X86Encoder& e) { e.sse(I::Shufps, 0, X::reg(1), 0x88); }, {0x0F, 0xC6, 0xC1, 0x88}, "shufps xmm0, xmm1, 0x88"},
        {"cmpps nlt", true, [](X86Encoder& e) { e.sse(I::Cmpps, 2, X::reg(3), 5); }, {0x0F, 0xC2, 0xD3, 0x05}, "cmpnltps xmm2, xmm3"},
        {"roundps floor", true, [](X86Encoder& e) { e.sse(I::Roundps, 1, X::reg(2), 1); }, {0x66, 0x0F, 0x3A, 0x08, 0xCA, 0x01}, "roundps xmm1, xmm2, 1"},
        {"pslld imm high", true, [](X86Encoder& e) { e.shiftImmediate(SseShift::Left, 9, 23); }, {0x66, 0x41, 0x0F, 0x72, 0xF1, 0x17}, "pslld xmm9, 0x17"},
        {"psrad imm", true, [](X86Encoder& e) { e.shiftImmediate(SseShift::RightArithmetic, 2, 31); }, {0x66, 0x0F, 0x72, 0xE2, 0x1F}, "psrad xmm2, 0x1f"},
        {"psrld imm", true, [](X86Encoder& e) { e.shiftImmediate(SseShift::RightLogical, 3, 1); }, {0x66, 0x0F, 0x72, 0xD3, 0x01}, "psrld xmm3, 1"},
        {"pslld by register", true, [](X86Encoder& e) { e.sse(I::Pslld, 4, X::reg(5)); }, {0x66, 0x0F, 0xF2, 0xE5}, "pslld xmm4, xmm5"},
        // SSE4.1 integer forms.
        {"pmulld", true, [](X86Encoder& e) { e.sse(I::Pmulld, 11, X::reg(3)); }, {0x66, 0x44, 0x0F, 0x38, 0x40, 0xDB}, "pmulld xmm11, xmm3"},
        {"pminsd", true, [](X86Encoder& e) { e.sse(I::Pminsd, 0, X::reg(1)); }, {0x66, 0x0F, 0x38, 0x39, 0xC1}, "pminsd xmm0, xmm1"},
        {"pmaxsd memory", true, [](X86Encoder& e) { e.sse(I::Pmaxsd, 0, X::memory(R::ax, 32)); }, {0x66, 0x0F, 0x38, 0x3D, 0x40, 0x20}, "pmaxsd xmm0, xmmword ptr [rax + 0x20]"},
        // Bit and integer forms.
        {"pxor self", true, [](X86Encoder& e) { e.sse(I::Pxor, 5, X::reg(5)); }, {0x66, 0x0F, 0xEF, 0xED}, "pxor xmm5, xmm5"},
        {"pcmpeqd high", true, [](X86Encoder& e) { e.sse(I::Pcmpeqd, 13, X::reg(13)); }, {0x66, 0x45, 0x0F, 0x76, 0xED}, "pcmpeqd xmm13, xmm13"},
        {"pandn constant", true, [](X86Encoder& e) { e.sse(I::Pandn, 0, X::memory(R::cx, 64)); }, {0x66, 0x0F, 0xDF, 0x41, 0x40}, "pandn xmm0, xmmword ptr [rcx + 0x40]"},
        {"cvttps2dq", true, [](X86Encoder& e) { e.sse(I::Cvttps2dq, 0, X::reg(1)); }, {0xF3, 0x0F, 0x5B, 0xC1}, "cvttps2dq xmm0, xmm1"},
        {"cvtdq2ps", true, [](X86Encoder& e) { e.sse(I::Cvtdq2ps, 0, X::reg(1)); }, {0x0F, 0x5B, 0xC1}, "cvtdq2ps xmm0, xmm1"},
        {"punpcklqdq", true, [](X86Encoder& e) { e.sse(I::Punpcklqdq, 7, X::reg(14)); }, {0x66, 0x41, 0x0F, 0x6C, 0xFE}, "punpcklqdq xmm7, xmm14"},
        {"pmuludq", true, [](X86Encoder& e) { e.sse(I::Pmuludq, 1, X::reg(2)); }, {0x66, 0x0F, 0xF4, 0xCA}, "pmuludq xmm1, xmm2"},
        // Gathers through [pixel table + index * scale].
        {"movaps gather", true, [](X86Encoder& e) { e.sse(I::Movaps, 1, X::indexed(R::r10, R::bp, 8)); }, {0x41, 0x0F, 0x28, 0x0C, 0xEA}, "movaps xmm1, xmmword ptr [r10 + rbp*8]"},
        {"movss gather", true, [](X86Encoder& e) { e.sse(I::Movss, 3, X::indexed(R::r10, R::bp, 4)); }, {0xF3, 0x41, 0x0F, 0x10, 0x1C, 0xAA}, "movss xmm3, dword ptr [r10 + rbp*4]"},
        {"movq gather", true, [](X86Encoder& e) { e.sse(I::MovqGather, 3, X::indexed(R::r10, R::bp, 8)); }, {0xF3, 0x41, 0x0F, 0x7E, 0x1C, 0xEA}, "movq xmm3, qword ptr [r10 + rbp*8]"},
        {"movzx byte", true, [](X86Encoder& e) { e.movzx(R::bp, X::indexed(R::r10, R::bp, 1), 1); }, {0x41, 0x0F, 0xB6, 0x2C, 0x2A}, "movzx ebp, byte ptr [r10 + rbp]"},
        {"movzx word", true, [](X86Encoder& e) { e.movzx(R::bp, X::indexed(R::r10, R::bp, 2), 2); }, {0x41, 0x0F, 0xB7, 0x2C, 0x6A}, "movzx ebp, word ptr [r10 + rbp*2]"},
        {"indexed high index", true, [](X86Encoder& e) { e.sse(I::Movaps, 0, X::indexed(R::ax, R::r11, 2)); }, {0x42, 0x0F, 0x28, 0x04, 0x58}, "movaps xmm0, xmmword ptr [rax + r11*2]"},
        // General registers of 64-bit code: REX.W.
        {"mov pool base", true, [](X86Encoder& e) { e.movLoad(R::ax, X::memory(R::si, 0)); }, {0x48, 0x8B, 0x06}, "mov rax, qword ptr [rsi]"},
        {"mov slot base mode 3", true, [](X86Encoder& e) { e.movLoad(R::r8, X::memory(R::dx, 8)); }, {0x4C, 0x8B, 0x42, 0x08}, "mov r8, qword ptr [rdx + 8]"},
        {"mov item", true, [](X86Encoder& e) { e.movLoad(R::r9, X::memory(R::r8, 56)); }, {0x4D, 0x8B, 0x48, 0x38}, "mov r9, qword ptr [r8 + 0x38]"},
        {"add rsp imm8", true, [](X86Encoder& e) { e.addImmediate(R::sp, -24); }, {0x48, 0x83, 0xC4, 0xE8}, "add rsp, -0x18"},
        {"add rsp imm32", true, [](X86Encoder& e) { e.addImmediate(R::sp, -200); }, {0x48, 0x81, 0xC4, 0x38, 0xFF, 0xFF, 0xFF}, "add rsp, -0xc8"},
        {"add r9 192", true, [](X86Encoder& e) { e.addImmediate(R::r9, 192); }, {0x49, 0x81, 0xC1, 0xC0, 0x00, 0x00, 0x00}, "add r9, 0xc0"},
        {"add index self", true, [](X86Encoder& e) { e.addSelf(R::bp); }, {0x48, 0x03, 0xED}, "add rbp, rbp"},
        {"test", true, [](X86Encoder& e) { e.test32(R::bp); }, {0x85, 0xED}, "test ebp, ebp"},
        {"jnz", true, [](X86Encoder& e) { e.jnz32(); }, {0x0F, 0x85, 0x00, 0x00, 0x00, 0x00}, "jne 6"},
        {"jmp back", true, [](X86Encoder& e) { e.jmp32(-10); }, {0xE9, 0xF6, 0xFF, 0xFF, 0xFF}, "jmp 0xfffffffffffffffb"},
        {"ret", true, [](X86Encoder& e) { e.ret(); }, {0xC3}, "ret "},
        // Frame saves: the unsigned rule (1-127 one byte, 128 and negatives four).
        {"frame save 100", true, [frame](X86Encoder& e) { e.movStore(X::memory(R::sp, 100, frame), R::bp); }, {0x48, 0x89, 0x6C, 0x24, 0x64}, "mov qword ptr [rsp + 0x64], rbp"},
        {"frame save 160", true, [frame](X86Encoder& e) { e.movStore(X::memory(R::sp, 160, frame), R::bp); }, {0x48, 0x89, 0xAC, 0x24, 0xA0, 0x00, 0x00, 0x00}, "mov qword ptr [rsp + 0xa0], rbp"},
        {"frame save -8", true, [frame](X86Encoder& e) { e.movStore(X::memory(R::sp, -8, frame), R::bp); }, {0x48, 0x89, 0xAC, 0x24, 0xF8, 0xFF, 0xFF, 0xFF}, "mov qword ptr [rsp - 8], rbp"},
        {"frame xmm15 save", true, [frame](X86Encoder& e) { e.sse(I::MovdqaStore, 15, X::memory(R::sp, 144, frame)); }, {0x66, 0x44, 0x0F, 0x7F, 0xBC, 0x24, 0x90, 0x00, 0x00, 0x00}, "movdqa xmmword ptr [rsp + 0x90], xmm15"},
        // 32-bit code: no REX, no W.
        {"32 mov eax esp", false, [](X86Encoder& e) { e.movEaxEsp(); }, {0x8B, 0xC4}, "mov eax, esp"},
        {"32 and esp", false, [](X86Encoder& e) { e.andEspAlign16(); }, {0x83, 0xE4, 0xF0}, "and esp, 0xfffffff0"},
        {"32 add esp", false, [](X86Encoder& e) { e.addImmediate(R::sp, -47); }, {0x83, 0xC4, 0xD1}, "add esp, -0x2f"},
        {"32 save esp", false, [frame](X86Encoder& e) { e.movStore(X::memory(R::sp, 16, frame), R::ax); }, {0x89, 0x44, 0x24, 0x10}, "mov dword ptr [esp + 0x10], eax"},
        {"32 slot base", false, [](X86Encoder& e) { e.movLoad(R::bx, X::memory(R::dx, 4)); }, {0x8B, 0x5A, 0x04}, "mov ebx, dword ptr [edx + 4]"},
        {"32 movdqa", false, [](X86Encoder& e) { e.sse(I::MovdqaLoad, 7, X::memory(R::cx, 48)); }, {0x66, 0x0F, 0x6F, 0x79, 0x30}, "movdqa xmm7, xmmword ptr [ecx + 0x30]"},
    };
    return cases;
}

// Checks a case twice, against the fixed bytes and against what the decoder reads. A wrong
// expectation written by hand thus fails the text check even if the encoder produces the same
// wrong bytes.
TEST(X86Encoder, EncodesEachFormAsTheDecoderReadsIt)
{
    for (const EncoderCase& c : encoderCases()) {
        // Names the case in any failure below, since all cases share the same expectation lines.
        SCOPED_TRACE(c.name);
        // A fresh buffer per case keeps positions at 0, which the branch targets in the expected
        // text assume.
        X86Code code;
        X86Encoder encoder(code, c.is64);
        c.emit(encoder);
        EXPECT_EQ(hex(code.bytes()), hex(c.bytes));
        const DecodedInstruction decoded = decodeOne(code.bytes(), c.is64);
        // The decoder stops after one instruction, so surplus bytes would show here as a decoded
        // size smaller than the output. A rejected encoding shows as 0.
        EXPECT_EQ(decoded.size, code.bytes().size()) << hex(code.bytes());
        EXPECT_EQ(decoded.text, c.text);
        // These operands have plain displacements; only operands made by X86Operand::reference()
        // may leave an entry to be resolved later.
        EXPECT_TRUE(code.references().empty());
    }
}

// A recorded position is an offset into the whole code, not into its instruction. The instructions
// start at 0, 9 and 17 with displacements after 5, 4 and 4 bytes, which gives 5, 13 and 21. An
// extra or missing prefix byte would move them.
TEST(X86Encoder, RecordsReferencesAtTheFirstDisplacementByte)
{
    X86Code code;
    X86Encoder encoder(code, true);
    // Parameter load through the slot base: the placeholder always takes four bytes.
    encoder.sse(SseInstr::MovdToXmm, 2, X86Operand::reference(X86Reg::r8, 0x40000001, 7, 33));
    // Pool constant folded into a scalar add.
    encoder.sse(SseInstr::Addps, 1, X86Operand::reference(X86Reg::ax, 0x40000000, 11, 5).asScalar());
    // A placeholder of 0 keeps its four bytes as well.
    encoder.sse(SseInstr::MovdqaLoad, 0, X86Operand::reference(X86Reg::cx, 0, 9, 2));

    // Displacements are stored low byte first, so 0x40000001 appears as 01 00 00 40. The last
    // ModRM byte is 0x81, the four-byte form, although a plain zero displacement on this base
    // would need none.
    const std::vector<uint8_t> expected = {
        0x66, 0x41, 0x0F, 0x6E, 0x90, 0x01, 0x00, 0x00, 0x40,
        0xF3, 0x0F, 0x58, 0x88, 0x00, 0x00, 0x00, 0x40,
        0x66, 0x0F, 0x6F, 0x81, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(hex(code.bytes()), hex(expected));
    // An assertion rather than an expectation, because the loop below indexes three entries.
    ASSERT_EQ(code.references().size(), 3u);
    // Each entry is the position followed by the last two arguments given to
    // X86Operand::reference(), which must come back unchanged and in the order of emission.
    const X86CodeReference want[] = {{5, 7, 33}, {13, 11, 5}, {21, 9, 2}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(code.references()[i].position, want[i].position) << i;
        EXPECT_EQ(code.references()[i].kind, want[i].kind) << i;
        EXPECT_EQ(code.references()[i].value, want[i].value) << i;
    }
    // Only the first instruction is decoded, although two more follow. The placeholder reads as an
    // ordinary displacement until something replaces it.
    const DecodedInstruction first = decodeOne(code.bytes(), true);
    EXPECT_EQ(first.text, "movd xmm2, dword ptr [r8 + 0x40000001]");
}

// Walks through the layout of a loop with an exit in its middle: MOVD at 0, TEST at 4, JNZ at 6,
// ADDPS at 12, JMP at 15 and RET at 20. Branch displacements count from the end of the branch
// instruction, so both jumps need the length of the code around them.
TEST(X86Encoder, PatchedLoopExitJumpsPastTheBackEdge)
{
    X86Code code;
    X86Encoder encoder(code, true);
    const uint32_t loopStart = code.position();
    encoder.sse(SseInstr::MovdFromXmm, 0, X86Operand::reg(X86Reg::bp));
    encoder.test32(X86Reg::bp);
    // Returns the position of the four displacement bytes, here 8, not the start of the JNZ. Its
    // target is unknown at this point, so the field stays 0 until it is patched.
    const uint32_t exit = encoder.jnz32();
    encoder.sse(SseInstr::Addps, 0, X86Operand::reg(1));
    // Back edge: rel32 from the end of the JMP; the exit lands right after it.
    const uint32_t jmpAt = code.position();
    // The JMP is not written yet, so its five bytes, one opcode and four of displacement, are
    // added by hand. The exit branch ends at 8 + 4 = 12 and must reach 20, so 8 is stored.
    code.patch32(exit, (jmpAt + 5) - (exit + 4));
    // The subtraction is unsigned and wraps: 0 - 20 gives 0xFFFFFFEC, which the cast turns into
    // -20, the way back to the loop start.
    encoder.jmp32(static_cast<int32_t>(loopStart - (jmpAt + 5)));
    encoder.ret();

    csh handle = 0;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_64, &handle), CS_ERR_OK);
    cs_insn* insn = nullptr;
    // Here a count of 0 asks for all instructions, unlike the limit of 1 in decodeOne(). The
    // address is again 0, so printed targets equal code positions.
    const size_t count = cs_disasm(handle, code.bytes().data(), code.bytes().size(), 0, 0, &insn);
    // Guards the fixed indexes below: entry 2 is the JNZ and entry 4 the JMP. A wrong instruction
    // length would usually change this count too.
    ASSERT_EQ(count, 6u);
    EXPECT_STREQ(insn[2].mnemonic, "jne");
    // The target is formatted as the decoder prints it, so 20 becomes "0x14".
    EXPECT_EQ(std::string(insn[2].op_str), "0x" + [&] { char b[16]; snprintf(b, sizeof b, "%x", jmpAt + 5); return std::string(b); }());
    EXPECT_STREQ(insn[4].mnemonic, "jmp");
    // The decoder prints small numbers without a 0x prefix, so the loop start at 0 reads as "0".
    EXPECT_EQ(std::string(insn[4].op_str), "0");
    cs_free(insn, count);
    cs_close(&handle);
    // A patch writes four bytes, and only two are left at this position, so it must be refused
    // instead of running past the end.
    EXPECT_THROW(code.patch32(code.position() - 2, 0), std::out_of_range);
}

// In 32-bit code the bytes 0x40 to 0x4F are INC and DEC instructions. A REX prefix written there
// would silently become a different instruction, so the encoder has to throw.
TEST(X86Encoder, RefusesRexPrefixesIn32BitCode)
{
    X86Code code;
    X86Encoder encoder(code, false);
    // Register 8 needs the prefix for its fourth bit.
    EXPECT_THROW(encoder.sse(SseInstr::Addps, 8, X86Operand::reg(1)), std::logic_error);
    // Both registers are low here; it is the 64-bit width of this MOVQ form that needs the prefix.
    EXPECT_THROW(encoder.sse(SseInstr::MovqLoad, 1, X86Operand::memory(X86Reg::ax, 8)), std::logic_error);
    // The refusal must come before the first byte is written. MOVQ starts with 0x66, and a stray
    // prefix left behind would attach itself to the next instruction.
    EXPECT_TRUE(code.bytes().empty());
}

// Checks the predicate on both sides, so that one which gives the same answer for everything
// fails.
TEST(X86Encoder, MarksTheSse41Forms)
{
    for (SseInstr instr : {SseInstr::Roundps, SseInstr::Pmulld, SseInstr::Pminsd, SseInstr::Pmaxsd}) {
        // The number is printed because a scoped enumerator has no text form of its own in the
        // failure message.
        EXPECT_TRUE(isSse41(instr)) << static_cast<int>(instr);
    }
    // These belong to SSE and SSE2. Pmuludq stands here as the older counterpart of Pmulld: it
    // multiplies only the even lanes and gives 64-bit products.
    for (SseInstr instr : {SseInstr::Addps, SseInstr::Cvttps2dq, SseInstr::Pmuludq, SseInstr::MovqLoad}) {
        EXPECT_FALSE(isSse41(instr)) << static_cast<int>(instr);
    }
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
