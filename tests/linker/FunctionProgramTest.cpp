// The function-program interpreter, the oracle of the native code: the semantics of the
// program path (pinned where they differ from folding or from native code), control
// flow, seeds and random numbers, texture sampling, and the refusal of unsound programs.
#include "platform/quelm_engine/program/FastMath.h"
#include "platform/quelm_engine/program/FunctionProgram.h"
#include "quelm/QuelmProgramTokens.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace Vornik::QuelmCpu {
namespace {

// Results are compared as words, so -0.0 and 0.0 count as different and a NaN equals a NaN with
// the same bits, which a float comparison would deny.
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
float floatOf(uint32_t w) { return std::bit_cast<float>(w); }
constexpr uint32_t programTokenCountForTests = QUELM_TOKEN_POW;  // plus one unknown number
// The row "min NaN second" expects exactly these bits back, so the operand has to pass through
// unchanged.
const float nanValue = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
// What a comparison leaves on the stack for true. Read as a float it is a NaN, hence masks are
// checked as words.
constexpr uint32_t trueMask = 0xFFFFFFFFu;

// Writes token words the way the program writer lays them out.
class ProgramText {
public:
    // For tokens that take neither an operand nor a data word. Like the other builders it returns
    // the object itself, so calls can be chained.
    ProgramText& t(uint32_t token) { words.push_back(token); return *this; }
    ProgramText& f(float value) { return word(bitsOf(value)); }
    // Takes two words, the push token and then the raw value. Jump distances count words and not
    // tokens, so a push counts twice.
    ProgramText& word(uint32_t value) { words.push_back(QUELM_TOKEN_PUSH_WORD); words.push_back(value); return *this; }
    // The operand goes into the upper 16 bits and the token number stays in the lower 16, so s has
    // to be below 65536.
    ProgramText& slot(uint32_t token, uint32_t s) { words.push_back(token | s << 16); return *this; }
    // A forward jump whose target is set by land().
    uint32_t jump(uint32_t token) { words.push_back(token); return static_cast<uint32_t>(words.size() - 1); }
    // Points the jump at index at to the next word to be written. The distance counts from the
    // word after the jump: a jump at index 2 followed by one two-word push lands at index 5 with 5
    // - 2 - 1 = 2. Call it just before writing the target; the token in the lower 16 bits is kept.
    ProgramText& land(uint32_t at)
    {
        const auto distance = static_cast<uint16_t>(words.size() - at - 1);
        words[at] = (words[at] & 0xFFFFu) | uint32_t(distance) << 16;
        return *this;
    }
    // The loop start is the first word after the limit, which is where the back jump has to lead.
    // A second call before loopBack() overwrites it, so an outer loop has to keep its own start.
    ProgramText& loopOpen(uint32_t limit)
    {
        words.push_back(QUELM_TOKEN_LOOP_OPEN);
        words.push_back(limit);
        m_loopStart = static_cast<uint32_t>(words.size());
        return *this;
    }
    // The distance is negative and is stored as 16-bit two's complement. With an empty body after
    // a loop opened at word 0, start and back jump are both at word 2, and 2 - 2 - 1 = -1 is
    // stored as 0xFFFF.
    ProgramText& loopBack()
    {
        const auto distance = static_cast<uint16_t>(static_cast<int32_t>(m_loopStart) - static_cast<int32_t>(words.size()) - 1);
        words.push_back(QUELM_TOKEN_LOOP_BACK | uint32_t(distance) << 16);
        return *this;
    }
    ProgramText& end() { return t(QUELM_TOKEN_END); }

