// Function graphs translated for the SSE backend, run by the operation evaluator (the lane
// semantics of the instructions each operation becomes) and as native code in both 64-bit
// calling conventions, which must agree bit for bit: the math expansions against
// the C library, the semantics the native path pins (integer division and modulo, division
// by zero, comparisons with NaN, cross products, arc tangent quadrants, capped loops),
// branches with variable writes and random numbers, seeds, and texture sampling against the
// interpreter's sampler. Every case runs with and without SSE4.1: the evaluator refuses an
// operation the target cannot emit.

#include "tests/linker/support/FunctionBlockBuilder.h"
#include "tests/linker/support/FunctionBlocks.h"
#include "tests/linker/support/OperationEvaluator.h"
#include "tests/linker/support/SseExecutionHarness.h"
#include "tests/linker/support/SseTestFunction.h"

#include "linker/core/LinkSettings.h"
#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/translation/NodeTranslation.h"
#include "linker/passes/PassContext.h"
#include "package/io/assembly/AssemblyReader.h"
#include "platform/quelm_engine/program/FunctionProgram.h"
#include "platform/quelm_engine/program/TexelSampling.h"
#include "quelm/QuelmProgramTokens.h"
#include "quelm/QuelmBuiltinConstants.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>

namespace Dyx::Linker::Detail::DynCl {
namespace {

using LinkerTest::asBits;
using LinkerTest::asFloat;
using LinkerTest::EvaluatorMemory;
using LinkerTest::FunctionBlockBuilder;

using namespace LinkerTest::FunctionBlocks;

// One function compiled for both 64-bit calling conventions (System V and Windows x64,
// each on a fresh compile unit) and run three times: by the operation evaluator and as
// native code in each convention through the execution harness. All runs must agree bit
// for bit (NaNs of any payload count as equal); the evaluator's memory is the result.
struct Compiled {
    static constexpr uint32_t modes[2] = {1, 3};
    std::array<std::unique_ptr<SseTestFunction>, 2> functions;
    std::array<std::unique_ptr<SseExecutable>, 2> executables;
    std::vector<Operation> operations;   // as translated, before register allocation
    std::vector<ConstantEntry> constants;
    SseSlotLayout layout;

    explicit Compiled(bool sse41)
    {
        for (uint32_t i = 0; i < 2; ++i)
            functions[i] = std::make_unique<SseTestFunction>(modes[i], sse41 ? 1 : 0);
    }

    // Runs the same entry points on both compilers.
    void apply(const std::function<void(CompilerBase&)>& entryPoints)
    {
        for (auto& f : functions)
            entryPoints(f->c());
    }
    bool sse41() const { return functions[0]->target().sse41 == 1; }

    // Code generation after the entry points ran.
    void finish()
    {
        const CompileUnit& unit = functions[0]->unit();
        operations.assign(unit.operations.begin(), unit.operations.end());
        constants.assign(unit.constants.begin(), unit.constants.end());
        for (uint32_t i = 0; i < 2; ++i) {
            functions[i]->compile();
            for (const std::string& problem : functions[i]->problems())
                ADD_FAILURE() << "compiled code of mode " << modes[i] << ": " << problem;
            executables[i] = functions[i]->executable(layout);
        }
    }

    void prepare(SseRunMemory& native, const EvaluatorMemory& memory) const
    {
        for (const auto& [word, value] : memory.inputs)
            native.slots()[word] = value;
        const uint32_t bases[3] = {layout.base1, layout.base2, layout.base3};
        for (uint32_t t = 0; t < 3; ++t)
            for (const auto& [word, value] : memory.tables[t])
                native.slots()[bases[t] + word] = value;
        for (const auto& [uid, words] : memory.parameters)
            for (uint32_t j = 0; j < 4; ++j)
                native.slots()[layout.inputSlots.at(uid) + j] = words[j];
        native.setSeed({memory.seed, memory.seed, memory.seed, memory.seed});
        for (uint32_t n = 0; n < memory.items.size(); ++n) {
            const LinkerTest::EvaluatorItem& item = memory.items[n];
            const uint32_t width = asBits(item.width), height = asBits(item.height);
            native.setItem(n, item.texels,
                           {width, height, width, height, item.masks[0], item.masks[1], item.masks[2], item.masks[3],
                            item.rowShift, 0, item.rowShift, 0});
        }
    }

