// Register allocation and code emission of the SSE backend: frame shapes and prologue
// bytes, loop and image-item control flow, the allocation decisions that matter for
// soundness, and compiled functions run natively (modes 1 and 3, SSE4.1 on and off) in the
// execution harness against hand-computed results.
#include "linker/dyncl/sse/SseEmitter.h"
#include "linker/output/ByteBuffer.h"
#include "linker/output/OutputBuffer.h"
#include "linker/output/Piece.h"
#include "linker/output/PieceWriter.h"
#include "linker/dyncl/sse/SseOperationFlags.h"
#include "linker/dyncl/sse/SseRegisterAllocator.h"
#include "tests/linker/support/OperationEvaluator.h"
#include "tests/linker/support/SseTestFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>

namespace Dyx::Linker::Detail::DynCl {
namespace {

uint32_t sseBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// out[0] = (in0 + in1) * in0; the inputs are words 0 and 1 of the slot block.
void sseBuildSum(CompilerBase& c)
{
    const uint32_t a = c.loadSlot(1, MemoryKind::MemInput, 0);
    const uint32_t b = c.loadSlot(1, MemoryKind::MemInput, 4);
    const uint32_t s = c.appendOperation(OpCode::Add, 1, a, b);
    c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(OpCode::Mul, 1, s, a), 0);
}

TEST(SseFrame, SizesFollowDemandAndUsage)
{
    struct Case {
        uint32_t mode, demand, usage;
        SseFrame expected;
    };
    const Case cases[] = {
        {1, 5, 0x80, {0, 0, 0, 0}},
        {3, 6, 0x80, {0, 0, 0, 0}},
        {3, 7, 0x80, {0, 16, 1, 16}},
        {3, 9, 0x100, {0, 16 + 48, 3, 64}},
        {3, 20, 0x1000, {64, 16 + 160, 10, 240}},
        {1, 20, 0x1000, {64, 16, 0, 80}},
        {1, 16, 0, {0, 0, 0, 0}},
        {0, 3, 0, {0, 16, 0, 16}},
        {2, 10, 0x100, {32, 32, 0, 64}},
    };
    for (const Case& t : cases) {
        const SseFrame f = sseFrame(CpuTarget{1, t.mode}, t.demand, t.usage);
        EXPECT_EQ(f.spillBytes, t.expected.spillBytes) << t.mode << "/" << t.demand;
        EXPECT_EQ(f.saveBytes, t.expected.saveBytes) << t.mode << "/" << t.demand;
        EXPECT_EQ(f.savedXmm, t.expected.savedXmm) << t.mode << "/" << t.demand;
        EXPECT_EQ(f.frameBytes, t.expected.frameBytes) << t.mode << "/" << t.demand;
    }
}

TEST(SseFrame, PrologueAndEpilogueBytes)
{
    const std::vector<Operation> none;
    {
        // 64-bit without spills, saves or images: no frame code at all.
        X86Code code;
        SseEmitter e(CpuTarget{1, 1}, code, none, 4, 0x81, 1);
        e.finish();
        EXPECT_EQ(code.bytes(), (std::vector<uint8_t>{0x48, 0x8B, 0x06, 0x48, 0x8B, 0x4E, 0x08, 0xC3}));
    }
    {
        // Mode 3, nine registers and a loop: XMM6-8 and RBP saved above nothing spilled.
        X86Code code;
        SseEmitter e(CpuTarget{1, 3}, code, none, 9, 0x180, 1);
        EXPECT_EQ(e.frame().frameBytes, 72u);
        e.finish();
        const std::vector<uint8_t> expected = {
            0x48, 0x83, 0xC4, 0xB8,                    // ADD RSP, -72
            0x66, 0x0F, 0x7F, 0x34, 0x24,              // MOVDQA [RSP], XMM6
            0x66, 0x0F, 0x7F, 0x7C, 0x24, 0x10,        // MOVDQA [RSP+16], XMM7
            0x66, 0x44, 0x0F, 0x7F, 0x44, 0x24, 0x20,  // MOVDQA [RSP+32], XMM8
            0x48, 0x89, 0x6C, 0x24, 0x30,              // MOV [RSP+48], RBP
            0x4C, 0x8B, 0x42, 0x08,                    // MOV R8, [RDX+8]
            0x66, 0x0F, 0x6F, 0x34, 0x24,              // MOVDQA XMM6, [RSP]
            0x66, 0x0F, 0x6F, 0x7C, 0x24, 0x10,
            0x66, 0x44, 0x0F, 0x6F, 0x44, 0x24, 0x20,
            0x48, 0x8B, 0x6C, 0x24, 0x30,              // MOV RBP, [RSP+48]
            0x48, 0x83, 0xC4, 0x48,                    // ADD RSP, 72
            0xC3};
        EXPECT_EQ(code.bytes(), expected);
        EXPECT_EQ(verifyX86Function(code.bytes(), {3, true, 72}), std::vector<std::string>{});
    }
    {
        // 32-bit code keeps the caller's ESP in every frame and restores it last.
        X86Code code;
        SseEmitter e(CpuTarget{0, 0}, code, none, 2, 0, 1);
        e.finish();
        const std::vector<uint8_t> expected = {0x8B, 0xC4, 0x83, 0xC4, 0xE1, 0x83, 0xE4, 0xF0, 0x89, 0x04, 0x24,
                                               0x8B, 0x24, 0x24, 0xC3};
        EXPECT_EQ(code.bytes(), expected);
    }
}

// Records for the emitter alone, with registers already given.
Operation sseRecord(OpCode code, uint32_t immediate, uint32_t dest = noOperation, uint32_t source0 = noOperation)
{
    Operation op;
    op.opcode = static_cast<uint32_t>(code);
    op.width = 1;
    op.immediate = immediate;
    op.destRegister = dest;
    op.sourceRegister[0] = source0;
    return op;
}

TEST(SseEmitter, ImageItemsAndLoopExits)
{
    const std::vector<Operation> none;
    X86Code code;
    SseEmitter e(CpuTarget{1, 1}, code, none, 2, 0x180 | 0x1000, 1);
    const uint32_t bodyStart = code.position();
    e.emit(sseRecord(OpCode::LoopBegin, 7));
    // After the label the item register is reloaded: item 0 needs only the pixel table.
    const uint32_t select0 = code.position();
    e.emit(sseRecord(OpCode::SelectItem, 0));
    EXPECT_EQ(std::vector<uint8_t>(code.bytes().begin() + select0, code.bytes().end()),
              (std::vector<uint8_t>{0x4D, 0x8B, 0x11}));  // MOV R10, [R9]
    const uint32_t select3 = code.position();
    e.emit(sseRecord(OpCode::SelectItem, 3));
    EXPECT_EQ(std::vector<uint8_t>(code.bytes().begin() + select3, code.bytes().end()),
              (std::vector<uint8_t>{0x49, 0x81, 0xC1, 0xC0, 0x00, 0x00, 0x00, 0x4D, 0x8B, 0x11}));  // ADD R9, 192
    e.emit(sseRecord(OpCode::BreakIfNonZero, 7, noOperation, 1));
    const uint32_t exit1 = code.position() - 4;
    e.emit(sseRecord(OpCode::BreakIfNonZero, 7, noOperation, 0));
    const uint32_t exit2 = code.position() - 4;
    const uint32_t jmpAt = code.position();
    e.emit(sseRecord(OpCode::LoopEnd, 7));
    const uint32_t after = jmpAt + 5;
    auto rel = [&](uint32_t at) {
        int32_t v;
        std::memcpy(&v, code.bytes().data() + at, 4);
        return v;
    };
    EXPECT_EQ(exit1 + 4 + rel(exit1), after);
    EXPECT_EQ(exit2 + 4 + rel(exit2), after);
    EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(after) + rel(jmpAt + 1)), bodyStart);
    e.finish();
    const auto frame = e.frame().frameBytes;
    EXPECT_EQ(verifyX86Function(code.bytes(), {1, true, frame}), std::vector<std::string>{});
}

