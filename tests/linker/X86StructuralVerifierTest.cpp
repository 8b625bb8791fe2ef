// The structural verifier that later checks every compiled function: a sound function of
// each mode family passes, and each kind of fault is reported.
#include "linker/dyncl/sse/X86Encoder.h"
#include "support/X86StructuralVerifier.h"

#include <gtest/gtest.h>

#include <functional>

namespace Dyx::Linker::Detail::DynCl {
namespace {

namespace Reg = X86Reg;
using Hook = std::function<void(X86Encoder&)>;

constexpr uint32_t mode3Frame = 40;

// A mode-3 function with a loop: XMM6 and RBP saved in the frame, pool and slot bases
// loaded from record B, a constant from record A, a loop whose exit tests lane 0, one
// output store. The hooks insert code before the saves, in the body and after the restores.
std::vector<uint8_t> mode3Function(const Hook& beforeSave, const Hook& inBody, const Hook& afterRestore)
{
    const auto frame = DisplacementRule::FrameUnsigned;
    X86Code code;
    X86Encoder e(code, true);
    e.addImmediate(Reg::sp, -static_cast<int32_t>(mode3Frame));
    beforeSave(e);
    e.sse(SseInstr::MovdqaStore, 6, X86Operand::memory(Reg::sp, 0, frame));
    e.movStore(X86Operand::memory(Reg::sp, 16, frame), Reg::bp);
    e.movLoad(Reg::ax, X86Operand::memory(Reg::dx, 0));
    e.movLoad(Reg::r8, X86Operand::memory(Reg::dx, 8));
    e.sse(SseInstr::MovdqaLoad, 0, X86Operand::reference(Reg::ax, 0x40000000, 11, 0));
    e.sse(SseInstr::MovdqaLoad, 6, X86Operand::memory(Reg::cx, 80));
    e.sse(SseInstr::Addps, 0, X86Operand::reg(6));
    const uint32_t loop = code.position();
    e.sse(SseInstr::MovdFromXmm, 0, X86Operand::reg(Reg::bp));
    e.test32(Reg::bp);
    const uint32_t exit = e.jnz32();
    e.sse(SseInstr::Mulps, 0, X86Operand::reg(6));
    inBody(e);
    code.patch32(exit, code.position() + 5 - (exit + 4));
    e.jmp32(static_cast<int32_t>(loop - (code.position() + 5)));
    e.sse(SseInstr::MovdqaStore, 0, X86Operand::memory(Reg::dx, 32));
    e.sse(SseInstr::MovdqaLoad, 6, X86Operand::memory(Reg::sp, 0, frame));
    e.movLoad(Reg::bp, X86Operand::memory(Reg::sp, 16, frame));
    afterRestore(e);
    e.addImmediate(Reg::sp, static_cast<int32_t>(mode3Frame));
    e.ret();
    return code.bytes();
}

void nothing(X86Encoder&) {}

TEST(X86StructuralVerifier, AcceptsSoundFunctions)
{
    EXPECT_EQ(verifyX86Function(mode3Function(nothing, nothing, nothing), {3, true, mode3Frame}),
              std::vector<std::string>{});
    // SSE4.1 forms are fine when the target has SSE4.1.
    const auto withRound = mode3Function(nothing, [](X86Encoder& e) { e.sse(SseInstr::Roundps, 0, X86Operand::reg(0), 1); }, nothing);
    EXPECT_EQ(verifyX86Function(withRound, {3, true, mode3Frame}), std::vector<std::string>{});

    // Mode 1: no frame; XMM6 is no callee-saved register there.
    X86Code code;
    X86Encoder e(code, true);
    e.movLoad(Reg::cx, X86Operand::memory(Reg::si, 8));
    e.sse(SseInstr::MovdToXmm, 6, X86Operand::reference(Reg::cx, 0x40000000, 7, 3).asScalar());
    e.sse(SseInstr::Mulps, 6, X86Operand::memory(Reg::di, 112));
    e.sse(SseInstr::MovdqaStore, 6, X86Operand::memory(Reg::si, 32));
    e.ret();
    EXPECT_EQ(verifyX86Function(code.bytes(), {1, false, 0}), std::vector<std::string>{});

    // 32-bit code keeps the caller's ESP in its frame and saves EBX, the slot base.
    X86Code code32;
    X86Encoder e32(code32, false);
    const auto frame = DisplacementRule::FrameUnsigned;
    e32.movEaxEsp();
    e32.addImmediate(Reg::sp, -47);
    e32.andEspAlign16();
    e32.movStore(X86Operand::memory(Reg::sp, 16, frame), Reg::ax);
    e32.movStore(X86Operand::memory(Reg::sp, 20, frame), Reg::bx);
    e32.movLoad(Reg::bx, X86Operand::memory(Reg::dx, 4));
    e32.sse(SseInstr::MovdqaLoad, 0, X86Operand::reference(Reg::bx, 0x40000000, 9, 1));
    e32.sse(SseInstr::MovdqaStore, 0, X86Operand::memory(Reg::dx, 32));
    e32.movLoad(Reg::bx, X86Operand::memory(Reg::sp, 20, frame));
    e32.movLoad(Reg::sp, X86Operand::memory(Reg::sp, 16, frame));
    e32.ret();
    EXPECT_EQ(verifyX86Function(code32.bytes(), {0, false, 32}), std::vector<std::string>{});
}

TEST(X86StructuralVerifier, ReportsEachFault)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> code;
        X86FunctionShape shape;
        const char* problem;
    };
    const X86FunctionShape shape3{3, false, mode3Frame};
    const auto withBody = [](const Hook& h) { return mode3Function(nothing, h, nothing); };
    std::vector<uint8_t> truncated = mode3Function(nothing, nothing, nothing);
    truncated.push_back(0x0F);
    std::vector<uint8_t> foreign = mode3Function(nothing, nothing, nothing);
    foreign.insert(foreign.begin(), 0x53);  // push rbx
    const Row rows[] = {
        {"SSE4.1 without it", withBody([](X86Encoder& e) { e.sse(SseInstr::Pmulld, 0, X86Operand::reg(1)); }), shape3, "SSE4.1 instruction without SSE4.1"},
        {"XMM6 before its save", mode3Function([](X86Encoder& e) { e.sse(SseInstr::Pxor, 6, X86Operand::reg(6)); }, nothing, nothing), shape3, "callee-saved xmm6 written"},
        {"RBP after its restore", mode3Function(nothing, nothing, [](X86Encoder& e) { e.sse(SseInstr::MovdFromXmm, 0, X86Operand::reg(Reg::bp)); }), shape3, "callee-saved rbp written"},
        {"R12 never saved", withBody([](X86Encoder& e) { e.movLoad(Reg::r12, X86Operand::memory(Reg::cx, 8)); }), shape3, "callee-saved r12 written"},
        {"foreign base", withBody([](X86Encoder& e) { e.sse(SseInstr::Addps, 0, X86Operand::memory(Reg::bx, 16)); }), shape3, "memory base rbx"},
        {"mode 1 base in mode 3", withBody([](X86Encoder& e) { e.sse(SseInstr::Addps, 0, X86Operand::memory(Reg::si, 16)); }), shape3, "memory base rsi"},
        {"index other than the gather index", withBody([](X86Encoder& e) { e.sse(SseInstr::Movaps, 1, X86Operand::indexed(Reg::r10, Reg::ax, 8)); }), shape3, "memory index rax"},
        {"stack outside the frame", withBody([](X86Encoder& e) { e.sse(SseInstr::MovdqaLoad, 1, X86Operand::memory(Reg::sp, 32)); }), shape3, "outside the frame"},
        {"negative stack offset", withBody([](X86Encoder& e) { e.sse(SseInstr::MovdqaLoad, 1, X86Operand::memory(Reg::sp, -16)); }), shape3, "outside the frame"},
        {"branch outside", withBody([](X86Encoder& e) { e.jmp32(1000); }), shape3, "branch target"},
        {"branch into an instruction", withBody([](X86Encoder& e) { e.jmp32(-3); }), shape3, "branch target"},
        {"undecodable tail", truncated, shape3, "do not decode"},
        {"foreign instruction", foreign, shape3, "instruction the backend never writes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> problems = verifyX86Function(row.code, row.shape);
        ASSERT_FALSE(problems.empty());
        bool found = false;
        for (const std::string& p : problems) {
            found |= p.find(row.problem) != std::string::npos;
        }
        EXPECT_TRUE(found) << problems.front();
    }
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