    LinkerTest::EvaluationResult run(EvaluatorMemory& memory, uint64_t maxSteps = 1u << 24) const
    {
        std::array<SseRunMemory, 2> native;
        for (SseRunMemory& m : native)
            prepare(m, memory);
        const auto result = LinkerTest::evaluateOperations(operations, constants, memory, sse41(), maxSteps);
        if (!result.completed)
            return result;
        const auto same = [](uint32_t a, uint32_t b) {
            return a == b || (std::isnan(asFloat(a)) && std::isnan(asFloat(b)));
        };
        const uint32_t bases[3] = {layout.base1, layout.base2, layout.base3};
        for (uint32_t i = 0; i < 2; ++i) {
            const SseCallReport report = executables[i]->call(modes[i], native[i]);
            EXPECT_TRUE(report.calleeSavedIntact && report.stackBalanced && report.mxcsrIntact) << report.problems;
            for (const auto& [slot, value] : memory.outputs)
                EXPECT_TRUE(same(native[i].outputWord(slot), value))
                    << "mode " << modes[i] << " output " << slot << ": native " << std::hex
                    << native[i].outputWord(slot) << ", evaluator " << value;
            EXPECT_EQ(native[i].seed()[0], memory.seed) << "mode " << modes[i] << " seed";
            for (uint32_t t = 0; t < 3; ++t)
                for (const auto& [word, value] : memory.tables[t])
                    EXPECT_EQ(native[i].slots()[bases[t] + word], value)
                        << "mode " << modes[i] << " table " << t << " word " << word;
        }
        return result;
    }
};

std::unique_ptr<Compiled> compile(FunctionBlockBuilder& block, bool sse41, int32_t purpose = 0, int32_t outputBase = 0,
                                  const TextureView& textures = {})
{
    auto c = std::make_unique<Compiled>(sse41);
    const auto reader = block.read();
    c->apply([&](CompilerBase& compiler) {
        compiler.setTextures(textures);
        compiler.compileFunction(reader, purpose, outputBase);
    });
    c->finish();
    return c;
}

// Output word slot of a run; a failing run fails the test with its reason.
uint32_t outputOf(const Compiled& c, EvaluatorMemory& memory, uint32_t slot = 0)
{
    const auto result = c.run(memory);
    EXPECT_TRUE(result.completed) << result.error;
    return memory.outputs[slot];
}

float runUnary(const Compiled& c, float x)
{
    EvaluatorMemory memory;
    memory.inputs[1] = asBits(x);
    return asFloat(outputOf(c, memory));
}

float runBinary(const Compiled& c, float x, float y)
{
    EvaluatorMemory memory;
    memory.inputs[1] = asBits(x);
    memory.inputs[2] = asBits(y);
    return asFloat(outputOf(c, memory));
}

// f(input 1) and f(input 1, input 2) as one-node functions.
FunctionBlockBuilder unaryFunction(uint32_t kind)
{
    FunctionBlockBuilder b;
    b.row(KInput, Float, {1}).row(kind, Float, {0});
    return b;
}

FunctionBlockBuilder binaryFunction(uint32_t kind, uint32_t type = Float)
{
    FunctionBlockBuilder b;
    b.row(KInput, type, {1}).row(KInput, type, {2}).row(kind, type, {0, 1});
    return b;
}

class TranslationTest : public ::testing::TestWithParam<bool>
{
protected:
    bool sse41() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Sse41, TranslationTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithSse41" : "WithoutSse41"; });

// The expansions against the C library in double precision, within the bounds the native
// code is held to against the interpreter.
TEST_P(TranslationTest, MathExpansionsAreAccurate)
{
    struct Case {
        const char* name;
        uint32_t kind;
        std::function<double(double)> reference;
        std::vector<float> inputs;
        double absolute;  // bound on |result - reference|
        double relative;  // bound on |result - reference| / |reference|
    };
    const std::vector<float> angles = {-100.0f, -7.5f, -3.14159f, -1.0f, -0.1f, 0.0f, 0.3f, 1.5707f, 2.5f, 6.2f, 40.0f};
    const std::vector<float> positive = {1e-30f, 0.001f, 0.3f, 0.5f, 0.999f, 1.0f, 1.5f, 2.0f, 12345.0f, 3e37f};
    const std::vector<float> exponents = {-80.0f, -10.0f, -1.0f, -0.5f, 0.0f, 0.25f, 1.0f, 5.5f, 20.0f, 80.0f};
    const std::vector<float> rounded = {-2.5f, -1.5f, -1.0f, -0.25f, 0.0f, 0.75f, 2.0f, 1e6f + 0.5f};
    const std::vector<Case> cases = {
        {"cos", 38, [](double x) { return std::cos(x); }, angles, 2e-5, 0},
        {"sin", 39, [](double x) { return std::sin(x); }, angles, 2e-5, 0},
        {"ln", 41, [](double x) { return std::log(x); }, positive, 1e-5, 0},
        {"log2", 53, [](double x) { return std::log2(x); }, {0.001f, 0.5f, 1.0f, 3.0f, 1024.0f}, 2e-5, 0},
        {"exp", 42, [](double x) { return std::exp(x); }, exponents, 0, 1e-6},
        {"exp2", 43, [](double x) { return std::exp2(x); }, {-120.5f, -10.0f, -0.3f, 0.5f, 7.25f, 100.0f}, 0, 1e-6},
        {"sqrt", 40, [](double x) { return std::sqrt(x); }, {0.0f, 0.25f, 2.0f, 1e6f}, 0, 1e-7},
        {"floor", 36, [](double x) { return std::floor(x); }, rounded, 0, 0},
        {"ceil", 37, [](double x) { return std::ceil(x); }, rounded, 0, 0},
    };
    for (const Case& c : cases) {
        auto block = unaryFunction(c.kind);
        auto compiled = compile(block, sse41());
        for (float x : c.inputs) {
            const double expected = c.reference(double(x));
            const double got = runUnary(*compiled, x);
            const double bound = std::max(c.absolute, c.relative * std::fabs(expected));
            EXPECT_LE(std::fabs(got - expected), bound)
                << c.name << "(" << x << ") = " << got << ", expected " << expected;
        }
    }
    // Tangent from one sine-cosine evaluation.
    auto block = unaryFunction(44);
    auto compiled = compile(block, sse41());
    for (float x : {-1.2f, -0.5f, 0.0f, 0.7f, 1.3f, 4.0f}) {
        const double expected = std::tan(double(x));
        EXPECT_NEAR(runUnary(*compiled, x), expected, 1e-4 * std::max(1.0, std::fabs(expected))) << x;
    }
}

// The same functions against the function-program interpreter, within the bounds native
// code is held to: sine and cosine 2e-5, arc tangent 3e-4 rad, logarithms 1e-5 absolute,
// exponentials 1e-6 relative; floors, roots and plain arithmetic exactly.
TEST_P(TranslationTest, MatchesTheInterpreter)
{
    using Vornik::QuelmCpu::FunctionProgram;
    const auto interpret = [](std::vector<uint32_t> words) {
        std::string error;
        const auto program = FunctionProgram::verify(words, error);
        EXPECT_TRUE(program.has_value()) << error;
        std::vector<uint32_t> slots(16, 0);
        Vornik::QuelmCpu::ProgramEnvironment env{slots, {}, 0, 0};
        Vornik::QuelmCpu::ProgramResult result;
        EXPECT_TRUE(program && program->run(env, result, error)) << error;
        return result.values.empty() ? 0.0f : asFloat(result.values[0]);
    };
    struct Case {
        uint32_t kind;
        uint32_t token;
        bool binary;
        double absolute, relative;
    };
    const Case cases[] = {
        {38, QUELM_TOKEN_COS, false, 2e-5, 0},   {39, QUELM_TOKEN_SIN, false, 2e-5, 0},
        {41, QUELM_TOKEN_LN, false, 1e-5, 0},    {53, QUELM_TOKEN_LOG2, false, 1e-5, 0},
        {42, QUELM_TOKEN_EXP, false, 0, 1e-6},   {43, QUELM_TOKEN_EXP2, false, 0, 1e-6},
        {40, QUELM_TOKEN_SQRT, false, 0, 0},     {36, QUELM_TOKEN_FLOOR, false, 0, 0},
        {37, QUELM_TOKEN_CEIL, false, 0, 0},     {54, QUELM_TOKEN_POW, true, 0, 1e-6},
        {KAdd, QUELM_TOKEN_ADD, true, 0, 0},     {KMul, QUELM_TOKEN_MUL, true, 0, 0},
        {48, QUELM_TOKEN_MIN, true, 0, 0},       {49, QUELM_TOKEN_MAX, true, 0, 0},
    };
    const float inputs[] = {-37.5f, -3.0f, -1.25f, -0.5f, 0.0f, 0.01f, 0.5f, 1.0f, 2.75f, 9.0f, 60.0f};
    for (const Case& c : cases) {
        auto block = c.binary ? binaryFunction(c.kind) : unaryFunction(c.kind);
        auto compiled = compile(block, sse41());
        for (float a : inputs) {
            const float b = c.binary ? 1.5f - a / 4.0f : 0.0f;
            std::vector<uint32_t> words = {QUELM_TOKEN_PUSH_WORD, asBits(a)};
            if (c.binary)
                words.insert(words.end(), {QUELM_TOKEN_PUSH_WORD, asBits(b)});
            words.insert(words.end(), {c.token, QUELM_TOKEN_END});
            const double expected = interpret(words);
            const double got = c.binary ? runBinary(*compiled, a, b) : runUnary(*compiled, a);
            if (std::isnan(expected) || std::isinf(expected)) {
                EXPECT_EQ(asBits(float(got)), asBits(float(expected)))
                    << "token " << c.token << " of " << a << ", " << b;
                continue;
            }
            const double bound = std::max(c.absolute, c.relative * std::fabs(expected));
            EXPECT_LE(std::fabs(got - expected), bound)
                << "token " << c.token << " of " << a << ", " << b << ": native " << got
                << ", interpreter " << expected;
        }
    }
    // Arc tangent of (x, y) against the token's atan2(y, x).
    FunctionBlockBuilder block;
    block.row(KInput, Float2, {1}).row(KAtan2, Float, {0});
    auto compiled = compile(block, sse41());
    for (const auto& [x, y] : {std::pair{2.0f, 0.5f}, {-0.3f, 0.9f}, {-4.0f, -4.0f}, {0.25f, -3.0f}}) {
        EvaluatorMemory memory;
        memory.inputs[1] = asBits(x);
        memory.inputs[2] = asBits(y);
        const float expected = interpret({QUELM_TOKEN_PUSH_WORD, asBits(x), QUELM_TOKEN_PUSH_WORD, asBits(y),
                                          QUELM_TOKEN_ATAN2, QUELM_TOKEN_END});
        EXPECT_NEAR(asFloat(outputOf(*compiled, memory)), expected, 3e-4) << x << ", " << y;
    }
}

// Edge values of the expansions and of the arithmetic nodes, exact unless a bound is given.
TEST_P(TranslationTest, EdgeSemantics)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t type;
        float a, b;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {"ln 0", 41, Float, 0.0f, 0, 0.0f, 0},
        {"ln -1", 41, Float, -1.0f, 0, 0.0f, 0},
        {"log2 of negative", 53, Float, -4.0f, 0, 0.0f, 0},
        {"exp2 clamps high", 43, Float, 200.0f, 0, std::ldexp(1.0f, 126), 0},
        {"exp2 clamps low", 43, Float, -200.0f, 0, std::ldexp(1.0f, -126), 0},
        {"exp overflows", 42, Float, 100.0f, 0, inf, 0},
        {"exp underflows", 42, Float, -100.0f, 0, 0.0f, 0},
        {"pow of negative base, fractional exponent", 54, Float, -8.0f, 1.0f / 3.0f, 0.0f, 0},
        {"pow of negative base, odd exponent", 54, Float, -2.0f, 3.0f, -8.0f, 1e-5f},
        {"pow of negative base, even exponent", 54, Float, -2.0f, 2.0f, 4.0f, 1e-5f},
        {"pow of zero", 54, Float, 0.0f, -1.0f, 0.0f, 0},
        {"pow", 54, Float, 2.5f, 1.5f, 3.952847f, 1e-5f},
        {"integer division truncates", KDiv, Int, 7.0f, 2.0f, 3.0f, 0},
        {"integer division of negatives truncates", KDiv, Int, -7.0f, 2.0f, -3.0f, 0},
        {"integer modulo floors", KMod, Int, -1.0f, 3.0f, 2.0f, 0},
        {"integer modulo of -7 by 3", KMod, Int, -7.0f, 3.0f, 2.0f, 0},
        {"float modulo", KMod, Float, 5.5f, 2.0f, 1.5f, 0},
        {"integers are floats, exact to 2^24", KAdd, Int, 16777216.0f, 1.0f, 16777216.0f, 0},
        {"float division by zero", KDiv, Float, 1.0f, 0.0f, 0.0f, 0},
        {"float division of -1 by zero", KDiv, Float, -1.0f, 0.0f, 0.0f, 0},
        {"float division of 0 by zero", KDiv, Float, 0.0f, 0.0f, 0.0f, 0},
        {"float modulo by zero", KMod, Float, -5.0f, 0.0f, 0.0f, 0},
        {"integer division by zero", KDiv, Int, 5.0f, 0.0f, 0.0f, 0},
        // Rounding keeps what is already integral beyond the 32-bit range, also without SSE4.1.
        {"floor beyond 2^31", 36, Float, 3e9f, 0, 3e9f, 0},
        {"ceil of -infinity", 37, Float, -inf, 0, -inf, 0},
        {"integer conversion beyond 2^31", 17, Int, -5e9f, 0, -5e9f, 0},
        {"exp of a huge argument overflows", 42, Float, 1e10f, 0, inf, 0},
    };
    for (const Case& c : cases) {
        FunctionBlockBuilder block;
        block.row(KInput, c.type, {1}).row(KInput, c.type, {2}).row(c.kind, c.type, {0, 1});
        auto compiled = compile(block, sse41());
        const float got = runBinary(*compiled, c.a, c.b);
        if (std::isinf(c.expected) || c.tolerance == 0)
            EXPECT_EQ(got, c.expected) << c.name;
        else
            EXPECT_NEAR(got, c.expected, c.tolerance * std::fabs(c.expected)) << c.name;
    }
    // Rounding keeps the sign of a zero result with and without SSE4.1 (as ROUNDPS does);
    // integer division rounds through truncation.
    struct {
        const char* name;
        FunctionBlockBuilder block;
        float a, b;
        float expected;
    } signCases[] = {
        {"ceil -0.5", unaryFunction(37), -0.5f, 0, -0.0f},
        {"ceil -0", unaryFunction(37), -0.0f, 0, -0.0f},
        {"ceil 0.5", unaryFunction(37), 0.5f, 0, 1.0f},
        {"floor -0", unaryFunction(36), -0.0f, 0, -0.0f},
        {"floor -0.5", unaryFunction(36), -0.5f, 0, -1.0f},
        {"floor 0.5", unaryFunction(36), 0.5f, 0, 0.0f},
        {"integer division -1 / 3", binaryFunction(KDiv, Int), -1.0f, 3.0f, -0.0f},
    };
    for (auto& c : signCases)
        EXPECT_EQ(asBits(runBinary(*compile(c.block, sse41()), c.a, c.b)), asBits(c.expected)) << c.name;
    // atan2 at the origin is 0, not the NaN of 0 / 0.
    {
        FunctionBlockBuilder block;
        block.row(KInput, Float2, {1}).row(KAtan2, Float, {0});
        EXPECT_EQ(asBits(runBinary(*compile(block, sse41()), 0.0f, 0.0f)), 0u);
    }
    // >= and > hold for a NaN operand (CMPPS NLT / NLE).
    for (uint32_t kind : {KGreater, KGreaterEqual}) {
        FunctionBlockBuilder block;
        block.row(KInput, Float, {1}).row(KInput, Float, {2}).row(kind, Bool, {0, 1});
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(asBits(runBinary(*compile(block, sse41()), 1.0f, nan)), 0xFFFFFFFFu) << kind;
        EXPECT_EQ(asBits(runBinary(*compile(block, sse41()), 1.0f, 2.0f)), 0u) << kind;
    }
}

// A vector variable is written and read per component.
TEST_P(TranslationTest, VectorVariables)
{
    FunctionBlockBuilder block;
    block.row(KInput, Float2, {1})
        .row(KWrite3, Float2, {0, 3})   // 1: variable at word 3
        .row(KRead3, Float2, {3})       // 2
        .floatConstant(10.0f)           // 3
        .row(KMul, Float2, {2, 3})      // 4
        .row(KSequence, Float2, {1, 4});
    auto compiled = compile(block, sse41());
    EvaluatorMemory memory;
    memory.inputs[1] = asBits(1.5f);
    memory.inputs[2] = asBits(-4.0f);
    const auto result = compiled->run(memory);
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(asFloat(memory.tables[2][3]), 1.5f);
    EXPECT_EQ(asFloat(memory.tables[2][4]), -4.0f);
    EXPECT_EQ(asFloat(memory.outputs[0]), 15.0f);
    EXPECT_EQ(asFloat(memory.outputs[1]), -40.0f);
}

// The plain node kinds on two inputs a = 3, b = -2 (booleans: a > 0, b > 0 as masks).
TEST_P(TranslationTest, PlainNodeKinds)
{
    const uint32_t yes = 0xFFFFFFFFu, no = 0;
    struct Case {
        uint32_t kind;
        uint32_t type;
        uint32_t expected;
    };
    const Case cases[] = {
        {KAdd, Float, asBits(1.0f)},  {KSub, Float, asBits(5.0f)},  {KMul, Float, asBits(-6.0f)},
        {KDiv, Float, asBits(-1.5f)}, {23, Float, asBits(-3.0f)},   {29, Bool, no},
        {30, Bool, yes},              {31, Bool, yes},              {32, Bool, yes},
        {33, Bool, no},               {34, Bool, no},               {35, Float, asBits(3.0f)},
        {48, Float, asBits(-2.0f)},   {49, Float, asBits(3.0f)},    {24, Float, asBits(-6.0f)},
        {17, Int, asBits(3.0f)},      {17, Float, asBits(3.0f)},
    };
    for (const Case& c : cases) {
        FunctionBlockBuilder block;
        block.row(KInput, Float, {1}).row(KInput, Float, {2}).row(c.kind, c.type, {0, 1});
        EXPECT_EQ(asBits(runBinary(*compile(block, sse41()), 3.0f, -2.0f)), c.expected) << "kind " << c.kind;
    }
    // Logic on masks, if-else and linear interpolation.
    FunctionBlockBuilder logic;
    logic.row(KInput, Float, {1})
        .row(KInput, Float, {2})
        .floatConstant(0.0f)
        .row(KGreater, Bool, {0, 2})   // 3: a > 0
        .row(KGreater, Bool, {1, 2})   // 4: b > 0
        .row(26, Bool, {3, 4})         // 5: and
        .row(27, Bool, {3, 4})         // 6: or
        .row(28, Bool, {5})            // 7: not (and)
        .row(KIfElse, Float, {7, 0, 1});  // 8: not(a > 0 and b > 0) ? a : b
    EXPECT_EQ(runBinary(*compile(logic, sse41()), 3.0f, -2.0f), 3.0f);
    EXPECT_EQ(runBinary(*compile(logic, sse41()), 3.0f, 2.0f), 2.0f);
    FunctionBlockBuilder lerp;
    lerp.row(KInput, Float, {1}).row(KInput, Float, {2}).floatConstant(0.25f).row(47, Float, {0, 1, 2});
    EXPECT_EQ(runBinary(*compile(lerp, sse41()), 2.0f, 6.0f), 3.0f);
}

// Polar to Cartesian: (r cos a, r sin a) from one sine-cosine evaluation when both
// components are needed, and the sine alone when only the second one is.
TEST_P(TranslationTest, PolarCoordinates)
{
    const auto sineTerms = [](const Compiled& c) {
        // Each sine-cosine expansion multiplies once by its u^7 coefficient.
        uint32_t count = 0;
        for (const Operation& op : c.operations)
            if (op.code() == OpCode::Mul)
                for (uint32_t k = 0; k < 2; ++k) {
                    const Operation& source = c.operations[op.operand[k]];
                    count += source.code() == OpCode::Load &&
                             source.memoryKind() == uint32_t(MemoryKind::MemBuiltinConstant) && source.immediate == 17;
                }
        return count;
    };
    FunctionBlockBuilder both;
    both.row(KInput, Float, {1}).row(KInput, Float, {2}).row(46, Float2, {0, 1});
    auto compiled = compile(both, sse41());
    EXPECT_EQ(sineTerms(*compiled), 1u);
    FunctionBlockBuilder second;
    second.row(KInput, Float, {1}).row(KInput, Float, {2}).row(46, Float2, {0, 1}).row(16, Float, {2, 1});
    auto sineOnly = compile(second, sse41());
    EXPECT_EQ(sineTerms(*sineOnly), 1u);
    for (const auto& [r, a] : {std::pair{2.0f, 0.5f}, {0.5f, -2.0f}, {3.0f, 3.1f}, {1.0f, 0.0f}}) {
        EvaluatorMemory memory;
        memory.inputs[1] = asBits(r);
        memory.inputs[2] = asBits(a);
        const auto result = compiled->run(memory);
        ASSERT_TRUE(result.completed) << result.error;
        EXPECT_NEAR(asFloat(memory.outputs[0]), r * std::cos(double(a)), 2e-5 * r) << r << ", " << a;
        EXPECT_NEAR(asFloat(memory.outputs[1]), r * std::sin(double(a)), 2e-5 * r) << r << ", " << a;
        EXPECT_NEAR(runBinary(*sineOnly, r, a), r * std::sin(double(a)), 2e-5 * r) << r << ", " << a;
    }
}

// atan2(y, x) of the node's vector (x = component 0, y = component 1) in every quadrant
// and on the axes.
TEST_P(TranslationTest, ArcTangentQuadrants)
{
    FunctionBlockBuilder block;
    block.row(KInput, Float2, {1}).row(KAtan2, Float, {0});
    auto compiled = compile(block, sse41());
    const float points[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1},
                               {3, 0.5f}, {-0.25f, 4}, {-5, -0.1f}, {0.01f, -2}, {-1, 0.001f},
                               // The origin: 0, or +-pi where x is -0 (no NaN from 0 / 0).
                               {0, 0}, {-0.0f, 0}, {-0.0f, -0.0f}, {0, -0.0f}};
    for (const auto& p : points) {
        EvaluatorMemory memory;
        memory.inputs[1] = asBits(p[0]);
        memory.inputs[2] = asBits(p[1]);
        const float got = asFloat(outputOf(*compiled, memory));
        EXPECT_NEAR(got, std::atan2(double(p[1]), double(p[0])), 3e-4) << "x " << p[0] << " y " << p[1];
    }
    // Around the circle at three radii.
    for (int i = 0; i < 720; ++i) {
        const double angle = -std::numbers::pi + std::numbers::pi * i / 360.0;
        for (double radius : {1e-3, 1.0, 250.0}) {
            EvaluatorMemory memory;
            memory.inputs[1] = asBits(float(radius * std::cos(angle)));
            memory.inputs[2] = asBits(float(radius * std::sin(angle)));
            const double x = asFloat(memory.inputs[1]), y = asFloat(memory.inputs[2]);
            EXPECT_NEAR(asFloat(outputOf(*compiled, memory)), std::atan2(y, x), 3e-4) << x << ", " << y;
        }
    }
}