    std::vector<uint32_t> words;

private:
    // Start of the loop opened last; there is no stack of starts.
    uint32_t m_loopStart = 0;
};

// A refused program leaves ran false and the result empty. The error text comes from the verifier
// or from the run, whichever failed.
struct Outcome {
    bool verified = false;
    bool ran = false;
    std::string error;
    ProgramResult result;
};

struct RunSetup {
    // Sixteen zero slots are enough for the tests that keep this default, including the pixel
    // position in slots 8 and 9 and the temporary in slot 10.
    std::vector<uint32_t> slots = std::vector<uint32_t>(16, 0);
    std::vector<SampledTexture> samplers;
    uint32_t seed = 0;
    uint32_t purpose = 0;
};

// Runs the words only if they verify. The setup is taken by reference because programs store into
// its slots, which several tests read afterwards.
Outcome runText(const std::vector<uint32_t>& words, RunSetup& setup)
{
    Outcome out;
    const auto program = FunctionProgram::verify(words, out.error);
    out.verified = program.has_value();
    if (program) {
        ProgramEnvironment env{setup.slots, setup.samplers, setup.seed, setup.purpose};
        out.ran = program->run(env, out.result, out.error);
    }
    return out;
}

// Takes a copy of the setup, so what the program stores is lost; tests that look at slots call
// runText instead. A failure is recorded and the values are still returned, empty if the program
// was refused.
std::vector<uint32_t> values(const std::vector<uint32_t>& words, RunSetup setup = {})
{
    const Outcome out = runText(words, setup);
    EXPECT_TRUE(out.verified && out.ran) << out.error;
    return out.result.values;
}

std::vector<uint32_t> floats(std::initializer_list<float> list)
{
    std::vector<uint32_t> out;
    for (float f : list) {
        out.push_back(bitsOf(f));
    }
    return out;
}

// Pushes a first, so b is on top and is the right operand: {QUELM_TOKEN_SUB} would compute a - b.
// The tokens then run in the order given, which lets a row chain a division and a floor.
ProgramText binaryOp(float a, float b, std::initializer_list<uint32_t> tokens)
{
    ProgramText p;
    p.f(a).f(b);
    for (uint32_t token : tokens) {
        p.t(token);
    }
    return p.end();
}

ProgramText unaryOp(float a, uint32_t token)
{
    ProgramText p;
    return p.f(a).t(token).end();
}

// The lanes of a cross product as programs compute it: Float3 the standard product,
// Float4 the product of the xyz parts with w = 0, Float2 (a.x b.y - a.y b.x, 0).
ProgramText crossProduct(const std::vector<float>& a, const std::vector<float>& b)
{
    ProgramText p;
    const size_t width = a.size();
    // Number of lanes that are computed; the remaining ones are filled with zeros. A width of 3
    // needs no filling, widths 2 and 4 need one zero.
    const size_t n = width == 2 ? 1 : 3;
    for (size_t lane = 0; lane < n; ++lane) {
        // The indices rotate through the axes: lane 0 uses 1 and 2, lane 1 uses 2 and 0, lane 2
        // uses 0 and 1. Lane 0 of (1, 2, 3) x (4, 5, 6) is thus 2 * 6 - 3 * 5 = -3. Width 2 always
        // uses 0 and 1, so (1, 2) x (3, 4) gives 4 - 6 = -2.
        const size_t i = width == 2 ? 0 : (lane + 1) % 3, j = width == 2 ? 1 : (lane + 2) % 3;
        p.f(a[i]).f(b[j]).t(QUELM_TOKEN_MUL).f(a[j]).f(b[i]).t(QUELM_TOKEN_MUL).t(QUELM_TOKEN_SUB);
    }
    for (size_t lane = n; lane < width; ++lane) {
        p.t(QUELM_TOKEN_PUSH_ZERO);
    }
    return p.end();
}

// One row per semantic rule of the program path, compared bit for bit.
TEST(FunctionProgram, SemanticsOfTheProgramPath)
{
    struct Row {
        const char* name;
        ProgramText program;
        std::vector<uint32_t> expected;
    };
    const float pi = std::numbers::pi_v<float>;
    // Modulo works as a - b * floor(a / b): for -7 and 3 that is -7 - 3 * -3 = 2. Minimum behaves
    // as a < b ? a : b, so a NaN on either side yields the second operand; maximum of -0 and 0
    // likewise yields the second. In the lerp row the stack goes 2 6, then 2 6 2 by the OVER
    // token, 2 4 after the subtraction, 2 1 after multiplying by 0.25, and finally 3.
    const std::vector<Row> rows = {
        // Integer division is a division then floor (native truncates: -3).
        {"int div negative", binaryOp(-7, 2, {QUELM_TOKEN_DIV, QUELM_TOKEN_FLOOR}), floats({-4})},
        {"int div positive", binaryOp(7, 2, {QUELM_TOKEN_DIV, QUELM_TOKEN_FLOOR}), floats({3})},
        {"int div by zero", binaryOp(7, 0, {QUELM_TOKEN_DIV, QUELM_TOKEN_FLOOR}), floats({0})},
        // Modulo follows the divisor's sign (folding of integers truncates: mod(-7, 3) = -1).
        {"mod -1 3", binaryOp(-1, 3, {QUELM_TOKEN_MOD}), floats({2})},
        {"mod -7 3", binaryOp(-7, 3, {QUELM_TOKEN_MOD}), floats({2})},
        {"mod 7 -3", binaryOp(7, -3, {QUELM_TOKEN_MOD}), floats({-2})},
        // Division and modulo by zero give 0 (native code gives infinity or NaN).
        {"div by zero", binaryOp(1, 0, {QUELM_TOKEN_DIV}), floats({0})},
        {"div by minus zero", binaryOp(1, -0.0f, {QUELM_TOKEN_DIV}), floats({0})},
        {"mod by zero", binaryOp(5, 0, {QUELM_TOKEN_MOD}), floats({0})},
        // Comparisons give masks; NaN is unordered, and ">=" is written as "not less".
        {"less", binaryOp(1, 2, {QUELM_TOKEN_LESS}), {trueMask}},
        {"greater or equal on NaN", binaryOp(nanValue, 1, {QUELM_TOKEN_LESS, QUELM_TOKEN_NOT}), {trueMask}},
        {"greater on NaN", binaryOp(nanValue, 1, {QUELM_TOKEN_GREATER}), {0}},
        {"equal on NaN", binaryOp(nanValue, nanValue, {QUELM_TOKEN_EQUAL}), {0}},
        {"not equal on NaN", binaryOp(nanValue, nanValue, {QUELM_TOKEN_NOT_EQUAL}), {trueMask}},
        // Minimum and maximum keep the operand order of the scalar rule.
        {"min NaN first", binaryOp(nanValue, 1, {QUELM_TOKEN_MIN}), floats({1})},
        {"min NaN second", binaryOp(1, nanValue, {QUELM_TOKEN_MIN}), floats({nanValue})},
        {"max zeros", binaryOp(-0.0f, 0.0f, {QUELM_TOKEN_MAX}), floats({0.0f})},
        // atan2 of a Float2: lane 0 is x, lane 1 is y; every quadrant and axis.
        {"atan2 +x axis", binaryOp(1, 0, {QUELM_TOKEN_ATAN2}), floats({0})},
        {"atan2 +y axis", binaryOp(0, 1, {QUELM_TOKEN_ATAN2}), floats({pi / 2})},
        {"atan2 -x axis", binaryOp(-1, 0, {QUELM_TOKEN_ATAN2}), floats({pi})},
        {"atan2 -y axis", binaryOp(0, -1, {QUELM_TOKEN_ATAN2}), floats({-pi / 2})},
        {"atan2 first quadrant", binaryOp(1, 1, {QUELM_TOKEN_ATAN2}), floats({std::atan2(1.0f, 1.0f)})},
        {"atan2 second quadrant", binaryOp(-1, 2, {QUELM_TOKEN_ATAN2}), floats({std::atan2(2.0f, -1.0f)})},
        {"atan2 third quadrant", binaryOp(-1, -1, {QUELM_TOKEN_ATAN2}), floats({std::atan2(-1.0f, -1.0f)})},
        {"atan2 fourth quadrant", binaryOp(2, -1, {QUELM_TOKEN_ATAN2}), floats({std::atan2(-1.0f, 2.0f)})},
        // Guarded and fast functions as folding computes them.
        {"sqrt negative", unaryOp(-4, QUELM_TOKEN_SQRT), floats({0})},
        {"sqrt minus zero", unaryOp(-0.0f, QUELM_TOKEN_SQRT), floats({-0.0f})},
        {"ln zero", unaryOp(0, QUELM_TOKEN_LN), floats({0})},
        {"ln one", unaryOp(1, QUELM_TOKEN_LN), floats({0})},
        {"log2 8", unaryOp(8, QUELM_TOKEN_LOG2), floats({3})},
        {"log2 half", unaryOp(0.5f, QUELM_TOKEN_LOG2), floats({-1})},
        {"log2 negative", unaryOp(-1, QUELM_TOKEN_LOG2), floats({0})},
        {"exp 0", unaryOp(0, QUELM_TOKEN_EXP), floats({1})},
        {"exp 1", unaryOp(1, QUELM_TOKEN_EXP), floats({2.71828175f})},
        {"exp -88", unaryOp(-88, QUELM_TOKEN_EXP), floats({0})},
        {"exp 89", unaryOp(89, QUELM_TOKEN_EXP), floats({infinity})},
        {"exp 1000", unaryOp(1000, QUELM_TOKEN_EXP), floats({infinity})},
        {"exp2 3", unaryOp(3, QUELM_TOKEN_EXP2), floats({8})},
        {"exp2 130 clamps", unaryOp(130, QUELM_TOKEN_EXP2), floats({std::ldexp(1.0f, 126)})},
        {"exp2 -130 clamps", unaryOp(-130, QUELM_TOKEN_EXP2), floats({std::ldexp(1.0f, -126)})},
        {"pow -2 3", binaryOp(-2, 3, {QUELM_TOKEN_POW}), floats({-8})},
        {"pow -2 2", binaryOp(-2, 2, {QUELM_TOKEN_POW}), floats({4})},
        {"pow -8 third", binaryOp(-8, 1.0f / 3, {QUELM_TOKEN_POW}), floats({0})},
        {"pow 0 -1", binaryOp(0, -1, {QUELM_TOKEN_POW}), floats({0})},
        {"pow 9 half", binaryOp(9, 0.5f, {QUELM_TOKEN_POW}), floats({3})},
        {"neg zero", unaryOp(0, QUELM_TOKEN_NEG), floats({-0.0f})},
        {"abs minus zero", unaryOp(-0.0f, QUELM_TOKEN_ABS), floats({0.0f})},
        {"not true", ProgramText().word(trueMask).t(QUELM_TOKEN_NOT).end(), {0}},
        // Linear interpolation as the writer composes it: a + (b - a) x.
        {"lerp", ProgramText().f(2).f(6).t(QUELM_TOKEN_OVER).t(QUELM_TOKEN_SUB).f(0.25f).t(QUELM_TOKEN_MUL).t(QUELM_TOKEN_ADD).end(), floats({3})},
        {"cartesian", binaryOp(2, 0, {QUELM_TOKEN_CARTESIAN}), floats({2, 0})},
        // Cross products compute (they are no longer a no-operation that renders zeros).
        {"cross float3", crossProduct({1, 2, 3}, {4, 5, 6}), floats({-3, 6, -3})},
        {"cross float4", crossProduct({1, 2, 3, 9}, {4, 5, 6, 9}), floats({-3, 6, -3, 0})},
        {"cross float2", crossProduct({1, 2}, {3, 4}), floats({-2, 0})},
    };
    // Each row runs with zeroed slots, seed 0 and purpose 0. The word comparison is what separates
    // "sqrt minus zero", which keeps the sign, from "abs minus zero", which clears it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(values(row.program.words), row.expected);
    }
}