// Code copied into the code piece keeps its references at their places in the piece,
// behind whatever the piece held before.
TEST(SseCodeGeneration, CodeJoinsThePieceWithItsReferences)
{
    SseTestFunction f(3, 1);
    CompilerBase& c = f.c();
    const uint32_t k = c.constantVector({sseBits(1.5f), sseBits(2.5f), sseBits(3.5f), sseBits(4.5f)}, 4);
    c.storeSlot(4, MemoryKind::MemTable9, c.appendOperation(OpCode::Mul, 4, c.loadSlot(4, MemoryKind::MemTable9, 0), k), 16);
    const X86Code& code = f.compile();
    ASSERT_EQ(code.references().size(), 3u);

    ByteBuffer backing;
    OutputBuffer store(backing);
    Piece piece;
    PieceWriter out;
    out.open(piece, store);
    out.reserve(3);
    out.putBytes("abc", 3);
    appendX86Code(out, code);
    out.close();
    ASSERT_EQ(piece.length, 3 + code.bytes().size());
    EXPECT_EQ(0, std::memcmp(store.bytes() + piece.start + 3, code.bytes().data(), code.bytes().size()));
    ASSERT_EQ(piece.refs.size(), code.references().size());
    for (std::size_t i = 0; i < piece.refs.size(); ++i) {
        EXPECT_EQ(piece.refs[i].offset, 3 + code.references()[i].position);
        EXPECT_EQ(piece.refs[i].kind, static_cast<int32_t>(code.references()[i].kind));
        EXPECT_EQ(piece.refs[i].value, code.references()[i].value);
    }
}

