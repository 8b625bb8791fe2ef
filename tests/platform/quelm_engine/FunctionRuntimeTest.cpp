// The function runtime: native code in calling-convention modes 1 and 3 with records A and B
// as the generated code reads them, the refusals of the target word and of references off
// the 16-byte grid, and function programs verified once and run by the interpreter.
#include "tests/platform/quelm_engine/FunctionTestSupport.h"

#include "platform/quelm_engine/src/image/TiledView.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"
#include "platform/quelm_engine/src/native/NativeRuntime.h"

#include <quelm/QuelmBuiltinConstants.h>
#include <quelm/QuelmProgramTokens.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <thread>
#include <xmmintrin.h>

using namespace Vornik::QuelmCpu;

namespace QuelmEngineTest::RuntimeTests {
namespace {

using namespace FunctionSupport;

// Function at offset 0: outputs 0 and 1 = $pos (words 8 and 9), output 2 = the seed, and
// word 20 of the block = built-in constant 5 (1.0) of record A. Leaves output 3 alone.
// Function at offset 48: outputs 0-3 = the first image item's width, x mask, row shift and
// first texel word. Function at offset 112: the seed becomes $pos.x's bits.
std::vector<uint8_t> sampleCode(uint32_t mode)
{
    // The mode decides in which registers the two records arrive, so the same three functions are
    // written anew for each calling convention.
    CodeWriter w(mode);
    // Offsets from the block's base are in bytes, four to a word: 32 and 36 are words 8 and 9, and
    // 80 is word 20. Offset 16 of record B is the seed.
    w.slotBase().fromRax(32).toOutput(0).fromRax(36).toOutput(1).fromB(16).toOutput(2);
    // A built-in constant takes 16 bytes, so number 5 starts 80 bytes into the table.
    w.fromA(uint8_t(QUELM_RECORD_A_BUILTIN_OFFSET + 16 * 5)).toRax(80).ret();
    // The tests call the functions by the fixed offsets 0, 48 and 112. If an instruction changed
    // length, these checks would point here rather than at a call into the middle of a function.
    EXPECT_EQ(w.bytes.size(), 48u);
    w.slotBase().loadPointer(56).fromRax(16).toOutput(0).fromRax(32).toOutput(1).fromRax(48).toOutput(2);
    // The texel table's pointer is loaded last, because it replaces the item's address in rax,
    // which the three reads before it need.
    w.loadPointer(0).fromRax(0).toOutput(3).ret();
    EXPECT_EQ(w.bytes.size(), 112u);
    w.slotBase().fromRax(32).toB(16).ret();
    return w.bytes;
}

LinkedBufferPlan nativePlan(uint32_t mode, uint32_t level = 0x100)
{
    LinkedBufferPlan plan;
    plan.target = QUELM_TARGET_WORD(1, level | mode);
    plan.nodes = {NodePlan{12, 0x22, {}}};
    // The code exists for modes 1 and 3 only; another mode gets the code of mode 1 under its own
    // target word.
    plan.code = sampleCode(mode == 3 ? 3 : 1);
    plan.parameterWordsLog2 = 4;
    return plan;
}

TEST(FunctionRuntime, NativeCodeRunsInBothSixtyFourBitModes)
{
    for (const uint32_t mode : {1u, 3u}) {
        // The second round places the parameter block off its alignment grid, and the results must
        // be the same.
        for (const bool misaligned : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (misaligned ? ", block off the grid" : ""));
            const auto built = parse(nativePlan(mode));
            ASSERT_TRUE(built->error.ok()) << built->error.message;
            std::unique_ptr<FunctionRuntime> runtime;
            const EngineError created = FunctionRuntime::create(built->graph, runtime);
            ASSERT_TRUE(created.ok()) << created.message;

            Block block(built->graph, misaligned);
            block.words[8] = bits(0.25f);
            block.words[9] = bits(0.75f);
            FunctionResult result;
            // Filled with a marker, so that the 1 expected in output 3 and the 0 in output 4 must
            // have been put there by the call and can't be leftovers.
            result.outputs.fill(0xDEADBEEF);
            const EngineError called = runtime->call(FunctionRef{0}, FunctionPurpose::Processor, block.words, {},
                                                     0x12345678u, result);
            ASSERT_TRUE(called.ok()) << called.message;
            EXPECT_EQ(result.outputs[0], bits(0.25f));
            EXPECT_EQ(result.outputs[1], bits(0.75f));
            EXPECT_EQ(result.outputs[2], 0x12345678u) << "the seed reaches record B in every lane";
            EXPECT_EQ(result.outputs[3], bits(1.0f)) << "an unwritten alpha lane reads 1";
            EXPECT_EQ(result.outputs[4], 0u);
            EXPECT_EQ(block.words[20], bits(1.0f)) << "record A holds the built-in constants; writes reach the block";
            EXPECT_EQ(result.seed, 0x12345678u);
        }
    }
}

TEST(FunctionRuntime, NativeCodeReadsImageItemsAndWritesTheSeed)
{
    // Width 8 gives three different numbers to check: size 8.0, x mask 8 - 1 = 7 and row shift
    // log2(8) = 3. With height 4 a mix-up of the axes would show.
    auto image = NodeImage::create(8, 4, StorageFormat::GrayF32);
    ASSERT_TRUE(image);
    image->setChannel(0, 0, 0, 0.625f);
    std::string error;
    auto view = TiledView::create(*image, false, error);
    ASSERT_TRUE(view) << error;
    const TiledView* views[] = {&*view};

    const auto built = parse(nativePlan(1));
    std::unique_ptr<FunctionRuntime> runtime;
    ASSERT_TRUE(FunctionRuntime::create(built->graph, runtime).ok());
    Block block(built->graph);
    FunctionResult result;
    ASSERT_TRUE(runtime->call(FunctionRef{48}, FunctionPurpose::Processor, block.words, {views, 1}, 0, result).ok());
    EXPECT_EQ(result.outputs[0], bits(8.0f)) << "size";
    EXPECT_EQ(result.outputs[1], 7u) << "x mask";
    EXPECT_EQ(result.outputs[2], 3u) << "row shift log2 of the width";
    EXPECT_EQ(result.outputs[3], bits(0.625f)) << "texel (0, 0) through the item's table";

    // The word is an arbitrary bit pattern, not a sensible position. It has to come back unchanged
    // in place of the seed 7 given to the call, so no float conversion may happen on the way.
    block.words[8] = 0xCAFEF00Du;
    ASSERT_TRUE(runtime->call(FunctionRef{112}, FunctionPurpose::Processor, block.words, {}, 7, result).ok());
    EXPECT_EQ(result.seed, 0xCAFEF00Du) << "a seed segment's result comes back";
}

TEST(FunctionRuntime, ReferencesMustStartAFunctionOfTheCodePiece)
{
    const auto built = parse(nativePlan(3));
    std::unique_ptr<FunctionRuntime> runtime;
    ASSERT_TRUE(FunctionRuntime::create(built->graph, runtime).ok());
    // 0, 48 and 112 are the starts written by sampleCode. 1, 8 and 50 are off the 16-byte grid,
    // while 128 and 4096 are on it but lie behind the last function.
    const struct {
        uint32_t offset;
        bool valid;
    } cases[] = {{0, true}, {48, true}, {112, true}, {1, false}, {8, false}, {50, false}, {128, false}, {4096, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(runtime->isFunction(FunctionRef{c.offset}), c.valid) << c.offset;
        std::unique_ptr<BoundFunction> bound;
        // bind has to agree with isFunction for each offset, and its message has to name the
        // offset it refused.
        const EngineError error = runtime->bind(FunctionRef{c.offset}, FunctionPurpose::Parameter, {}, bound);
        EXPECT_EQ(error.ok(), c.valid) << c.offset;
        if (!c.valid) {
            EXPECT_EQ(error.status, QuelmStatus_InvalidLinkedBuffer);
            EXPECT_NE(error.message.find(std::to_string(c.offset)), std::string::npos) << error.message;
        }
    }
}

TEST(FunctionRuntime, RefusesThirtyTwoBitModesAndMissingSse41)
{
    // Whether the processor has SSE4.1 is passed in as a value, so both answers can be tested on
    // one machine.
    struct Case {
        uint32_t mode;
        uint32_t level;
        bool cpuHasSse41;
        bool accepted;
        const char* named;
    };
    // Level 0x000 is accepted without SSE4.1, which shows that the processor is held against the
    // level the code was built for and not against a fixed demand.
    const Case cases[] = {
        {0, 0x100, true, false, "mode 0"},  {2, 0x100, true, false, "mode 2"}, {1, 0x100, false, false, "SSE4.1"},
        {3, 0x100, false, false, "SSE4.1"}, {1, 0x000, false, true, ""},       {3, 0x100, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level << " cpu " << c.cpuHasSse41);
        // The header check refuses 32-bit code already; the runtime refuses it on its own too.
        const auto built = parse(nativePlan(1));
        ASSERT_TRUE(built->error.ok());
        LinkedGraph& graph = built->graph;
        // The target is changed after a good parse, so the refusal tested is the runtime's own.
        // The level 0x100 is stored as its high byte, 1.
        graph.target.callingMode = static_cast<uint8_t>(c.mode);
        graph.target.levelHigh = static_cast<uint8_t>(c.level >> 8);
        std::unique_ptr<FunctionRuntime> runtime;
        const EngineError error = NativeRuntime::create(graph, c.cpuHasSse41, runtime);
        EXPECT_EQ(error.ok(), c.accepted) << error.message;
        if (!c.accepted) {
            EXPECT_EQ(error.status, QuelmStatus_InvalidLinkedBuffer);
            EXPECT_NE(error.message.find(c.named), std::string::npos) << error.message;
            EXPECT_EQ(runtime, nullptr);
        }
    }
}

TEST(FunctionRuntime, NativeCallsRunInTheRoundToNearestEnvironmentAndRestoreTheCallers)
{
    // A function that returns MXCSR as output 0: stmxcsr [B + 32]; ret.
    for (const uint32_t mode : {1u, 3u}) {
        LinkedBufferPlan plan = nativePlan(mode);
        // The third byte names the base register of record B: 0x58 | 2 = 0x5A is rdx in mode 3,
        // and 0x58 | 6 = 0x5E is rsi in mode 1. The 32 after it is the byte offset of output 0.
        plan.code = {0x0F, 0xAE, uint8_t(0x58 | (mode == 3 ? 2 : 6)), 32, 0xC3};
        const auto built = parse(plan);
        std::unique_ptr<FunctionRuntime> runtime;
        ASSERT_TRUE(FunctionRuntime::create(built->graph, runtime).ok());
        Block block(built->graph);
        // Kept so that the test's own thread gets its floating-point setting back; the value set
        // next would otherwise affect later tests.
        const uint32_t callers = _mm_getcsr();
        _mm_setcsr(0x9FC0 | 0x2000); // flush-to-zero, denormals-are-zero, round down
        FunctionResult result;
        ASSERT_TRUE(runtime->call(FunctionRef{0}, FunctionPurpose::Parameter, block.words, {}, 0, result).ok());
        // The mask 0xFFC0 leaves out the low six bits, the sticky exception flags, which ordinary
        // arithmetic may set. Inside the call 0x1F80 is expected: exceptions masked, round to
        // nearest, and neither flush-to-zero nor denormals-are-zero.
        EXPECT_EQ(_mm_getcsr() & 0xFFC0u, (0x9FC0u | 0x2000u) & 0xFFC0u) << "the caller's setting comes back";
        _mm_setcsr(callers);
        EXPECT_EQ(result.outputs[0] & 0xFFC0u, 0x1F80u) << "mode " << mode;
    }
}

TEST(FunctionRuntime, ProgramsRunThroughTheInterpreter)
{
    // Seed segment: replace the seed by 5; main: ($pos.y, $pos.x + word 16 stored into word 17).
    const std::vector<uint32_t> program = {
        QUELM_TOKEN_PUSH_WORD,     5,
        QUELM_TOKEN_SEED_REPLACE,  slotToken(QUELM_TOKEN_LOAD, 9),
        slotToken(QUELM_TOKEN_LOAD, 8), slotToken(QUELM_TOKEN_LOAD, 16),
        QUELM_TOKEN_ADD,           slotToken(QUELM_TOKEN_STORE, 17),
        QUELM_TOKEN_END,
    };
    // With the values set below, 0.25 is pushed first, then 0.5 and 2.0 are added to 2.5. The
    // store into word 17 leaves that sum on the stack, so the program ends with the pair (0.25,
    // 2.5).
    const ProgramGraph g = programGraph(program);
    ASSERT_TRUE(g.built->error.ok()) << g.built->error.message;
    std::unique_ptr<FunctionRuntime> runtime;
    ASSERT_TRUE(FunctionRuntime::create(g.built->graph, runtime).ok());
    ASSERT_TRUE(runtime->isFunction(FunctionRef{g.offset}));

    Block block(g.built->graph);
    block.words[8] = bits(0.5f);
    block.words[9] = bits(0.25f);
    block.words[16] = bits(2.0f);
    std::unique_ptr<BoundFunction> bound;
    ASSERT_TRUE(runtime->bind(FunctionRef{g.offset}, FunctionPurpose::Processor, {}, bound).ok());
    FunctionResult result;
    // The call starts with seed 99, but the program replaces it, so 5 has to come back.
    const EngineError error = bound->call(block.words, 99, result);
    ASSERT_TRUE(error.ok()) << error.message;
    EXPECT_EQ(result.outputs[0], bits(0.25f));
    EXPECT_EQ(result.outputs[1], bits(2.5f));
    EXPECT_EQ(result.outputs[2], 0u) << "a Float2 result reads (x, y, 0, 1)";
    EXPECT_EQ(result.outputs[3], bits(1.0f));
    EXPECT_EQ(result.seed, 5u);
    EXPECT_EQ(block.words[17], bits(2.5f));
}

TEST(FunctionRuntime, RefusesProgramsThatDoNotVerifyOrReadPastWhatTheyAreGiven)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        uint32_t offsetShift;   // added to the piece's offset
        uint32_t samplers;
        bool valid;
    };
    // The sound program comes first, so the refusals after it can be put down to what each case
    // changes. A shift of 2 leaves the 4-byte grid of program words, and the sampler case reads
    // slot 0 although no image is bound.
    const Case cases[] = {
        {"sound", {QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_END}, 0, 0, true},
        {"no end token", {QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_ADD}, 0, 0, false},
        {"stack underflow", {QUELM_TOKEN_ADD, QUELM_TOKEN_END}, 0, 0, false},
        {"off the word grid", {QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_END}, 2, 0, false},
        {"slot past the block", {slotToken(QUELM_TOKEN_LOAD, 4000), QUELM_TOKEN_END}, 0, 0, false},
        {"unbound sampler",
         {QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_PUSH_ZERO, slotToken(QUELM_TOKEN_SAMPLE_GRAY, 0), QUELM_TOKEN_END}, 0, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramGraph g = programGraph(c.words);
        // Parsing the buffer and creating the runtime succeed even for the bad programs; the
        // refusal has to come from bind.
        ASSERT_TRUE(g.built->error.ok());
        std::unique_ptr<FunctionRuntime> runtime;
        ASSERT_TRUE(FunctionRuntime::create(g.built->graph, runtime).ok());
        std::unique_ptr<BoundFunction> bound;
        const EngineError error =
            runtime->bind(FunctionRef{g.offset + c.offsetShift}, FunctionPurpose::Parameter, {}, bound);
        EXPECT_EQ(error.ok(), c.valid) << error.message;
        if (!c.valid) {
            EXPECT_EQ(error.status, QuelmStatus_InvalidLinkedBuffer);
        }
    }
    // A reference into the header is never a program.
    const ProgramGraph g = programGraph({QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_END});
    std::unique_ptr<FunctionRuntime> runtime;
    ASSERT_TRUE(FunctionRuntime::create(g.built->graph, runtime).ok());
    // A program's reference counts from the start of the buffer, so 0 is the header here, whereas
    // in native code 0 is the first function.
    EXPECT_FALSE(runtime->isFunction(FunctionRef{0}));
}

TEST(FunctionRuntime, BoundFunctionsServeManyThreadsWithTheirOwnBlocks)
{
    // A random draw per call: the state comes from the seed and $pos, so each thread's
    // results depend only on its own block.
    const std::vector<uint32_t> program = {QUELM_TOKEN_RANDOM_INIT, QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_RANDOM,
                                           QUELM_TOKEN_END};
    const ProgramGraph g = programGraph(program);
    std::unique_ptr<FunctionRuntime> runtime;
    ASSERT_TRUE(FunctionRuntime::create(g.built->graph, runtime).ok());
    std::unique_ptr<BoundFunction> bound;
    ASSERT_TRUE(runtime->bind(FunctionRef{g.offset}, FunctionPurpose::Processor, {}, bound).ok());

    // All the threads share one bound function. A state kept inside it, instead of in the block or
    // the result, would let their draws disturb one another.
    constexpr uint32_t threads = 4, calls = 2000;
    auto draws = [&](uint32_t t, std::vector<uint32_t>& out) {
        Block block(g.built->graph);
        for (uint32_t i = 0; i < calls; ++i) {
            // The position differs with each call and each thread: thread 2 has y = 2 / 4 = 0.5,
            // and its call 1000 has x = 0.5. The seed stays 17 throughout.
            block.words[8] = bits(float(i) / calls);
            block.words[9] = bits(float(t) / threads);
            FunctionResult result;
            // A failed call ends this run early and leaves its list short, which the size check at
            // the end notices.
            if (!bound->call(block.words, 17, result).ok())
                return;
            out.push_back(result.outputs[0]);
        }
    };
    // Each thread appends only to its own list, and the outer vector isn't resized while they run,
    // so no lock is needed.
    std::vector<std::vector<uint32_t>> parallel(threads), serial(threads);
    // std::thread copies its arguments, so the result list is passed through std::ref; without it
    // the draws would not reach parallel.
    std::vector<std::thread> pool;
    for (uint32_t t = 0; t < threads; ++t)
        pool.emplace_back(draws, t, std::ref(parallel[t]));
    // The lists may be read only after the threads have ended.
    for (std::thread& t : pool)
        t.join();
    for (uint32_t t = 0; t < threads; ++t) {
        // The same draws are repeated on this thread alone, as the reference. Checking that this
        // list is full keeps two equally short lists from passing as equal.
        draws(t, serial[t]);
        ASSERT_EQ(serial[t].size(), calls);
        EXPECT_EQ(parallel[t], serial[t]) << "thread " << t;
    }
}

} // namespace
} // namespace QuelmEngineTest::RuntimeTests