// Cross products: Float3 the standard product, Float4 of the xyz parts with w = 0, Float2
// (a.x b.y - a.y b.x, 0).
TEST_P(TranslationTest, CrossProducts)
{
    struct Case {
        uint32_t type;
        std::vector<float> a, b, expected;
    };
    const Case cases[] = {
        {Float3, {1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {Float3, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {Float4, {1, 2, 3, 9}, {4, 5, 6, 7}, {-3, 6, -3, 0}},
        {Float2, {2, 3}, {5, 7}, {-1, 0}},
    };
    for (const Case& c : cases) {
        FunctionBlockBuilder block;
        block.row(KInput, c.type, {1}).row(KInput, c.type, {5}).row(KCross, c.type, {0, 1});
        auto compiled = compile(block, sse41());
        EvaluatorMemory memory;
        for (uint32_t j = 0; j < c.a.size(); ++j) {
            memory.inputs[1 + j] = asBits(c.a[j]);
            memory.inputs[5 + j] = asBits(c.b[j]);
        }
        const auto result = compiled->run(memory);
        ASSERT_TRUE(result.completed) << result.error;
        for (uint32_t j = 0; j < c.expected.size(); ++j)
            EXPECT_EQ(asFloat(memory.outputs[j]), c.expected[j]) << "type " << c.type << " component " << j;
    }
}

// Outputs: components at outputBase + j; purpose 8 rounds to integers.
TEST_P(TranslationTest, OutputsAndIntegerPurpose)
{
    FunctionBlockBuilder block;
    block.row(KConst, Float3, {}, {asBits(1.0f), asBits(2.0f), asBits(3.0f)});
    auto compiled = compile(block, sse41(), 0, 4);
    EvaluatorMemory memory;
    ASSERT_TRUE(compiled->run(memory).completed);
    EXPECT_EQ(memory.outputs.size(), 3u);
    EXPECT_EQ(asFloat(memory.outputs[4]), 1.0f);
    EXPECT_EQ(asFloat(memory.outputs[5]), 2.0f);
    EXPECT_EQ(asFloat(memory.outputs[6]), 3.0f);

    FunctionBlockBuilder input;
    input.row(KInput, Float, {1}).row(KAdd, Float, {0, 0});
    auto integer = compile(input, sse41(), 8, 0);
    for (const auto& [x, expected] : {std::pair{1.3f, 3}, {1.2f, 2}, {-0.2f, 0}}) {
        EvaluatorMemory m;
        m.inputs[1] = asBits(x);
        EXPECT_EQ(int32_t(outputOf(*integer, m)), expected) << x;
    }
}

// A loop adds 1 to a variable until it reaches 10 (its exit condition) or its limit runs
// out; limit 0 means the cap.
TEST_P(TranslationTest, LoopsStopAtTheirConditionOrLimit)
{
    for (const auto& [limit, expected] : {std::pair{32u, 10.0f}, {5u, 5.0f}, {1u, 1.0f}, {0u, 10.0f}}) {
        auto block = countingLoop(limit);
        auto compiled = compile(block, sse41());
        EvaluatorMemory memory;
        EXPECT_EQ(asFloat(outputOf(*compiled, memory)), expected) << "limit " << limit;
    }
    // Nested loops: both bodies start at the same node; the outer loop opens first, so the
    // inner one starts its count anew in every outer iteration (3 x 4 additions).
    FunctionBlockBuilder nested = nestedLoops();
    {
        auto compiled = compile(nested, sse41());
        EvaluatorMemory memory;
        EXPECT_EQ(asFloat(outputOf(*compiled, memory)), 12.0f);
    }
    // Initialisation and body as sequences of variable writes, the sum read after the loop:
    // acc += 2 v for v = 0, 1, 2 (the exit condition holds once v reaches 3).
    FunctionBlockBuilder accumulate;
    accumulate.floatConstant(0.0f)               // 0
        .row(KWrite3, Float, {0, 0})             // 1: v = 0
        .row(KWrite3, Float, {0, 1})             // 2: acc = 0
        .row(KSequence, Float, {1, 2})           // 3
        .row(KRead3, Float, {0})                 // 4
        .floatConstant(2.0f)                     // 5
        .row(KMul, Float, {4, 5})                // 6
        .row(KRead3, Float, {1})                 // 7
        .row(KAdd, Float, {7, 6})                // 8
        .row(KWrite3, Float, {8, 1})             // 9: acc = acc + 2 v
        .row(KRead3, Float, {0})                 // 10
        .floatConstant(1.0f)                     // 11
        .row(KAdd, Float, {10, 11})              // 12
        .row(KWrite3, Float, {12, 0})            // 13: v = v + 1
        .row(KSequence, Float, {9, 13})          // 14
        .floatConstant(3.0f)                     // 15
        .row(KGreaterEqual, Bool, {14, 15})      // 16
        .row(KLoop, Float, {3, 16, 14}, {32})    // 17
        .row(KRead3, Float, {1})                 // 18
        .row(KSequence, Float, {17, 18});        // 19
    {
        auto compiled = compile(accumulate, sse41());
        EvaluatorMemory memory;
        EXPECT_EQ(asFloat(outputOf(*compiled, memory)), 6.0f);
    }
    // The body reads a constant written before the initialisation, its value is a constant and
    // its exit condition folds to false: the initialisation runs once and the writes repeat up
    // to the limit (v += 2, 32 times).
    FunctionBlockBuilder sharedConstant;
    sharedConstant.floatConstant(2.0f)             // 0
        .floatConstant(0.0f)                       // 1
        .row(KWrite3, Float, {1, 0})               // 2: v = 0
        .row(KRead3, Float, {0})                   // 3
        .row(KAdd, Float, {3, 0})                  // 4
        .row(KWrite3, Float, {4, 0})               // 5: v = v + 2
        .floatConstant(1.0f)                       // 6
        .row(KSequence, Float, {5, 6})             // 7: body value 1
        .floatConstant(5.0f)                       // 8
        .row(KGreaterEqual, Bool, {7, 8})          // 9: 1 >= 5, never
        .row(KLoop, Float, {2, 9, 7}, {32})        // 10
        .row(KRead3, Float, {0})                   // 11
        .row(KSequence, Float, {10, 11});          // 12
    {
        auto compiled = compile(sharedConstant, sse41());
        EvaluatorMemory memory;
        EXPECT_EQ(asFloat(outputOf(*compiled, memory)), 64.0f);
    }
    // The cap: a loop without limit, or with one its float counter could not count down
    // from, counts down from 2^24.
    for (uint32_t limit : {0u, 0x80000000u}) {
        auto block = countingLoop(limit);
        auto compiled = compile(block, sse41());
        bool capped = false;
        for (const Operation& op : compiled->operations)
            if (op.code() == OpCode::Load && op.memoryKind() == uint32_t(MemoryKind::MemConstantPool))
                capped |= compiled->constants[op.immediate].lanes[0] == asBits(16777216.0f);
        EXPECT_TRUE(capped) << limit;
    }
}

// A variable written in the else branch of an if-else keeps its old value where the
// condition holds; a random node under the branch not taken leaves the generator state
// as it was.
TEST_P(TranslationTest, BranchesGuardWritesAndRandomState)
{
    const auto branchy = [](uint32_t elseKind) {
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})              // 0: condition source
            .floatConstant(0.5f)               // 1
            .row(KGreater, Bool, {0, 1})       // 2: input > 0.5
            .floatConstant(7.0f);              // 3
        if (elseKind == KWrite3)
            b.row(KWrite3, Float, {3, 0});     // 4: v = 7 (else)
        else
            b.row(KRandom, Float, {3});        // 4: random(7) (else)
        b.floatConstant(2.0f)                  // 5: then
            .row(KIfElse, Float, {2, 5, 4});   // 6
        if (elseKind == KWrite3)
            b.row(KRead3, Float, {0});         // 7: v afterwards
        else
            b.floatConstant(1.0f).row(KRandom, Float, {7}); // 7, 8: the next draw
        // The write is an effect of its own; the random draw counts only when its value is used.
        if (elseKind == KWrite3)
            b.row(KSequence, Float, {6, 7});
        else
            b.row(KAdd, Float, {6, 8});
        return b;
    };
    auto writes = branchy(KWrite3);
    auto compiled = compile(writes, sse41());
    for (const auto& [condition, expected] : {std::pair{1.0f, 3.0f}, {0.0f, 7.0f}}) {
        EvaluatorMemory memory;
        memory.inputs[1] = asBits(condition);
        memory.tables[2][0] = asBits(3.0f);
        EXPECT_EQ(asFloat(outputOf(*compiled, memory)), expected) << "condition " << condition;
    }

    // Generator 0 from the seed alone: u = ((t << 8) >> 8) 2^-24 after t = s a + c.
    const auto draw = [](uint32_t& state, float scale) {
        state = state * quelmGeneratorConstants[0][0] + quelmGeneratorConstants[0][1];
        return float(int32_t((state << 8) >> 8)) * asFloat(0x33800000u) * scale;
    };
    auto randoms = branchy(KRandom);
    auto withRandom = compile(randoms, sse41());
    for (const auto& [condition, draws] : {std::pair{1.0f, 1}, {0.0f, 2}}) {
        EvaluatorMemory memory;
        memory.inputs[1] = asBits(condition);
        memory.seed = 0x1234567u;
        uint32_t state = memory.seed;
        const float first = draws == 2 ? draw(state, 7.0f) : 2.0f;
        const float expected = first + draw(state, 1.0f);
        EXPECT_EQ(asFloat(outputOf(*withRandom, memory)), expected) << "condition " << condition;
    }
}

// Two draws of every purpose's generator agree exactly with the interpreter's.
TEST_P(TranslationTest, RandomNumbersMatchTheInterpreter)
{
    using Vornik::QuelmCpu::FunctionProgram;
    FunctionBlockBuilder block;
    block.floatConstant(3.0f).row(KRandom, Float, {0}).row(KRandom, Float, {0}).row(KAdd, Float, {1, 2});
    const std::vector<uint32_t> words = {QUELM_TOKEN_RANDOM_INIT, QUELM_TOKEN_PUSH_WORD, asBits(3.0f), QUELM_TOKEN_RANDOM,
                                         QUELM_TOKEN_PUSH_WORD, asBits(3.0f), QUELM_TOKEN_RANDOM, QUELM_TOKEN_ADD,
                                         QUELM_TOKEN_END};
    std::string error;
    const auto program = FunctionProgram::verify(words, error);
    ASSERT_TRUE(program.has_value()) << error;
    for (uint32_t purpose = 0; purpose < QUELM_GENERATOR_COUNT; ++purpose) {
        auto compiled = compile(block, sse41(), int32_t(purpose));
        for (uint32_t seed : {0u, 1u, 0x9E3779B9u}) {
            std::vector<uint32_t> slots(16, 0);
            slots[8] = 5;
            slots[9] = 1000;
            Vornik::QuelmCpu::ProgramEnvironment env{slots, {}, seed, purpose};
            Vornik::QuelmCpu::ProgramResult result;
            ASSERT_TRUE(program->run(env, result, error)) << error;
            uint32_t expected = result.values.at(0);
            if (purpose == 8) // integer outputs
                expected = uint32_t(int32_t(asFloat(expected) + 0.5f));
            EvaluatorMemory memory;
            memory.seed = seed;
            memory.inputs[8] = 5;
            memory.inputs[9] = 1000;
            EXPECT_EQ(outputOf(*compiled, memory), expected) << "purpose " << purpose << " seed " << seed;
        }
    }
}

// Pixel functions (purpose 1) seed the generator from the seed and the pixel position.
TEST_P(TranslationTest, PixelRandomSeedsFromPosition)
{
    FunctionBlockBuilder block;
    block.floatConstant(1.0f).row(KRandom, Float, {0});
    auto compiled = compile(block, sse41(), 1);
    const uint32_t seed = 77, x = 12, y = 345;
    uint32_t h = seed;
    for (uint32_t word : {x, y}) {
        h += h << 10;
        h ^= h >> 6;
        h += word;
    }
    h += h << 10;
    h ^= h >> 6;
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    const uint32_t t = h * quelmGeneratorConstants[1][0] + quelmGeneratorConstants[1][1];
    const float expected = asFloat(((t << 8) >> 9) | 0x3F800000u) - 1.0f;
    EvaluatorMemory memory;
    memory.seed = seed;
    memory.inputs[8] = x;
    memory.inputs[9] = y;
    EXPECT_EQ(asFloat(outputOf(*compiled, memory)), expected);
}

// Seed functions keep integers as integers: additions, subtractions and products of the
// integer bits, added to the inherited seed unless replaced.
TEST_P(TranslationTest, SeedFunctionsComputeOnIntegers)
{
    struct Case {
        uint32_t kind;
        int32_t a, b;
        bool replace;
        uint32_t inherited;
        uint32_t expected;
    };
    const Case cases[] = {
        {KAdd, 5, 7, false, 100, 112},
        {KSub, 3, 10, true, 100, uint32_t(-7)},
        {KMul, 6, -7, false, 1, uint32_t(-41)},
        {KDiv, -7, 2, true, 0, uint32_t(-3)},
    };
    for (const Case& c : cases) {
        FunctionBlockBuilder block;
        block.row(KConst, Int, {}, {uint32_t(c.a)}).row(KConst, Int, {}, {uint32_t(c.b)}).row(c.kind, Int, {0, 1});
        Compiled compiled(sse41());
        const auto reader = block.read();
        compiled.apply([&](CompilerBase& compiler) { compiler.compileSeedFunction(reader, c.replace); });
        compiled.finish();
        EvaluatorMemory memory;
        memory.seed = c.inherited;
        const auto result = compiled.run(memory);
        ASSERT_TRUE(result.completed) << result.error;
        EXPECT_EQ(memory.seed, c.expected) << "kind " << c.kind;
    }
}

// Parameters: floats as they are, integers converted, booleans made masks.
TEST_P(TranslationTest, ParametersByType)
{
    for (const auto& [type, word, expected] :
         {std::tuple{Float, asBits(2.5f), asBits(2.5f)}, {Int, uint32_t(-3), asBits(-3.0f)}, {Bool, 5u, 0xFFFFFFFFu},
          {Bool, 0u, 0u}}) {
        FunctionBlockBuilder block;
        block.row(KParameter, type, {}, {0x1234});
        auto c = std::make_unique<Compiled>(sse41());
        const auto reader = block.read();
        c->apply([&](CompilerBase& compiler) { compiler.compileFunction(reader, 0, 0); });
        c->layout.inputSlots[0x1234] = 300;
        c->finish();
        EvaluatorMemory memory;
        memory.parameters[0x1234] = {word, 0, 0, 0};
        EXPECT_EQ(outputOf(*c, memory), expected) << type;
    }
}

// Texture sampling against the interpreter's sampler, bit for bit: gray 16-bit and float,
// colour 8-bit and float textures, nearest and bilinear, tiled and clamped, coordinates
// inside, outside and on the edges.
TEST_P(TranslationTest, SamplingMatchesTheInterpreter)
{
    using Vornik::QuelmCpu::SampledTexture;
    using Vornik::QuelmCpu::TexelFormat;
    struct Texture {
        bool color;
        TexelFormat format;
        uint32_t descriptor; // bit 0 colour, bits 20/21 the format
    };
    const Texture textures[] = {
        {false, TexelFormat::Unorm16, 0},
        {false, TexelFormat::Float32, 1u << 21},
        {true, TexelFormat::Unorm8, 1},
        {true, TexelFormat::Float32, 1 | (1u << 20)},
    };
    const float coordinates[][2] = {{0.1f, 0.2f}, {0.5f, 0.5f}, {0.99f, 0.01f}, {1.0f, 0.0f},
                                    {-0.3f, 1.7f}, {2.25f, -0.05f}, {0.013f, 0.97f}};
    const uint32_t widthLog2 = 3, heightLog2 = 5; // 8 x 32: two tile rows
    for (const Texture& t : textures) {
        SampledTexture texture;
        texture.widthLog2 = widthLog2;
        texture.heightLog2 = heightLog2;
        texture.format = t.format;
        texture.color = t.color;
        std::vector<uint8_t> texels(Vornik::QuelmCpu::tiledTexelCount(widthLog2, heightLog2) * texture.texelBytes());
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint8_t((i * 37 + 11) & 0xFF);
        if (t.format == TexelFormat::Float32)
            for (size_t i = 0; i + 4 <= texels.size(); i += 4) {
                const float f = float(i % 97) / 13.0f;
                std::memcpy(&texels[i], &f, 4);
            }
        texture.texels = texels.data();
        LinkerTest::EvaluatorItem item;
        item.width = float(1u << widthLog2);
        item.height = float(1u << heightLog2);
        item.masks = {(1u << widthLog2) - 1, (1u << heightLog2) - 1, (1u << widthLog2) - 1, (1u << heightLog2) - 1};
        item.rowShift = std::max(widthLog2, 2u);
        item.texels = texels;
        const uint32_t table[] = {t.descriptor};
        for (uint32_t options = 0; options < 4; ++options) {
            const bool bilinear = options & 1;
            texture.clamp = (options & 2) != 0;
            for (uint32_t kind : {KSample4, KSample1}) {
                FunctionBlockBuilder block;
                block.row(KInput, Float2, {1}).row(kind, kind == KSample4 ? Float4 : Float, {0, 0, uint16_t(options)});
                auto compiled = compile(block, sse41(), 0, 0, TextureView{1, table});
                for (const auto& uv : coordinates) {
                    EvaluatorMemory memory;
                    memory.items.push_back(item);
                    memory.inputs[1] = asBits(uv[0]);
                    memory.inputs[2] = asBits(uv[1]);
                    const auto result = compiled->run(memory);
                    ASSERT_TRUE(result.completed) << result.error;
                    auto expected = Vornik::QuelmCpu::sampleTexture(texture, uv[0], uv[1], bilinear);
                    if (!t.color)
                        expected = {expected[0], expected[0], expected[0], 1.0f};
                    std::vector<float> want(expected.begin(), expected.end());
                    const float third = asFloat(0x3EAAAAABu);
                    if (kind == KSample1)
                        want = {t.color ? (expected[0] + (expected[2] + expected[1])) * third : expected[0]};
                    for (uint32_t j = 0; j < want.size(); ++j)
                        EXPECT_EQ(asFloat(memory.outputs[j]), want[j])
                            << "colour " << t.color << " format " << int(t.format) << " options " << options << " kind "
                            << kind << " uv " << uv[0] << "," << uv[1] << " component " << j;
                }
            }
        }
    }
}

// Sampling edge cases: an unbound texture reads zero; only the alpha of a gray texture is
// the constant 1 without any texel fetch.
TEST_P(TranslationTest, SamplingWithoutFetches)
{
    const uint32_t missing[] = {0xFFFFFFFFu};
    const uint32_t gray[] = {0u};
    const std::tuple<const uint32_t*, uint16_t, float> cases[] = {{missing, 0, 0.0f}, {gray, 0xFF, 1.0f}};
    for (const auto& [table, swizzle, expected] : cases) {
        FunctionBlockBuilder block;
        block.row(KInput, Float2, {1}).row(KSample4, Float4, {0, 0, 0}).row(16, Float, {1, swizzle});
        auto compiled = compile(block, sse41(), 0, 0, TextureView{1, table});
        for (const Operation& op : compiled->operations)
            EXPECT_NE(op.code(), OpCode::Gather);
        EvaluatorMemory memory;
        EXPECT_EQ(asFloat(outputOf(*compiled, memory)), expected);
    }
}

} // namespace