TEST(SseAllocation, DecisionsThatKeepCodeSound)
{
    // A dead load has no code; a uniform load read once is folded into its reader.
    SseTestFunction f(3, 1);
    CompilerBase& c = f.c();
    c.loadSlot(1, MemoryKind::MemInput, 0);
    const uint32_t a = c.loadSlot(4, MemoryKind::MemTable9, 0);
    const uint32_t k4 = c.constantVector({sseBits(1.5f), sseBits(2.5f), sseBits(3.5f), sseBits(4.5f)}, 4);
    const uint32_t k2 = c.constantVector({sseBits(7.5f), sseBits(8.5f), 0, 0}, 2);
    const uint32_t s = c.appendOperation(OpCode::Add, 4, a, k4);
    const uint32_t t = c.appendOperation(OpCode::Add, 4, s, k2);
    c.storeSlot(4, MemoryKind::MemTable9, t, 0);
    f.compile(0x80);
    const auto& ops = f.unit().operations;
    EXPECT_TRUE(ops[0].flags & RecordFlag::NoCode);
    EXPECT_EQ(ops[s].sourceRegister[1], noOperation) << "a 16-byte pool row folds";
    // A pair of the pool is only 8-byte aligned: a packed instruction must not read it.
    EXPECT_NE(ops[t].sourceRegister[1], noOperation);
    EXPECT_EQ(f.unit().constants[ops[k2].immediate].widestWidth, 2u);
    EXPECT_EQ(f.problems(), std::vector<std::string>{});
}

TEST(SseAllocation, SpillsEveryLiveRegisterBeforeALoop)
{
    SseTestFunction f(1, 1);
    CompilerBase& c = f.c();
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 16; ++i) {
        values.push_back(c.appendOperation(OpCode::IntToFloat, 4, c.loadSlot(4, MemoryKind::MemTable9, 4 * i)));
    }
    const uint32_t begin = c.appendOperation(OpCode::LoopBegin, 1, noOperation, noOperation, noOperation, 1);
    c.appendOperation(OpCode::BreakIfNonZero, 1, c.allOnesValue(), noOperation, noOperation, 1);
    c.appendOperation(OpCode::LoopEnd, 1, noOperation, noOperation, noOperation, 1);
    uint32_t sum = values[0];
    for (uint32_t i = 1; i < 16; ++i) {
        sum = c.appendOperation(OpCode::Add, 4, sum, values[i]);
    }
    c.storeSlot(1, MemoryKind::MemOutput, sum, 0);
    // The loop bit is left out on purpose: the loop's exit test still must not clobber RBP.
    f.compile(0x80);
    uint32_t spills = 0;
    for (const MoveRecord& m : f.unit().moves) {
        spills += m.before == begin && m.from < 16 && m.to >= 16 ? 1 : 0;
    }
    EXPECT_EQ(spills, 16u);
    EXPECT_EQ(f.problems(), std::vector<std::string>{});

    SseRunMemory memory;
    for (uint32_t i = 0; i < 16; ++i) {
        for (uint32_t lane = 0; lane < 4; ++lane) {
            memory.slots()[192 + i + lane] = 0;
        }
        memory.slots()[192 + i] = i + 1;
    }
    // Table 9 slot i covers words base3 + i .. base3 + i + 3; only lane 0 is summed.
    const auto program = f.executable();
    const SseCallReport report = program->call(1, memory);
    EXPECT_EQ(report.problems, "");
    EXPECT_EQ(memory.outputFloat(0), 136.0f);
}

