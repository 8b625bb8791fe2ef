// The function program writer and its lane graph: the tokens of small functions, the
// program path's semantics (run by the interpreter of platform/quelm_engine/program),
// selects, loops, variables, seeds and sampling, hostile rows, and programs of cooked
// function graphs against the cooker's cook-time fold.
#include "linker/output/OutputBuffer.h"
#include "linker/output/Piece.h"
#include "linker/output/PieceWriter.h"
#include "linker/programs/FunctionProgramWriter.h"
#include "linker/core/RowOpcodes.h"
#include "quelm/QuelmProgramTokens.h"
#include "tests/linker/support/ProgramWriterHarness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>

namespace Dyx::Linker::Detail {
namespace {

using namespace ProgramTests;
using Vornik::QuelmCpu::SampledTexture;
using Vornik::QuelmCpu::TexelFormat;

// --- Tokens ------------------------------------------------------------------------------

TEST(FunctionProgramWriter, TokensOfSmallFunctions)
{
    struct Case
    {
        const char* name;
        Rows rows;
        std::vector<uint32_t> expected;
    };
    auto constantRows = [](uint32_t type, std::array<uint32_t, 4> words) {
        Rows r;
        r.add(RowOp::Constant, type, {}, words);
        return r;
    };
    auto binaryOfInputs = [](uint32_t op, uint32_t type) {
        Rows r;
        const int32_t a = r.input(500, type), b = r.input(501, type);
        r.add(op, type, {a, b});
        return r;
    };
    auto sharedNegation = [] {
        Rows r;
        const int32_t x = r.input(500, Float1);
        const int32_t n = r.add(RowOp::Negate, Float1, {x});
        r.add(RowOp::Add, Float1, {n, n});
        return r;
    };
    auto lerpRows = [] {
        Rows r;
        const int32_t a = r.input(500, Float1), b = r.input(501, Float1), t = r.input(502, Float1);
        r.add(RowOp::Lerp, Float1, {a, b, t});
        return r;
    };
    const uint32_t in0 = slotWord(QUELM_TOKEN_LOAD, 0), in0Int = slotWord(QUELM_TOKEN_LOAD_INT, 0);
    const Case cases[] = {
        {"float4 constant",
         constantRows(Float4, floatWords({0.0f, 1.0f, 2.5f, -0.0f})),
         {42, 43, 1, bitsOf(2.5f), 42, QUELM_TOKEN_END}},
        {"int1 constant as a float", constantRows(Int1, intWords({3})), {1, bitsOf(3.0f), 0}},
        {"negative int1", constantRows(Int1, intWords({-2})), {1, bitsOf(-2.0f), 0}},
        {"integer word unsigned", constantRows(IntWord, intWords({-1})), {1, bitsOf(4294967296.0f), 0}},
        {"int beyond 2^24 rounds", constantRows(Int1, intWords({16777217})), {1, bitsOf(16777216.0f), 0}},
        {"boolean true", constantRows(Bool, floatWords({1.0f})), {1, 0xFFFFFFFFu, 0}},
        {"boolean NaN is true", constantRows(Bool, {0x7FC00000u}), {1, 0xFFFFFFFFu, 0}},
        {"boolean false", constantRows(Bool, floatWords({-0.0f})), {1, 0, 0}},
        // The quotient q truncated: q - (|q| - floor |q|) with the sign of q.
        {"integer division truncates",
         binaryOfInputs(RowOp::Divide, Int1),
         {in0Int, in0Int, 10, 3, 25, 3, 26, 8, 4, 1, 0x80000000u, 19, 20, 8, 0}},
        {"float division", binaryOfInputs(RowOp::Divide, Float1), {in0, in0, 10, 0}},
        {"greater or equal", binaryOfInputs(RowOp::GreaterEqual, Float1), {in0, in0, 15, 21, 0}},
        {"less or equal", binaryOfInputs(RowOp::LessEqual, Float1), {in0, in0, 16, 21, 0}},
        {"linear interpolation", lerpRows(), {in0, in0, 4, 8, in0, 9, 7, 0}},
        // A row used twice is computed once, stored, then loaded.
        {"shared row", sharedNegation(), {in0, 11, slotWord(6), slotWord(5), 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink link;
        const Written written = writeProgram(link, c.rows.rows);
        ASSERT_TRUE(written.ok) << written.error;
        EXPECT_EQ(written.words, c.expected);
    }
}

TEST(FunctionProgramWriter, InputsAreRenamedBoundOrRecorded)
{
    Rows r;
    const int32_t a = r.input(500, Float2), b = r.input(600, Float2);
    const int32_t shared = r.add(RowOp::FunctionInput, Float2, {}, {0});
    const int32_t fixed = r.add(RowOp::FunctionInput, Float1, {}, {8});
    const int32_t sum = r.add(RowOp::Add, Float2, {a, b});
    const int32_t withShared = r.add(RowOp::Add, Float2, {sum, shared});
    r.add(RowOp::Multiply, Float2, {withShared, fixed});
    FakeLink link;
    link.renamed[500] = 700;
    link.bound[600] = floatWords({1.0f, 2.5f});
    const Written written = writeProgram(link, r.rows);
    ASSERT_TRUE(written.ok) << written.error;
    // Lane 0 then lane 1; the bound input became constants, the fixed slot 8 + lane a bare word.
    const std::vector<uint32_t> expected = {slotWord(5, 0), 43, 7, slotWord(5, 0), 7, slotWord(5, 8), 9,
                                            slotWord(5, 1), 1, bitsOf(2.5f), 7, slotWord(5, 1), 7, slotWord(5, 8), 9, 0};
    EXPECT_EQ(written.words, expected);
    EXPECT_EQ(link.used, (std::vector<uint32_t>{700, 0x80000000u, 700, 0x80000000u}));
    ASSERT_EQ(written.refs.size(), 4u);
    EXPECT_EQ(written.refs[0].kind, 3);
    EXPECT_EQ(written.refs[0].value, 700u);
    EXPECT_EQ(written.refs[1].value, 0x80000000u);
}

// --- Semantics of the program path --------------------------------------------------------

// Where the program path differs from the cook-time fold or from native code, the row says
// so; every result is what the interpreter computes for the written program.
TEST(FunctionProgramWriter, SemanticsOfTheProgramPath)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        uint32_t op;
        uint32_t type;        // of the row and its inputs
        uint32_t resultType;  // of the row
        std::array<uint32_t, 4> a, b;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"cross float3", RowOp::Cross, Float3, Float3, floatWords({1, 2, 3}), floatWords({4, 5, 6}), {-3, 6, -3}},
        {"cross float4: xyz, w = 0",
         RowOp::Cross,
         Float4,
         Float4,
         floatWords({1, 2, 3, 7}),
         floatWords({4, 5, 6, 9}),
         {-3, 6, -3, 0}},
        {"cross float2: (a.x b.y - a.y b.x, 0)",
         RowOp::Cross,
         Float2,
         Float2,
         floatWords({1, 2}),
         floatWords({3, 4}),
         {-2, 0}},
        // Integer division truncates, as the fold and native code do.
        {"integer division truncates", RowOp::Divide, Int1, Int1, intWords({-7}), intWords({2}), {-3}},
        {"integer division positive", RowOp::Divide, Int1, Int1, intWords({7}), intWords({2}), {3}},
        // Modulo is a - floor(a / b) b.
        {"modulo of a negative", RowOp::Modulo, Int1, Int1, intWords({-7}), intWords({3}), {2}},
        {"modulo -1 by 3", RowOp::Modulo, Float1, Float1, floatWords({-1}), floatWords({3}), {2}},
        // Division and modulo by zero give 0, as the fold and native code do.
        {"float division by zero", RowOp::Divide, Float1, Float1, floatWords({1}), floatWords({0}), {0}},
        {"modulo by zero", RowOp::Modulo, Float1, Float1, floatWords({5}), floatWords({0}), {0}},
        // x >= NaN is written as not (x < NaN): true, as in native code (the fold: false).
        {"greater or equal with NaN", RowOp::GreaterEqual, Float1, Bool, floatWords({1}), floatWords({nan}), {}},
        {"less or equal with NaN", RowOp::LessEqual, Float1, Bool, floatWords({nan}), floatWords({1}), {}},
        {"greater with NaN", RowOp::Greater, Float1, Bool, floatWords({nan}), floatWords({1}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r;
        const int32_t a = r.input(500, c.type), b = r.input(501, c.type);
        r.add(c.op, c.resultType, {a, b});
        FakeLink link;
        const Written written = writeProgram(link, r.rows);
        ASSERT_TRUE(written.ok) << written.error;
        RunInput input;
        input.inputs[500] = c.a;
        input.inputs[501] = c.b;
        const Ran ran = runProgram(written, input);
        ASSERT_TRUE(ran.ok) << ran.error;
        if (c.resultType == Bool) {
            const bool expectTrue = c.op != RowOp::Greater;
            EXPECT_EQ(ran.result.values, std::vector<uint32_t>{expectTrue ? 0xFFFFFFFFu : 0u});
            continue;
        }
        EXPECT_EQ(floatsOf(ran.result.values), c.expected);
    }
}

// The arc tangent of a float2 row is atan2(y = component 1, x = component 0).
TEST(FunctionProgramWriter, ArcTangentOnEveryQuadrantAndAxis)
{
    const std::pair<float, float> points[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {3, -4}};
    Rows r;
    const int32_t v = r.input(500, Float2);
    r.add(RowOp::Atan2, Float1, {v});
    FakeLink link;
    const Written written = writeProgram(link, r.rows);
    ASSERT_TRUE(written.ok);
    for (const auto& [x, y] : points) {
        RunInput input;
        input.inputs[500] = floatWords({x, y});
        const Ran ran = runProgram(written, input);
        ASSERT_TRUE(ran.ok) << ran.error;
        EXPECT_NEAR(floatOf(ran.result.values.at(0)), std::atan2(y, x), 1e-6) << x << ", " << y;
    }
}

// Which lanes of its inputs each lane of a row reads: inputs f (float), p (float2),
// u (float3), v (float4).
TEST(FunctionProgramWriter, LanesReadTheComponentsTheirOpcodeNeeds)
{
    struct Case
    {
        const char* name;
        uint32_t op;
        uint32_t type;
        std::vector<uint32_t> inputs;  // uids 500 f, 501 p, 502 u, 503 v
        uint32_t data;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"swizzle 0x1B reverses", RowOp::Swizzle, Float4, {503}, 0x1B, {40, 30, 20, 10}},
        {"float2 and float packed", RowOp::Construct3, Float3, {501, 500}, 0, {1, 2, 5}},
        {"float and float2 packed", RowOp::Construct3, Float3, {500, 501}, 0, {5, 1, 2}},
        {"float times float3", RowOp::Multiply, Float3, {500, 502}, 0, {-5, 10, 15}},
        {"float3 times float", RowOp::Multiply, Float3, {502, 500}, 0, {-5, 10, 15}},
        {"dot of float3", RowOp::Dot, Float1, {502, 502}, 0, {14}},
        // Lanes past an input's components read zero.
        {"float plus float3", RowOp::Add, Float3, {500, 502}, 0, {4, 2, 3}},
        {"lerp by lane 0", RowOp::Lerp, Float2, {501, 501, 500}, 0, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static constexpr uint32_t typeOf[] = {Float1, Float2, Float3, Float4};
        Rows r;
        std::vector<int32_t> refs;
        for (uint32_t uid : c.inputs)
            refs.push_back(r.input(uid, typeOf[uid - 500]));
        r.add(c.op, c.type, refs, {c.data});
        FakeLink link;
        const Written written = writeProgram(link, r.rows);
        ASSERT_TRUE(written.ok);
        RunInput input;
        input.inputs = {{500, floatWords({5})}, {501, floatWords({1, 2})}, {502, floatWords({-1, 2, 3})},
                        {503, floatWords({10, 20, 30, 40})}};
        const Ran ran = runProgram(written, input);
        ASSERT_TRUE(ran.ok) << ran.error;
        EXPECT_EQ(floatsOf(ran.result.values), c.expected);
    }
}

// --- Selects -----------------------------------------------------------------------------

TEST(FunctionProgramWriter, SelectsHoistWhatTheirBranchesShare)
{
    // s = sin(x) is read by both branches: computed once before the jump. t = x * 3 only by
    // the then-branch: it stays inside it.
    Rows r;
    const int32_t x = r.input(500, Float1);
    const int32_t zero = r.constant(0.0f);
    const int32_t s = r.add(RowOp::Sin, Float1, {x});
    const int32_t cond = r.add(RowOp::Greater, Bool, {x, zero});
    const int32_t three = r.constant(3.0f);
    const int32_t t = r.add(RowOp::Multiply, Float1, {x, three});
    const int32_t thenValue = r.add(RowOp::Add, Float1, {s, t});
    const int32_t two = r.constant(2.0f);
    const int32_t otherValue = r.add(RowOp::Multiply, Float1, {s, two});
    r.add(RowOp::Select, Float1, {cond, thenValue, otherValue});
    FakeLink link;
    const Written written = writeProgram(link, r.rows);
    ASSERT_TRUE(written.ok);
    const std::vector<uint32_t> expected = {
        slotWord(5, 0), 42, 16,                 // condition
        slotWord(5, 0), 29, slotWord(6), 2,     // hoisted sin, kept in temporary 0
        slotWord(23, 5),                        // to the then-branch
        slotWord(5), 1, bitsOf(2.0f), 9,        // other: s * 2
        slotWord(22, 6),                        // over the then-branch
        slotWord(5), slotWord(5, 0), 1, bitsOf(3.0f), 9, 7,  // then: s + x * 3
        0};
    EXPECT_EQ(written.words, expected);
    for (const float value : {0.5f, -0.5f}) {
        RunInput input;
        input.inputs[500] = floatWords({value});
        const Ran ran = runProgram(written, input);
        ASSERT_TRUE(ran.ok) << ran.error;
        const float expectedValue = value > 0 ? std::sin(value) + value * 3 : std::sin(value) * 2;
        EXPECT_FLOAT_EQ(floatOf(ran.result.values.at(0)), expectedValue);
    }

    // Both heads the same node: the node is computed before the jump.
    Rows same;
    const int32_t y = same.input(500, Float1);
    const int32_t c = same.add(RowOp::Less, Bool, {y, y});
    const int32_t head = same.add(RowOp::Cos, Float1, {y});
    same.add(RowOp::Select, Float1, {c, head, head});
    const Written sameWritten = writeProgram(link, same.rows);
    ASSERT_TRUE(sameWritten.ok);
    // y escapes through the condition and is hoisted too (an input: loaded and dropped).
    const std::vector<uint32_t> sameExpected = {slotWord(5, 0), slotWord(5, 0), 15, slotWord(5, 0), 2, slotWord(5, 0),
                                                28, slotWord(6), 2, slotWord(23, 2), slotWord(5), slotWord(22, 1),
                                                slotWord(5), 0};
    EXPECT_EQ(sameWritten.words, sameExpected);
}

// --- Loops -------------------------------------------------------------------------------

// A counting loop over a class-3 variable of type `type`: the variable starts at 0 and the
// body adds `step` until component 0 reaches `until` (or the limit ends it).
struct CountingLoop
{
    Rows rows;
    int32_t loop = -1;
};

CountingLoop countingLoop(uint32_t type, std::array<uint32_t, 4> step, float until, uint32_t limit, uint16_t slot = 0)
{
    CountingLoop out;
    Rows& r = out.rows;
    const int32_t zero = r.add(RowOp::Constant, type, {}, {});
    const int32_t init = r.add(RowOp::StoreClass3, type, {zero}, {slot});
    const int32_t read = r.add(RowOp::LoadClass3, type, {}, {slot});
    const int32_t first = type == Float1 ? read : r.add(RowOp::Swizzle, Float1, {read}, {0});
    const int32_t bound = r.constant(until);
    const int32_t done = r.add(RowOp::GreaterEqual, Bool, {first, bound});
    const int32_t again = r.add(RowOp::LoadClass3, type, {}, {slot});
    const int32_t stepRow = r.add(RowOp::Constant, type, {}, step);
    const int32_t sum = r.add(RowOp::Add, type, {again, stepRow});
    const int32_t body = r.add(RowOp::StoreClass3, type, {sum}, {slot});
    out.loop = r.add(RowOp::Loop, type, {init, until < 0 ? -1 : done, body}, {limit});
    return out;
}

int32_t loopBackDistance(const std::vector<uint32_t>& words)
{
    for (uint32_t w : words)
        if ((w & 0xFFFFu) == QUELM_TOKEN_LOOP_BACK)
            return int16_t(w >> 16);
    return 0;
}

TEST(FunctionProgramWriter, LoopsRunToTheirExitOrLimit)
{
    struct Case
    {
        const char* name;
        uint32_t type;
        std::array<uint32_t, 4> step;
        float until;
        uint32_t limit;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"float until 5", Float1, floatWords({1}), 5, 100, {5}},
        {"float limited to 3", Float1, floatWords({1}), 5, 3, {3}},
        {"float2 until 3", Float2, floatWords({1, 2}), 3, 100, {3, 6}},
        {"float4 until 2", Float4, floatWords({1, 2, 3, 4}), 2, 100, {2, 4, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CountingLoop loop = countingLoop(c.type, c.step, c.until, c.limit);
        FakeLink link;
        const Written written = writeProgram(link, loop.rows.rows);
        ASSERT_TRUE(written.ok) << written.error;
        EXPECT_EQ(std::count(written.words.begin(), written.words.end(), uint32_t(QUELM_TOKEN_LOOP_OPEN)), 1);
        EXPECT_LT(loopBackDistance(written.words), 0);
        const Ran ran = runProgram(written);
        ASSERT_TRUE(ran.ok) << ran.error;
        EXPECT_EQ(floatsOf(ran.result.values), c.expected);
    }
}

// A loop whose maximum is disabled (0) and whose exit never comes stops after 2^24 rounds.
TEST(FunctionProgramWriter, UnboundedLoopStopsAtTheCap)
{
    const CountingLoop loop = countingLoop(Float1, floatWords({1}), -1, 0);
    FakeLink link;
    const Written written = writeProgram(link, loop.rows.rows);
    ASSERT_TRUE(written.ok);
    const Ran ran = runProgram(written);
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(floatsOf(ran.result.values), std::vector<float>{float(QUELM_PROGRAM_LOOP_CAP)});
}

// Loops whose lanes do not form one nested region (a lane read alone, lanes read out of
// order, two vector loops feeding one row) are written whole at their first use; every
// program verifies and computes the loop's value.
TEST(FunctionProgramWriter, EveryLoopIsClosedInsideItsFunction)
{
    auto loopThen = [](auto&& finish) {
        CountingLoop loop = countingLoop(Float3, floatWords({1, 2, 3}), 2, 50);
        finish(loop.rows, loop.loop);
        return loop.rows;
    };
    struct Case
    {
        const char* name;
        Rows rows;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"only lane 1 read", loopThen([](Rows& r, int32_t l) { r.add(RowOp::Swizzle, Float1, {l}, {1}); }), {4}},
        {"only lane 0 read", loopThen([](Rows& r, int32_t l) { r.add(RowOp::Swizzle, Float1, {l}, {0}); }), {2}},
        {"lanes reversed", loopThen([](Rows& r, int32_t l) { r.add(RowOp::Swizzle, Float3, {l}, {0x06}); }), {6, 4, 2}},
        {"two loops added", loopThen([](Rows& r, int32_t l) {
             const CountingLoop second = countingLoop(Float3, floatWords({2, 1, 1}), 4, 50, 4);
             const int32_t shift = int32_t(r.rows.size());
             for (Vuv::ParameterEntry row : second.rows.rows) {
                 for (int32_t& ref : row.references)
                     ref = ref < 0 ? ref : ref + shift;
                 r.rows.push_back(row);
             }
             r.add(RowOp::Add, Float3, {l, second.loop + shift});
         }),
         {6, 6, 8}},
        {"a lane inside a branch", loopThen([](Rows& r, int32_t l) {
             const int32_t x = r.add(RowOp::Swizzle, Float1, {l}, {0});
             const int32_t y = r.add(RowOp::Swizzle, Float1, {l}, {1});
             const int32_t cond = r.add(RowOp::Less, Bool, {x, y});
             r.add(RowOp::Select, Float1, {cond, y, x});
         }),
         {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink link;
        const Written written = writeProgram(link, c.rows.rows);
        ASSERT_TRUE(written.ok) << written.error;
        const Ran ran = runProgram(written);
        ASSERT_TRUE(ran.ok) << ran.error;
        EXPECT_EQ(floatsOf(ran.result.values), c.expected);
    }
}

// --- Variables ---------------------------------------------------------------------------

TEST(FunctionProgramWriter, VariableReadsKeepTheirValueAcrossLaterWrites)
{
    // v = read float2 (slots 0-1); write (7, 8); result (v.x, new.x, v.y).
    Rows r;
    const int32_t v = r.add(RowOp::LoadClass3, Float2, {}, {0});
    const int32_t value = r.add(RowOp::Constant, Float2, {}, floatWords({7, 8}));
    const int32_t write = r.add(RowOp::StoreClass3, Float2, {value}, {0});
    const int32_t vx = r.add(RowOp::Swizzle, Float1, {v}, {0});
    const int32_t wx = r.add(RowOp::Swizzle, Float1, {write}, {0});
    const int32_t vy = r.add(RowOp::Swizzle, Float1, {v}, {1});
    r.add(RowOp::Construct3, Float3, {vx, wx, vy});
    FakeLink link;
    const Written written = writeProgram(link, r.rows);
    ASSERT_TRUE(written.ok);
    RunInput input;
    input.slots = {{Class3Base, bitsOf(1)}, {Class3Base + 1, bitsOf(2)}};
    const Ran ran = runProgram(written, input);
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(floatsOf(ran.result.values), (std::vector<float>{1, 7, 2}));
    EXPECT_EQ(floatOf(ran.slots[Class3Base + 1]), 8.0f);
}

// Temporaries start after every component of the variables the function reads or writes,
// also when only one lane of a vector variable is used.
TEST(FunctionProgramWriter, TemporariesNeverOverwriteVariables)
{
    Rows r;
    const int32_t v = r.add(RowOp::LoadClass3, Float2, {}, {4});
    const int32_t x = r.add(RowOp::Swizzle, Float1, {v}, {0});
    const int32_t n = r.add(RowOp::Negate, Float1, {x});
    r.add(RowOp::Multiply, Float1, {n, n});
    FakeLink link;
    const Written written = writeProgram(link, r.rows);
    ASSERT_TRUE(written.ok);
    RunInput input;
    input.slots = {{Class3Base + 4, bitsOf(3)}, {Class3Base + 5, bitsOf(5)}};
    const Ran ran = runProgram(written, input);
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(floatsOf(ran.result.values), std::vector<float>{9});
    EXPECT_EQ(floatOf(ran.slots[Class3Base + 5]), 5.0f);
    EXPECT_EQ(link.counters[3], 9u);  // slots 4-5, then temporaries 6, 7 (snapshot) and 8 (n)
}

TEST(FunctionProgramWriter, VariableClassesUseTheirSlots)
{
    Rows r;
    const int32_t a = r.add(RowOp::LoadClass1, Float1, {}, {2});
    const int32_t b = r.add(RowOp::LoadClass2, Float1, {}, {3});
    const int32_t sum = r.add(RowOp::Add, Float1, {a, b});
    const int32_t kept = r.add(RowOp::StoreClass1, Float1, {sum}, {5});
    r.add(RowOp::StoreClass2, Float1, {kept}, {6});
    FakeLink link;
    link.bindingShift = 10;
    const Written written = writeProgram(link, r.rows);
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(link.bindings, (std::vector<std::pair<uint32_t, uint16_t>>{{0, 2}, {1, 5}}));
    EXPECT_EQ(link.counters[2], 7u);
    RunInput input;
    input.slots = {{BindingBase + 12, bitsOf(1.5f)}, {Class2Base + 3, bitsOf(2)}};
    const Ran ran = runProgram(written, input);
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(floatsOf(ran.result.values), std::vector<float>{3.5f});
    EXPECT_EQ(floatOf(ran.slots[BindingBase + 15]), 3.5f);
    EXPECT_EQ(floatOf(ran.slots[Class2Base + 6]), 3.5f);
}

// --- Seeds -------------------------------------------------------------------------------

TEST(FunctionProgramWriter, SeedsAreWrittenAsSegments)
{
    Rows seed;
    const int32_t a = seed.add(RowOp::Constant, Int1, {}, intWords({5}));
    const int32_t b = seed.add(RowOp::Constant, Int1, {}, intWords({7}));
    seed.add(RowOp::Add, Int1, {a, b});
    Rows main;
    main.add(RowOp::Constant, Float1, {}, floatWords({0.5f}));
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending);
        FakeLink link;
        const Written written = writeProgram(link, main.rows, &seed.rows, pending);
        ASSERT_TRUE(written.ok);
        const std::vector<uint32_t> expected = {1, 5, pending ? 38u : 39u, 1, 7, 39, 1, bitsOf(0.5f), 0};
        EXPECT_EQ(written.words, expected);
        RunInput input;
        input.seed = 100;
        const Ran ran = runProgram(written, input);
        ASSERT_TRUE(ran.ok) << ran.error;
        EXPECT_EQ(ran.result.seed, pending ? 112u : 12u);
    }

    ByteBuffer backing;
    OutputBuffer store(backing);
    Piece piece;
    PieceWriter out;
    out.open(piece, store);
    FakeLink link;
    FunctionProgramWriter writer(link);
    writer.writeConstantSeed(out, 0xABCD, true);
    writer.writeConstantSeed(out, 9, false);
    EXPECT_EQ(out.position(), 24u);
    std::vector<uint32_t> words(6);
    std::memcpy(words.data(), store.bytes() + piece.start, 24);
    EXPECT_EQ(words, (std::vector<uint32_t>{1, 0xABCD, 38, 1, 9, 39}));
}

// A seed function and the main function written after it share no state: the main
// function's variable write at the same row index is written, not taken as done.
TEST(FunctionProgramWriter, SeedAndMainFunctionShareNoState)
{
    Rows seed;
    const int32_t s = seed.add(RowOp::Constant, Int1, {}, intWords({3}));
    seed.add(RowOp::StoreClass3, Int1, {s}, {0});
    Rows main;
    const int32_t m = main.add(RowOp::Constant, Float1, {}, floatWords({2.0f}));
    main.add(RowOp::StoreClass3, Float1, {m}, {0});
    FakeLink link;
    const Written written = writeProgram(link, main.rows, &seed.rows, false);
    ASSERT_TRUE(written.ok);
    const Ran ran = runProgram(written);
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(ran.result.seed, 3u);
    EXPECT_EQ(floatsOf(ran.result.values), std::vector<float>{2.0f});
    EXPECT_EQ(floatOf(ran.slots[Class3Base]), 2.0f);
}

// --- Sampling ----------------------------------------------------------------------------

struct FlatTexture
{
    std::vector<float> texels;
    SampledTexture texture;

    FlatTexture(bool color, std::array<float, 4> value)
    {
        texture.widthLog2 = 2;
        texture.heightLog2 = 2;
        texture.format = TexelFormat::Float32;
        texture.color = color;
        const uint32_t count = Vornik::QuelmCpu::tiledTexelCount(2, 2);
        for (uint32_t i = 0; i < count; ++i)
            texels.insert(texels.end(), value.begin(), value.begin() + (color ? 4 : 1));
        texture.texels = reinterpret_cast<const uint8_t*>(texels.data());
    }
};

TEST(FunctionProgramWriter, SamplesOfGrayAndColourTextures)
{
    const FlatTexture gray(false, {0.5f});
    const FlatTexture colour(true, {0.25f, 0.5f, 0.75f, 0.125f});
    struct Case
    {
        const char* name;
        uint32_t sampler;  // 0 gray, 1 colour, 2 none, 3 not connected
        uint32_t op;
        bool throughAdd;   // the sample feeds a row (lane by lane) instead of being the output
        std::vector<float> expected;
        uint32_t sampleTokens;
    };
    const Case cases[] = {
        {"colour output", 1, RowOp::SampleColor, false, {0.25f, 0.5f, 0.75f, 0.125f}, 1},
        {"colour lane by lane", 1, RowOp::SampleColor, true, {0.25f, 0.5f, 0.75f, 0.125f}, 1},
        // A gray texture's alpha is 1 whether the sample is the output or read by lanes.
        {"gray output", 0, RowOp::SampleColor, false, {0.5f, 0.5f, 0.5f, 1.0f}, 1},
        {"gray lane by lane", 0, RowOp::SampleColor, true, {0.5f, 0.5f, 0.5f, 1.0f}, 1},
        {"colour read as gray", 1, RowOp::SampleGray, false, {0.5f}, 1},
        {"gray read as gray", 0, RowOp::SampleGray, false, {0.5f}, 1},
        {"no such sampler", 2, RowOp::SampleColor, false, {0, 0, 0, 0}, 0},
        {"input not connected", 3, RowOp::SampleColor, true, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r;
        const int32_t uv = r.input(500, Float2);
        const uint32_t type = c.op == RowOp::SampleColor ? Float4 : Float1;
        const int32_t sample = r.add(c.op, type, {uv}, {c.sampler, 1});
        if (c.throughAdd) {
            const int32_t zero = r.add(RowOp::Constant, Float4, {}, {});
            r.add(RowOp::Add, Float4, {sample, zero});
        }
        FakeLink link;
        link.samplerFlags_ = {0, 1, 0, 1};
        link.samplerFlags_.resize(c.sampler == 2 ? 2 : 4);
        link.unboundSamplers = {3};
        const Written written = writeProgram(link, r.rows);
        ASSERT_TRUE(written.ok);
        const auto samples = std::count_if(written.words.begin(), written.words.end(), [](uint32_t w) {
            return (w & 0xFEFFu) == QUELM_TOKEN_SAMPLE_GRAY || (w & 0xFEFFu) == QUELM_TOKEN_SAMPLE_COLOR;
        });
        EXPECT_EQ(uint32_t(samples), c.sampleTokens);
        RunInput input;
        input.inputs[500] = floatWords({0.3f, 0.6f});
        for (uint32_t index : link.samplerOrder)
            input.samplers.push_back(index == 0 ? gray.texture : colour.texture);
        const Ran ran = runProgram(written, input);
        ASSERT_TRUE(ran.ok) << ran.error;
        EXPECT_EQ(floatsOf(ran.result.values), c.expected);
    }
}

// --- Hostile rows ------------------------------------------------------------------------

TEST(FunctionProgramWriter, RefusesWhatItCannotWrite)
{
    FakeLink link;
    const Written empty = writeProgram(link, {});
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.error, "function block without rows");

    // A long chain is written; one deeper than the writer recurses is refused, not a crash.
    Rows longChain;
    int32_t end = longChain.input(500, Float1);
    for (int i = 0; i < 3001; ++i)
        end = longChain.add(RowOp::Negate, Float1, {end});
    const Written chainWritten = writeProgram(link, longChain.rows);
    ASSERT_TRUE(chainWritten.ok) << chainWritten.error;
    RunInput input;
    input.inputs[500] = floatWords({1.5f});
    EXPECT_EQ(floatsOf(runProgram(chainWritten, input).result.values), std::vector<float>{-1.5f});

    Rows chain;
    int32_t last = chain.input(500, Float1);
    for (int i = 0; i < 20000; ++i)
        last = chain.add(RowOp::Negate, Float1, {last});
    const Written deep = writeProgram(link, chain.rows);
    EXPECT_FALSE(deep.ok);
    EXPECT_NE(deep.error.find("nested deeper"), std::string::npos);

    // A branch longer than a jump can cross (16-bit word distances) is refused, not wrapped.
    Rows wide;
    std::vector<int32_t> level;
    for (int i = 0; i < 16384; ++i)
        level.push_back(wide.constant(2.5f + float(i)));
    while (level.size() > 1) {
        std::vector<int32_t> next;
        for (size_t i = 0; i + 1 < level.size(); i += 2)
            next.push_back(wide.add(RowOp::Add, Float1, {level[i], level[i + 1]}));
        level = next;
    }
    const int32_t condition = wide.add(RowOp::Constant, Bool, {}, floatWords({1}));
    wide.add(RowOp::Select, Float1, {condition, level[0], wide.constant(0.5f)});
    const Written far = writeProgram(link, wide.rows);
    EXPECT_FALSE(far.ok);
    EXPECT_EQ(far.error, "function program jump beyond 32767 words");

    // References to the row itself or to later rows read as not connected.
    Rows cyclic;
    const int32_t a = cyclic.add(RowOp::Negate, Float1, {1});
    cyclic.add(RowOp::Add, Float1, {a, 1});
    const Written written = writeProgram(link, cyclic.rows);
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(written.words, (std::vector<uint32_t>{42, 11, 42, 7, 0}));
}

// Random blocks of any opcodes, types and references: the writer never fails on them, and
// every program it writes passes the interpreter's verifier and runs.
TEST(FunctionProgramWriter, RandomBlocksGiveSoundPrograms)
{
    std::mt19937 random(1234);
    const FlatTexture gray(false, {0.5f});
    const FlatTexture colour(true, {0.25f, 0.5f, 0.75f, 1.0f});
    for (int block = 0; block < 1000; ++block) {
        Rows r;
        const int n = 1 + int(random() % 32);
        for (int i = 0; i < n; ++i) {
            // Loops and selects often: their regions and hoisting are where programs break.
            const uint32_t pick = random() % 8;
            const uint32_t op = pick == 0 ? uint32_t(RowOp::Loop) : pick == 1 ? uint32_t(RowOp::Select) : uint32_t(random() % 56);
            const uint32_t type = random() % 12;
            std::vector<int32_t> refs;
            for (uint32_t k = random() % 4; k-- > 0;)
                refs.push_back(random() % 6 == 0 ? -1 : int32_t(random() % (i + 2)));
            std::array<uint32_t, 4> value{uint32_t(random()), uint32_t(random()), uint32_t(random()), uint32_t(random())};
            if (op == RowOp::Loop)
                value[0] = 1 + random() % 4;
            else if (op <= RowOp::StoreClass3 || op == RowOp::SampleGray || op == RowOp::SampleColor)
                value[0] %= 4;
            r.add(op, type, refs, value);
        }
        for (const bool asSeed : {false, true}) {
            SCOPED_TRACE(block);
            FakeLink link;
            link.samplerFlags_ = {0, 1};
            Rows main;
            main.constant(1.0f);
            const Written written = asSeed ? writeProgram(link, main.rows, &r.rows) : writeProgram(link, r.rows);
            ASSERT_TRUE(written.ok) << written.error;
            RunInput input;
            for (uint32_t index : link.samplerOrder)
                input.samplers.push_back(index == 0 ? gray.texture : colour.texture);
            for (uint32_t uid : link.used)
                input.inputs[uid] = floatWords({0.25f, 0.5f, 0.75f, 1.0f});
            const Ran ran = runProgram(written, input);
            EXPECT_TRUE(ran.ok) << ran.error << (asSeed ? " (as a seed)\n" : "\n") << r.describe() << wordsText(written.words);
        }
    }
}

} // namespace
} // namespace Dyx::Linker::Detail