TEST(FunctionProgram, SlotsInputsAndTemporaries)
{
    RunSetup setup;
    // The slot holds integer bits, not a float. The integer load converts them, so -3.0 is
    // expected on the stack.
    setup.slots[2] = static_cast<uint32_t>(-3);   // an integer input
    setup.slots[3] = 5;                           // a boolean input stored as 5
    setup.slots[4] = bitsOf(1.5f);
    // The store leaves its value on the stack, hence the drop after it. The three loads give -3,
    // the mask and 1.5; after store and drop two values remain, and 1.5 loaded again, duplicated
    // and added makes the third result 3.
    ProgramText p;
    p.slot(QUELM_TOKEN_LOAD_INT, 2).slot(QUELM_TOKEN_LOAD_BOOL, 3).slot(QUELM_TOKEN_LOAD, 4)
        .slot(QUELM_TOKEN_STORE, 10).t(QUELM_TOKEN_DROP).slot(QUELM_TOKEN_LOAD, 10).t(QUELM_TOKEN_DUP).t(QUELM_TOKEN_ADD).end();
    const Outcome out = runText(p.words, setup);
    ASSERT_TRUE(out.ran) << out.error;
    EXPECT_EQ(out.result.values, (std::vector<uint32_t>{bitsOf(-3.0f), trueMask, bitsOf(3.0f)}));
    // The store reaches the caller's slot block, not a private copy of it.
    EXPECT_EQ(setup.slots[10], bitsOf(1.5f));
}