// Sixteen constants fill the registers; two more values force spills of the constant in
// the last register. Freeing that register shortens the pool, and it must still belong to
// the value that took it (it once went to both values).
TEST(SseAllocation, SpillingTheLastRegisterKeepsItTaken)
{
    SseTestFunction f(1, 1);
    CompilerBase& c = f.c();
    std::vector<uint32_t> constants;
    for (uint32_t k = 7; k < 7 + 16; ++k) {
        constants.push_back(c.namedConstant(k, 4));
    }
    const uint32_t x = c.loadSlot(4, MemoryKind::MemTable9, 0);
    const uint32_t y = c.loadSlot(4, MemoryKind::MemTable9, 16);
    uint32_t first = c.appendOperation(OpCode::Add, 4, x, y);
    for (uint32_t k : constants) {
        first = c.appendOperation(OpCode::Add, 4, first, k);
    }
    uint32_t second = constants[0];
    for (std::size_t i = 1; i < constants.size(); ++i) {
        second = c.appendOperation(OpCode::Add, 4, second, constants[i]);
    }
    c.storeSlot(1, MemoryKind::MemOutput, first, 0);
    c.storeSlot(1, MemoryKind::MemOutput, second, 1);
    const std::vector<Operation> translated = f.unit().operations;
    f.compile();
    EXPECT_EQ(f.problems(), std::vector<std::string>{});
    LinkerTest::EvaluatorMemory reference;
    SseSlotLayout layout;
    SseRunMemory memory;
    for (uint32_t word : {0u, 4u}) {
        reference.tables[2][word] = sseBits(word == 0 ? 1.5f : 2.25f);
        memory.slots()[layout.base3 + word] = sseBits(word == 0 ? 1.5f : 2.25f);
    }
    ASSERT_TRUE(LinkerTest::evaluateOperations(translated, f.unit().constants, reference, true).completed);
    EXPECT_EQ(f.executable(layout)->call(1, memory).problems, "");
    EXPECT_EQ(memory.outputWord(0), reference.outputs[0]);
    EXPECT_EQ(memory.outputWord(1), reference.outputs[1]);
}