namespace {

// A node of a pass context with its function context, as the graph intake makes them.
struct LinkedNode {
    std::array<uint64_t, 5> options{};
    Dyx::Linker::Detail::LinkSettings settings{0x13, options.data(), nullptr};
    Dyx::Linker::Detail::InputValueTable values;
    Dyx::Linker::Detail::PassContext pass{settings, values};
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0);
    Dyx::Vuv::UnpackedData data;
    Dyx::Vuv::AssemblyDefinition view;
    Dyx::Linker::Detail::VariableTable variables;
    std::optional<FunctionContext> context;
    FunctionUses uses;
    CompileUnit unit;
    const CpuTarget target{1, 1};

    LinkedNode()
    {
        pass.nodes.resize(4);
        data.data = bytes.data();
        data.size = bytes.size();
    }
    void open() { context.emplace(0, 0, pass, data, view, variables, 9); }
    void compile(const Dyx::Vuv::ParameterBlockReader& function)
    {
        Compiler<BackendSSE> compiler(unit, ContextPair{&uses, &*context}, 1, target);
        compiler.compileFunction(function, 0, 0);
    }
};

// With the link: a bound input becomes a constant, a renamed uid is followed, an open input
// is read by its translated uid and recorded once, a class-1 variable moves behind the
// variables of the graphs before and is recorded, and the class counters cover every slot
// the function touches.
TEST(TranslationWithLink, ParametersAndVariablesGoThroughTheFunctionContext)
{
    LinkedNode node;
    PassContext& pass = node.pass;
    pass.inputs[0x55].uid = 0x55;
    pass.inputs[0x55].flags = InputEntry::Bound;
    pass.inputs[0x55].value = {asBits(2.5f), 0, 0, 0};
    pass.inputs[0x66].uid = 0x66;
    pass.counters.class1Base = 5;
    node.view.inputRenames[0x77] = 0x66;
    node.open();

    FunctionBlockBuilder block;
    block.row(KParameter, Float, {}, {0x55})  // 0: bound: 2.5
        .row(KParameter, Float, {}, {0x77})   // 1: renamed to 0x66
        .row(KParameter, Float, {}, {0x66})   // 2
        .row(KAdd, Float, {0, 1})             // 3
        .row(KAdd, Float, {3, 2})             // 4
        .row(6, Float, {4, 2})                // 5: class-1 variable 2 = the sum
        .row(KRead3, Float, {1})              // 6: class-3 variable 1
        .row(KAdd, Float, {5, 6});            // 7
    const auto reader = block.read();
    node.compile(reader);

    EvaluatorMemory memory;
    memory.parameters[0x66] = {asBits(1.0f), 0, 0, 0};
    memory.tables[2][1] = asBits(0.25f);
    const auto result = LinkerTest::evaluateOperations(node.unit.operations, node.unit.constants, memory, true);
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(asFloat(memory.outputs[0]), 4.75f);
    EXPECT_EQ(asFloat(memory.tables[0][7]), 4.5f); // behind the 5 words of the graphs before
    EXPECT_EQ(node.uses.inputUids, std::vector<uint32_t>{0x66});
    EXPECT_EQ(node.uses.variableAccesses, (std::vector<VariableAccess>{{1, 2}}));
    EXPECT_EQ(pass.counters.class1Words, 8);
    EXPECT_EQ(pass.counters.class3Words, 2);
}