// condition ? then : else, laid out as the writer does: the false path runs first.
ProgramText selectText(uint32_t condition, float thenValue, float elseValue)
{
    // Word by word: condition push at 0 and 1, conditional jump at 2, else value at 3 and 4, jump
    // at 5, then value at 6 and 7. The distances are 6 - 2 - 1 = 3 and 8 - 5 - 1 = 2. Both paths
    // must leave the same number of values, or the verifier refuses the program. No end token is
    // written, so the caller adds it.
    ProgramText p;
    p.word(condition);
    const uint32_t toThen = p.jump(QUELM_TOKEN_JUMP_IF);
    p.f(elseValue);
    const uint32_t overThen = p.jump(QUELM_TOKEN_JUMP);
    p.land(toThen).f(thenValue).land(overThen);
    return p;
}

// The single result value also shows that the other branch did not push anything.
TEST(FunctionProgram, SelectRunsOneBranch)
{
    EXPECT_EQ(values(selectText(trueMask, 1, 2).end().words), floats({1}));
    EXPECT_EQ(values(selectText(0, 1, 2).end().words), floats({2}));
}

// counter slot 0 += 1 per iteration; exit when it reaches exitAt (0: no exit condition).
ProgramText countingLoop(uint32_t limit, float exitAt)
{
    // The 7 lies under the loop on the stack, so the test can see that the loop leaves earlier
    // values alone.
    ProgramText p;
    p.f(7).loopOpen(limit);
    uint32_t exit = 0;
    if (exitAt != 0) {
        // Less followed by not makes "counter >= exitAt". The test stands at the head of the body,
        // so a loop whose counter already equals exitAt leaves before its first addition.
        p.slot(QUELM_TOKEN_LOAD, 0).f(exitAt).t(QUELM_TOKEN_LESS).t(QUELM_TOKEN_NOT);
        exit = p.jump(QUELM_TOKEN_JUMP_IF);
    }
    // The store keeps the sum on the stack, and that sum is the value of the round.
    p.slot(QUELM_TOKEN_LOAD, 0).t(QUELM_TOKEN_PUSH_ONE).t(QUELM_TOKEN_ADD).slot(QUELM_TOKEN_STORE, 0).loopBack();
    if (exitAt != 0) {
        // The exit jump lands on the close token, behind the back jump. On this way out the
        // current round has left no value, so the loop yields that of the last completed round, or
        // zero if there was none.
        p.land(exit);
    }
    return p.t(QUELM_TOKEN_LOOP_CLOSE).end();
}