// One function per mode and SSE4.1 level: arithmetic on inputs, pool constants of every
// width, a folded built-in constant, rounding (native or lowered by the translation, so
// only where the target has it), integer operations and a shuffle, run natively.
TEST(SseExecution, ComputesInEveryModeAndLevel)
{
    for (uint32_t mode : {1u, 3u}) {
        for (uint32_t sse41 : {0u, 1u}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " sse41 " + std::to_string(sse41));
            SseTestFunction f(mode, sse41);
            CompilerBase& c = f.c();
            sseBuildSum(c);
            const uint32_t a = c.loadSlot(1, MemoryKind::MemInput, 0);
            const uint32_t pair = c.constantVector({sseBits(0.75f), sseBits(-3.0f), 0, 0}, 2);
            const uint32_t mixed = c.appendOperation(OpCode::Sub, 2, c.appendOperation(OpCode::Shuffle, 2, a, noOperation, noOperation, 0), pair);
            c.storeSlot(1, MemoryKind::MemOutput, mixed, 1);
            c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(OpCode::Shuffle, 1, mixed, noOperation, noOperation, 1), 2);
            const uint32_t half = c.namedConstant(4, 1);
            c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(OpCode::Mul, 1, a, half), 3);
            const uint32_t ints = c.appendOperation(OpCode::FloatToInt, 1, a);
            const uint32_t seven = c.splatConstant(7, 1);
            c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(OpCode::ISub, 1, ints, seven), 4);
            if (sse41) {
                c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(OpCode::Floor, 1, a), 5);
                c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(OpCode::IMul, 1, ints, seven), 6);
            }
            f.compile(0x80);
            EXPECT_EQ(f.problems(), std::vector<std::string>{});
            const auto program = f.executable();
            for (float x : {2.5f, -3.25f, 1e6f}) {
                SseRunMemory memory;
                memory.setSlotFloat(0, x);
                memory.setSlotFloat(1, 0.5f);
                const SseCallReport report = program->call(mode, memory);
                EXPECT_EQ(report.problems, "");
                EXPECT_EQ(memory.outputFloat(0), (x + 0.5f) * x);
                EXPECT_EQ(memory.outputFloat(1), x - 0.75f);
                EXPECT_EQ(memory.outputFloat(2), x + 3.0f);
                EXPECT_EQ(memory.outputFloat(3), x * 0.5f);
                EXPECT_EQ(static_cast<int32_t>(memory.outputWord(4)), static_cast<int32_t>(x) - 7);
                if (sse41) {
                    EXPECT_EQ(memory.outputFloat(5), std::floor(x));
                    EXPECT_EQ(static_cast<int32_t>(memory.outputWord(6)), static_cast<int32_t>(x) * 7);
                }
            }
            if (mode == 3) {
                SseRunMemory memory;
                memory.setSlotFloat(0, 4.0f);
                memory.setSlotFloat(1, 0.5f);
                program->callMsAbi(memory);
                EXPECT_EQ(memory.outputFloat(0), 18.0f);
            }
        }
    }
}

// Texel tables are read through the item array: a gather of each element size from the
// pixel table of a selected item.
TEST(SseExecution, GathersFromImageItems)
{
    for (uint32_t mode : {1u, 3u}) {
        SseTestFunction f(mode, 1);
        CompilerBase& c = f.c();
        const uint32_t index = c.appendOperation(OpCode::FloatToInt, 1, c.loadSlot(1, MemoryKind::MemInput, 0));
        uint32_t slot = 0;
        for (uint32_t item : {2u, 0u}) {
            c.appendOperation(OpCode::SelectItem, 1, noOperation, noOperation, noOperation, item);
            for (uint32_t size : {1u, 2u, 4u, 8u, 16u}) {
                const uint32_t g = c.appendOperation(OpCode::Gather, size == 16 ? 4 : 1, index, noOperation, noOperation, size);
                c.storeSlot(1, MemoryKind::MemOutput, g, slot++);
                if (size >= 8) {
                    c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(OpCode::Shuffle, 1, g, noOperation, noOperation, 1), slot++);
                }
            }
        }
        f.compile(0x80 | 0x1000);
        EXPECT_EQ(f.problems(), std::vector<std::string>{});
        SseRunMemory memory;
        std::vector<uint8_t> pixels(256);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        memory.setItem(0, pixels, {});
        std::vector<uint8_t> other(pixels.rbegin(), pixels.rend());
        memory.setItem(2, other, {});
        memory.setSlotFloat(0, 3.0f);
        const SseCallReport report = f.executable()->call(mode, memory);
        EXPECT_EQ(report.problems, "");
        auto word = [](const std::vector<uint8_t>& p, std::size_t at, std::size_t n) {
            uint32_t v = 0;
            std::memcpy(&v, p.data() + at, n);
            return v;
        };
        slot = 0;
        for (const auto* table : {&other, &pixels}) {
            EXPECT_EQ(memory.outputWord(slot++), word(*table, 3, 1));
            EXPECT_EQ(memory.outputWord(slot++), word(*table, 6, 2));
            EXPECT_EQ(memory.outputWord(slot++), word(*table, 12, 4));
            EXPECT_EQ(memory.outputWord(slot++), word(*table, 24, 4));
            EXPECT_EQ(memory.outputWord(slot++), word(*table, 28, 4));
            EXPECT_EQ(memory.outputWord(slot++), word(*table, 48, 4));
            EXPECT_EQ(memory.outputWord(slot++), word(*table, 52, 4));
        }
    }
}