// The textures of a node's function are its inputs: the input node's header tells colour
// from gray (texel sizes 4 and 2), an input that is not connected samples nothing, and
// sampler slots are handed out in the order the function asks for inputs.
TEST(TranslationWithLink, TexturesAreTheInputsOfTheNode)
{
    struct Case {
        uint32_t header;    // of the input node
        uint32_t gather;    // texel bytes, 0: no fetch
    };
    for (const Case& c : {Case{1, 4}, Case{0, 2}, Case{0xFFFFFFFF, 0}}) {
        LinkedNode node;
        node.pass.nodes[2].header = c.header;
        const uint32_t inputs[] = {3, c.header == 0xFFFFFFFF ? 0xFFFFFFFF : 2};
        node.open();
        node.context->setInputs(inputs, 2);
        FunctionBlockBuilder block;
        block.row(KInput, Float2, {1}).row(KSample1, Float, {0, 1, 0});
        const auto reader = block.read();
        node.compile(reader);
        uint32_t gather = 0, item = 0xFFFFFFFF;
        for (const Operation& op : node.unit.operations) {
            if (op.code() == OpCode::Gather)
                gather = op.immediate & 0xFF;
            if (op.code() == OpCode::SelectItem)
                item = op.immediate;
        }
        EXPECT_EQ(gather, c.gather) << c.header;
        if (c.gather != 0) {
            EXPECT_EQ(item, 0u);
            EXPECT_EQ(node.context->scratch->samplerOrder, std::vector<uint32_t>{1});
        }
    }
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