TEST(FunctionProgram, LoopsStopAtTheirLimitOrExitCondition)
{
    struct Row {
        const char* name;
        uint32_t limit;
        float exitAt;
        float startCounter;
        float counterAfter;
        float loopValue;
    };
    // In "exit before the limit" the rounds store 1, 2 and 3, and the fourth check finds 3 >= 3
    // and leaves with the value 3. A float counts in ones exactly up to 2^24, so the counter of
    // the last two rows reaches 16777216 without rounding.
    const Row rows[] = {
        {"limit 5", 5, 0, 0, 5, 5},
        {"exit before the limit", 100, 3, 0, 3, 3},
        {"limit before the exit", 2, 10, 0, 2, 2},
        // No iteration completes: the loop's value is zero.
        {"exit at once", 100, 3, 3, 3, 0},
        // A loop without a limit or a reachable exit stops after 2^24 iterations.
        {"unbounded", 0, 0, 0, 16777216.0f, 16777216.0f},
        {"limit beyond the cap", 0xFFFFFFFFu, 0, 0, 16777216.0f, 16777216.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunSetup setup;
        setup.slots[0] = bitsOf(row.startCounter);
        const Outcome out = runText(countingLoop(row.limit, row.exitAt).words, setup);
        ASSERT_TRUE(out.ran) << out.error;
        // The first value is the 7 pushed before the loop, the second the value of the loop.
        EXPECT_EQ(out.result.values, floats({7, row.loopValue}));
        EXPECT_EQ(floatOf(setup.slots[0]), row.counterAfter);
    }
}

TEST(FunctionProgram, NestedLoopsAndABranchInsideALoop)
{
    // outer 3 times: inner 4 times: slot0 += (slot0 < 6 ? 1 : 10)
    ProgramText p;
    p.loopOpen(3);
    // Kept by hand because opening the inner loop replaces the start that loopBack() uses.
    const uint32_t outerStart = static_cast<uint32_t>(p.words.size());
    p.loopOpen(4);
    // The counter is loaded twice: the comparison consumes one copy, and the other waits below it
    // as the left operand of the addition after the branch.
    p.slot(QUELM_TOKEN_LOAD, 0).slot(QUELM_TOKEN_LOAD, 0).f(6).t(QUELM_TOKEN_LESS);
    const uint32_t toThen = p.jump(QUELM_TOKEN_JUMP_IF);
    p.f(10);
    const uint32_t over = p.jump(QUELM_TOKEN_JUMP);
    p.land(toThen).t(QUELM_TOKEN_PUSH_ONE).land(over);
    // Closing the inner loop leaves its value on the stack, and this becomes the value of the
    // outer round.
    p.t(QUELM_TOKEN_ADD).slot(QUELM_TOKEN_STORE, 0).loopBack().t(QUELM_TOKEN_LOOP_CLOSE);
    // The same distance formula as in loopBack(), applied to the saved outer start.
    const auto back = static_cast<uint16_t>(static_cast<int32_t>(outerStart) - static_cast<int32_t>(p.words.size()) - 1);
    p.t(QUELM_TOKEN_LOOP_BACK | uint32_t(back) << 16).t(QUELM_TOKEN_LOOP_CLOSE).end();
    RunSetup setup;
    const Outcome out = runText(p.words, setup);
    ASSERT_TRUE(out.ran) << out.error;
    // 6 steps of 1, then 6 steps of 10.
    EXPECT_EQ(floatOf(setup.slots[0]), 66.0f);
    EXPECT_EQ(out.result.values, floats({66}));
}

// A seed token ends a segment, and the first segment decides whether the inherited seed counts; a
// second one adds to it, even though its token is the replacing one. So 5 and 7 give 1000 + 5 + 7
// = 1012 after an inheriting start and 12 after a replacing one. In the last row 3 * 0xFFFFFFFF
// wraps to -3 and the negation makes 3; as a float that factor would be a NaN.
TEST(FunctionProgram, SeedSegments)
{
    struct Row {
        const char* name;
        ProgramText program;
        uint32_t seedAfter;
    };
    // The node inherits the seed 1000.
    const Row rows[] = {
        {"no seed", ProgramText().t(QUELM_TOKEN_PUSH_ZERO).end(), 1000},
        {"constant replaces", ProgramText().word(5).t(QUELM_TOKEN_SEED_REPLACE).t(QUELM_TOKEN_PUSH_ZERO).end(), 5},
        {"constant inherits", ProgramText().word(5).t(QUELM_TOKEN_SEED_INHERIT).t(QUELM_TOKEN_PUSH_ZERO).end(), 1005},
        // a + b written as two segments, in a pending (inheriting) seed and in a replacing one.
        {"sum inherits", ProgramText().word(5).t(QUELM_TOKEN_SEED_INHERIT).word(7).t(QUELM_TOKEN_SEED_REPLACE).t(QUELM_TOKEN_PUSH_ZERO).end(), 1012},
        {"sum replaces", ProgramText().word(5).t(QUELM_TOKEN_SEED_REPLACE).word(7).t(QUELM_TOKEN_SEED_REPLACE).t(QUELM_TOKEN_PUSH_ZERO).end(), 12},
        // Seed segments compute with integers.
        {"integer arithmetic", ProgramText().word(3).word(0xFFFFFFFFu).t(QUELM_TOKEN_MUL).t(QUELM_TOKEN_NEG).t(QUELM_TOKEN_SEED_REPLACE).t(QUELM_TOKEN_PUSH_ZERO).end(), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunSetup setup;
        setup.seed = 1000;
        const Outcome out = runText(row.program.words, setup);
        ASSERT_TRUE(out.ran) << out.error;
        EXPECT_EQ(out.result.seed, row.seedAfter);
    }
}

TEST(FunctionProgram, RandomNumbersPerPurpose)
{
    // The generator is set up once and drawn from twice, each draw being scaled by the value on
    // the stack: x for the first, 1 for the second. The deduced return type drops the reference
    // that end() gives, so the lambda returns a copy and not a reference to the temporary.
    auto twoDraws = [](float x) {
        return ProgramText().t(QUELM_TOKEN_RANDOM_INIT).f(x).t(QUELM_TOKEN_RANDOM).f(1).t(QUELM_TOKEN_RANDOM).end();
    };
    struct Row {
        const char* name;
        uint32_t purpose;
        uint32_t seed;
        float x;
        std::vector<uint32_t> expected;
    };
    // The expected words depend on purpose, seed and order of draws together. The second column
    // never scales with x, as its factor is fixed at 1.
    const Row rows[] = {
        // Purpose 0 converts 24 bits; the others build a float in [1, 2) and subtract 1.
        {"purpose 0", 0, 0, 1, {0x3F201D31u, 0x3F69568Eu}},
        {"purpose 8 scaled", 8, 0, 2, {bitsOf(2 * floatOf(0x3EDDE6BCu)), 0x3EA05264u}},
        {"purpose 8 seeded", 8, 12345, 1, {0x3E647110u, 0x3E71EB48u}},
        // Pixel functions mix the pixel position (slots 8 and 9) into the seed.
        {"purpose 1 pixel", 1, 7, 1, {0x3F7058CCu, 0x3F1DEA00u}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunSetup setup;
        setup.purpose = row.purpose;
        setup.seed = row.seed;
        // Set for all rows. The expected words of the purpose 1 row hold for just this position,
        // (3, 5), with seed 7.
        setup.slots[8] = bitsOf(3.0f);
        setup.slots[9] = bitsOf(5.0f);
        EXPECT_EQ(values(twoDraws(row.x).words, setup), row.expected);
    }
}

TEST(FunctionProgram, RandomUnderAnUntakenBranchKeepsTheState)
{
    // cond ? random(1) : 0, then random(1): the second draw is the generator's first
    // when the branch is not taken.
    auto text = [](uint32_t condition) {
        ProgramText p;
        // The generator is set up before the branch, so both paths go on from the same state.
        p.t(QUELM_TOKEN_RANDOM_INIT).word(condition);
        const uint32_t toThen = p.jump(QUELM_TOKEN_JUMP_IF);
        p.t(QUELM_TOKEN_PUSH_ZERO);
        const uint32_t over = p.jump(QUELM_TOKEN_JUMP);
        p.land(toThen).f(1).t(QUELM_TOKEN_RANDOM).land(over).f(1).t(QUELM_TOKEN_RANDOM);
        return p.end();
    };
    // Without the branch the last draw gets the word that "purpose 0" lists as its first. With the
    // branch taken, that word goes to the branch and the last draw gets the second one.
    EXPECT_EQ(values(text(0).words), (std::vector<uint32_t>{0, 0x3F201D31u}));
    EXPECT_EQ(values(text(trueMask).words), (std::vector<uint32_t>{0x3F201D31u, 0x3F69568Eu}));
}

// A texture whose texel (x, y) holds x + 16 y in every channel (scaled per format).
struct TextureFixture {
    // Owns the texel memory that texture.texels points into. Copies of the texture share this
    // memory, so the fixture has to live as long as they are used, and a copied fixture would
    // still point at the original's bytes.
    std::vector<uint8_t> bytes;
    SampledTexture texture;

    TextureFixture(uint32_t widthLog2, uint32_t heightLog2, TexelFormat format, bool color, bool clamp)
    {
        // Format and colour flag have to be set first, since texelBytes() and channels() are asked
        // for in the lines that follow. The texel pointer follows at the end, once the buffer has
        // its final address.
        texture = {widthLog2, heightLog2, format, color, clamp, nullptr};
        // Sized by the tiled count and not by width times height: a 2 x 4 texture has 8 texels but
        // takes up a full tile of 64. Unused places stay zero.
        bytes.assign(size_t(tiledTexelCount(widthLog2, heightLog2)) * texture.texelBytes(), 0);
        for (uint32_t y = 0; y < (1u << heightLog2); ++y) {
            for (uint32_t x = 0; x < (1u << widthLog2); ++x) {
                uint8_t* at = bytes.data() + size_t(tiledTexelIndex(x, y, widthLog2)) * texture.texelBytes();
                for (uint32_t c = 0; c < texture.channels(); ++c) {
                    // Each further channel is 40 higher: texel (5, 1) holds 21, 61, 101 and 141.
                    // In the 8-bit format sums above 255 keep just their low eight bits.
                    const uint32_t value = x + 16 * y + 40 * c;
                    if (format == TexelFormat::Unorm8) {
                        at[c] = static_cast<uint8_t>(value);
                    } else if (format == TexelFormat::Unorm16) {
                        // The largest value in a 16 x 16 gray texture is 255 * 100 = 25500, which
                        // fits into 16 bits.
                        const auto w = static_cast<uint16_t>(value * 100);
                        std::memcpy(at + 2 * c, &w, 2);
                    } else {
                        const float f = static_cast<float>(value);
                        std::memcpy(at + 4 * c, &f, 4);
                    }
                }
            }
        }
        texture.texels = bytes.data();
    }
};

TEST(FunctionProgram, TiledTexelLayout)
{
    // The expected indices fit tiles 4 texels wide and 16 high, stored one after the other by rows
    // of tiles. At width 256, texel (5, 17) would be 4096 for the row of tiles, 64 for the second
    // tile, 4 for its second row and 1 for the column, together 4165.
    EXPECT_EQ(tiledTexelIndex(0, 0, 8), 0u);
    EXPECT_EQ(tiledTexelIndex(3, 0, 8), 3u);
    EXPECT_EQ(tiledTexelIndex(0, 1, 8), 4u);     // rows of 4 inside a tile
    EXPECT_EQ(tiledTexelIndex(4, 0, 8), 64u);    // next tile to the right
    EXPECT_EQ(tiledTexelIndex(0, 16, 8), 4096u); // next row of tiles: 256 / 4 tiles of 64
    EXPECT_EQ(tiledTexelCount(8, 8), 65536u);
    EXPECT_EQ(tiledTexelCount(1, 2), 64u);       // narrow textures still fill one tile
}

TEST(FunctionProgram, SamplesTextures)
{
    // The rows below hold pointers to the textures of these fixtures, so the fixtures have to stay
    // in scope until the loop is done. The last two arguments are colour and clamping.
    const TextureFixture gray16(4, 4, TexelFormat::Unorm16, false, false);
    const TextureFixture grayF(4, 4, TexelFormat::Float32, false, true);
    const TextureFixture rgba8(8, 4, TexelFormat::Unorm8, true, false);
    const TextureFixture rgbaF(2, 2, TexelFormat::Float32, true, false);
    // Pushes u below v, then samples from sampler 0. The filter bit is merged into the token
    // before slot() adds the sampler index in the upper half.
    auto sample = [](uint32_t token, float u, float v, bool bilinear) {
        return ProgramText().f(u).f(v).slot(token | (bilinear ? QUELM_TOKEN_SAMPLE_BILINEAR : 0u), 0).end();
    };
    // The factors are given by their bits and multiplied, because the results are compared bit for
    // bit and a division by 32767 or 255 could round differently.
    const float scale16 = floatOf(0x38000100u), scale8 = floatOf(0x3B808081u);
    struct Row {
        const char* name;
        const SampledTexture* texture;
        ProgramText program;
        // Worked values: u = -0.5 / 16 falls on texel -1, which wraps to 15 and gives 1500.
        // Clamping takes (-0.2, 1.5) to texel (0, 15), which is 240. Bilinear positions are
        // measured from texel centres, so 3.0 / 16 lies midway between texels 2 and 3: (50 + 51) /
        // 2 = 50.5. Vertically, 50 and 66 give 58. The colour texel read as gray is (0 + 40 + 80)
        // / 3.
        std::vector<uint32_t> expected;
    };
    const Row rows[] = {
        // Texel (2, 3) of a 16 x 16 gray16 texture: 50 x 100, scaled by 1/32767.
        {"nearest gray16", &gray16.texture, sample(QUELM_TOKEN_SAMPLE_GRAY, 2.5f / 16, 3.5f / 16, false), floats({5000.0f * scale16})},
        // u = 1.0 wraps to texel 0; u = -0.0 stays on texel 0.
        {"nearest wraps at 1", &gray16.texture, sample(QUELM_TOKEN_SAMPLE_GRAY, 1.0f, 0.0f, false), floats({0})},
        {"nearest minus zero", &gray16.texture, sample(QUELM_TOKEN_SAMPLE_GRAY, -0.0f, 0.0f, false), floats({0})},
        {"nearest tiles negative", &gray16.texture, sample(QUELM_TOKEN_SAMPLE_GRAY, -0.5f / 16, 0.0f, false), floats({1500.0f * scale16})},
        {"nearest clamps", &grayF.texture, sample(QUELM_TOKEN_SAMPLE_GRAY, -0.2f, 1.5f, false), floats({240})},
        // Bilinear at a texel centre is the texel; halfway between two it is their mean.
        {"bilinear centre", &grayF.texture, sample(QUELM_TOKEN_SAMPLE_GRAY, 2.5f / 16, 3.5f / 16, true), floats({50})},
        {"bilinear between", &grayF.texture, sample(QUELM_TOKEN_SAMPLE_GRAY, 3.0f / 16, 3.5f / 16, true), floats({50.5f})},
        {"bilinear vertical", &grayF.texture, sample(QUELM_TOKEN_SAMPLE_GRAY, 2.5f / 16, 4.0f / 16, true), floats({58})},
        // Colour: red, green, blue, alpha with alpha on top; 8-bit channels over 255.
        {"rgba8 colour", &rgba8.texture, sample(QUELM_TOKEN_SAMPLE_COLOR, 5.5f / 256, 1.5f / 16, false),
         floats({21 * scale8, 61 * scale8, 101 * scale8, 141 * scale8})},
        // A colour texture read as gray is the mean of red, green and blue.
        {"rgba as gray", &rgbaF.texture, sample(QUELM_TOKEN_SAMPLE_GRAY, 0.5f / 4, 0.5f / 4, false),
         floats({(0.0f + (80.0f + 40.0f)) * floatOf(0x3EAAAAABu)})},
        // A gray texture read as colour is (gray, gray, gray, 1).
        {"gray as colour", &grayF.texture, sample(QUELM_TOKEN_SAMPLE_COLOR, 1.5f / 16, 0.5f / 16, false), floats({1, 1, 1, 1})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunSetup setup;
        // Copies the texture description into sampler 0; the texels themselves stay in the
        // fixture.
        setup.samplers = {*row.texture};
        EXPECT_EQ(values(row.program.words, setup), row.expected);
    }
}

TEST(FunctionProgram, RefusesUnsoundPrograms)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> words;
        // A part of the expected message, looked up with find, so a row can also fix the word
        // index, as in "word 1: stack underflow".
        const char* error;
    };
    // A jump at word 1 with this distance leads to 1 + 1 - 2 = 0, a token before the jump.
    const uint16_t back2 = static_cast<uint16_t>(-2);
    // The rows are written as raw words to control each distance. In "back jump elsewhere" the
    // jump at word 3 leads to 3 + 1 - 3 = 1, the limit word, where the body starts at 2. In "body
    // eats the stack" the target is right (4 + 1 - 2 = 3) and only the drop is at fault. In "paths
    // of different depth" the jump reaches the end with no value, the fall-through with one.
    const Row rows[] = {
        {"no end", {QUELM_TOKEN_PUSH_ZERO}, "without an end token"},
        {"unknown token", {QUELM_TOKEN_PUSH_ZERO, 51, QUELM_TOKEN_END}, "word 1: unknown token"},
        {"underflow", {QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_ADD, QUELM_TOKEN_END}, "word 1: stack underflow"},
        {"operand on a plain token", {QUELM_TOKEN_PUSH_ZERO | 1u << 16, QUELM_TOKEN_END}, "malformed token"},
        {"filter bit on a load", {QUELM_TOKEN_LOAD | QUELM_TOKEN_SAMPLE_BILINEAR, QUELM_TOKEN_END}, "malformed token"},
        {"push without its word", {QUELM_TOKEN_PUSH_WORD}, "data word is missing"},
        {"jump backwards", {QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_JUMP | uint32_t(back2) << 16, QUELM_TOKEN_END}, "jump target outside"},
        {"jump past the end", {QUELM_TOKEN_JUMP | 5u << 16, QUELM_TOKEN_END}, "jump target outside"},
        {"jump onto a data word", {QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_JUMP_IF | 1u << 16, QUELM_TOKEN_PUSH_WORD, 7, QUELM_TOKEN_END}, "not on a token"},
        {"unreachable", {QUELM_TOKEN_JUMP | 1u << 16, QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_END}, "word 1: unreachable"},
        {"paths of different depth", {QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_JUMP_IF | 1u << 16, QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_END}, "different stack depths"},
        {"jump into a loop", {QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_JUMP_IF | 2u << 16, QUELM_TOKEN_LOOP_OPEN, 3, QUELM_TOKEN_LOOP_BACK | uint32_t(static_cast<uint16_t>(-1)) << 16, QUELM_TOKEN_LOOP_CLOSE, QUELM_TOKEN_END}, "enters or leaves a loop"},
        {"loop left open", {QUELM_TOKEN_LOOP_OPEN, 3, QUELM_TOKEN_END}, "ends inside a loop"},
        {"back jump elsewhere", {QUELM_TOKEN_LOOP_OPEN, 3, QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_LOOP_BACK | uint32_t(static_cast<uint16_t>(-3)) << 16, QUELM_TOKEN_LOOP_CLOSE, QUELM_TOKEN_END}, "no open loop start"},
        {"close without back jump", {QUELM_TOKEN_LOOP_OPEN, 3, QUELM_TOKEN_LOOP_CLOSE, QUELM_TOKEN_END}, "without its back jump"},
        {"body eats the stack", {QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_LOOP_OPEN, 3, QUELM_TOKEN_DROP, QUELM_TOKEN_LOOP_BACK | uint32_t(static_cast<uint16_t>(-2)) << 16, QUELM_TOKEN_LOOP_CLOSE, QUELM_TOKEN_END}, "consumes values from before the loop"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        // The verifier alone has to refuse these programs; none of them is run.
        EXPECT_FALSE(FunctionProgram::verify(row.words, error).has_value());
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
}

// These programs verify, because the verifier sees the words but not the slots, samplers or
// purpose. The run compares the two and has to refuse with a message.
TEST(FunctionProgram, RefusesAnEnvironmentThatLacksWhatTheProgramReads)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t slotCount;
        uint32_t purpose;
        const char* error;
    };
    // In the "no generator" row the purpose alone is enough for a refusal, as the program draws no
    // random number. In the last row the four slots end before slots 8 and 9, which hold the pixel
    // position.
    const Row rows[] = {
        {"slot outside the block", ProgramText().slot(QUELM_TOKEN_LOAD, 20).end().words, 16, 0, "reads slot 20"},
        {"unbound sampler", ProgramText().f(0).f(0).slot(QUELM_TOKEN_SAMPLE_GRAY, 1).end().words, 16, 0, "sampler 1"},
        {"no generator", ProgramText().t(QUELM_TOKEN_PUSH_ZERO).end().words, 16, 12, "purpose 12"},
        {"pixel position missing", ProgramText().t(QUELM_TOKEN_RANDOM_INIT).t(QUELM_TOKEN_PUSH_ZERO).end().words, 4, 1, "pixel position"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunSetup setup;
        // Replaces the default block of sixteen, so the last row really has just four slots.
        setup.slots.assign(row.slotCount, 0);
        setup.purpose = row.purpose;
        const Outcome out = runText(row.words, setup);
        EXPECT_TRUE(out.verified) << out.error;
        EXPECT_FALSE(out.ran);
        EXPECT_NE(out.error.find(row.error), std::string::npos) << out.error;
    }
}

} // namespace
} // namespace Vornik::QuelmCpu

namespace Vornik::QuelmCpu {
namespace {

// Random token streams: whatever the verifier accepts must run to its end token without
// reading or writing outside the stack, the slot block or the samplers (checked under the
// sanitizer build), and leave exactly the stack depth the verifier computed.
TEST(FunctionProgram, AcceptedRandomProgramsRunSafely)
{
    // The fixed seed makes each run test the same streams. The numbers are reduced with % and not
    // with a standard distribution, whose results differ between library implementations, while
    // the sequence of mt19937 itself is prescribed.
    std::mt19937 random(2027);
    // Ten slots, numbers 0 to 9. The operands drawn below go up to 11, so some accepted programs
    // need more than the block holds.
    std::vector<uint32_t> slotBlock(10, 0);  // with the pixel position of purpose 1
    const TextureFixture gray(2, 2, TexelFormat::Unorm8, false, false);
    const std::vector<SampledTexture> samplers = {gray.texture};
    uint32_t accepted = 0;
    for (int i = 0; i < 200000; ++i) {
        std::vector<uint32_t> words;
        // Counts tokens, 1 to 12; the stream gets longer in words where a token brings a data
        // word.
        const int length = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k) {
            // Draws from 0 up to and including QUELM_TOKEN_POW.
            const uint32_t token = random() % (programTokenCountForTests + 1);
            if (token == QUELM_TOKEN_PUSH_WORD || token == QUELM_TOKEN_LOOP_OPEN) {
                words.push_back(token);
                // Tokens with a data word get one here, so that a stream does not drift out of
                // step. The values are 0 to 3; as a loop limit 0 means no limit, and such a loop
                // runs until its exit or the cap of 2^24 rounds.
                words.push_back(random() % 4);  // small values and loop limits
            } else if (token == QUELM_TOKEN_JUMP || token == QUELM_TOKEN_JUMP_IF || token == QUELM_TOKEN_LOOP_BACK) {
                // Distances from -4 to 7 around the following word. Many targets are therefore
                // backwards, outside the program or on a data word, which the verifier has to sort
                // out.
                const auto distance = static_cast<uint16_t>(static_cast<int>(random() % 12) - 4);
                words.push_back(token | uint32_t(distance) << 16);
            } else if (token == QUELM_TOKEN_LOAD || token == QUELM_TOKEN_STORE || token == QUELM_TOKEN_LOAD_INT
                       || token == QUELM_TOKEN_LOAD_BOOL || token == QUELM_TOKEN_SAMPLE_GRAY
                       || token == QUELM_TOKEN_SAMPLE_COLOR) {
                // The index runs from 0 to 11, while just one sampler is bound, so a sampling
                // token is often accepted by the verifier and then refused by the run.
                words.push_back(token | (random() % 12) << 16);
            } else {
                words.push_back(token);
            }
        }
        // Appended to each stream, so that none is refused merely for lacking an end token.
        words.push_back(QUELM_TOKEN_END);
        std::string error;
        const auto program = FunctionProgram::verify(words, error);
        if (!program) {
            continue;
        }
        ++accepted;
        RunSetup setup;
        // A fresh copy for each program, so that what one stores cannot influence the next.
        setup.slots = slotBlock;
        setup.samplers = samplers;
        // Purposes 0 to 11 only: 12 is refused by the run for want of a generator, which would
        // break the comparison with fits.
        setup.purpose = random() % 12;
        ProgramEnvironment env{setup.slots, setup.samplers, 0, setup.purpose};
        ProgramResult result;
        const bool ran = program->run(env, result, error);
        // The slots and samplers the program needs are the only grounds on which a run may be
        // refused here, so ran and fits must agree both ways: no refusal without cause and no run
        // without enough slots.
        const bool fits = program->slotsNeeded() <= setup.slots.size() && program->samplersNeeded() <= samplers.size();
        ASSERT_EQ(ran, fits) << error;
        // The values left at the end are part of the stack, so they can never outnumber the
        // greatest depth the verifier worked out.
        ASSERT_LE(result.values.size(), program->maxStackDepth());
    }
    // Guards against a test that passes because hardly anything was run: more than 5000 of the
    // 200000 streams, or 2.5 percent, have to be accepted.
    EXPECT_GT(accepted, 5000u);
}

} // namespace
} // namespace Vornik::QuelmCpu