// A counted loop whose body reads values made before it, under register pressure, with
// an exit in the middle: every pass must find those values again.
TEST(SseExecution, LoopsKeepOuterValuesAcrossIterations)
{
    for (uint32_t mode : {1u, 3u}) {
        SseTestFunction f(mode, 0);
        CompilerBase& c = f.c();
        std::vector<uint32_t> outer;
        for (uint32_t i = 0; i < 20; ++i) {
            outer.push_back(c.appendOperation(OpCode::IntToFloat, 1, c.loadSlot(1, MemoryKind::MemInput, 4 * (16 + i))));
        }
        const uint32_t one = c.splatConstant(1, 1);
        c.storeSlot(1, MemoryKind::MemTable9, c.zeroValue(), 0);
        c.storeSlot(1, MemoryKind::MemTable9, c.zeroValue(), 4);
        c.appendOperation(OpCode::LoopBegin, 1, noOperation, noOperation, noOperation, 3);
        const uint32_t count = c.appendOperation(OpCode::IAdd, 1, c.loadSlot(1, MemoryKind::MemTable9, 0), one);
        c.storeSlot(1, MemoryKind::MemTable9, count, 0);
        uint32_t acc = c.loadSlot(1, MemoryKind::MemTable9, 4);
        for (uint32_t i = 0; i < 10; ++i) {
            acc = c.appendOperation(OpCode::Add, 1, acc, outer[i]);
        }
        c.storeSlot(1, MemoryKind::MemTable9, acc, 4);
        const uint32_t limit = c.loadSlot(1, MemoryKind::MemInput, 4 * 50);
        c.appendOperation(OpCode::BreakIfNonZero, 1, c.appendOperation(OpCode::ICmpEq, 1, count, limit), noOperation,
                          noOperation, 3);
        uint32_t acc2 = c.loadSlot(1, MemoryKind::MemTable9, 4);
        for (uint32_t i = 10; i < 20; ++i) {
            acc2 = c.appendOperation(OpCode::Add, 1, acc2, outer[i]);
        }
        c.storeSlot(1, MemoryKind::MemTable9, acc2, 4);
        c.appendOperation(OpCode::LoopEnd, 1, noOperation, noOperation, noOperation, 3);
        uint32_t tail = c.loadSlot(1, MemoryKind::MemTable9, 4);
        for (uint32_t i = 0; i < 20; ++i) {
            tail = c.appendOperation(OpCode::Sub, 1, tail, outer[i]);
        }
        c.storeSlot(1, MemoryKind::MemOutput, tail, 0);
        c.storeSlot(1, MemoryKind::MemOutput, c.loadSlot(1, MemoryKind::MemTable9, 0), 1);
        f.compile(0x80 | 0x180);
        EXPECT_EQ(f.problems(), std::vector<std::string>{});
        const auto program = f.executable();
        SseRunMemory memory;
        float first = 0, second = 0;
        for (uint32_t i = 0; i < 20; ++i) {
            memory.slots()[16 + i] = i * 3 + 1;
            (i < 10 ? first : second) += static_cast<float>(i * 3 + 1);
        }
        memory.slots()[50] = 4;
        const SseCallReport report = program->call(mode, memory);
        EXPECT_EQ(report.problems, "");
        // Four passes of the first half, three of the second, then every value once taken off.
        EXPECT_EQ(memory.outputFloat(0), 4 * first + 3 * second - (first + second));
        EXPECT_EQ(memory.outputWord(1), 4u);
    }
}

TEST(SseExecution, CrashInAChildIsReportedWithItsProgress)
{
    const SseChildResult crashed = runInChild([](const std::function<void(const std::string&)>& progress) {
        progress("seed 41");
        std::raise(SIGSEGV);
        return std::string("unreachable");
    });
    EXPECT_FALSE(crashed.completed);
    EXPECT_EQ(crashed.signal, SIGSEGV);
    EXPECT_NE(crashed.text.find("seed 41"), std::string::npos);
    const SseChildResult fine = runInChild([](const std::function<void(const std::string&)>&) { return std::string("ok"); });
    EXPECT_TRUE(fine.completed);
    EXPECT_EQ(fine.text, "ok");
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
