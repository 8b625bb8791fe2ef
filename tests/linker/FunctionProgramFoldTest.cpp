// Cooked function graphs as programs: the cooker writes the bytecode of a function graph
// whose inputs the engine provides, the program writer turns its rows into a program, and
// the interpreter runs it with the inputs' default values; the cooker folds the same graph
// with those defaults at cook time. Both must agree (the operations where the program path
// is known to differ from the fold are pinned by the semantics tests of the writer); what
// the cooker does not fold (cross products, polar coordinates, loops) is computed here.
#include "cooker/structures/VariableScope.h"
#include "package/io/assembly/ParameterBlockReader.h"
#include "tests/cooker/FunctionGraphFixture.h"
#include "tests/linker/support/ProgramWriterHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace Zelk::Cooker::Detail {
namespace {

namespace P = ::Dyx::Linker::Detail::ProgramTests;

// The expressions use this bit both for the get nodes of u and w and as the result type handed to
// compile, so it has to match the bit the cooker itself gives a float3.
constexpr std::uint32_t TFloat3 = 0x400;

// One row serves three steps of foldAndRun: it declares the input on the graph, it tells leaf
// which get node to add, and it names the uid under which the interpreter receives the value.
struct GraphInput
{
    const char* name;
    // Key of the input both in graph.inputs and in the run's input map. Two rows with the same uid
    // would overwrite each other there.
    std::uint32_t uid;
    std::uint32_t kind;     // graph input engine kind
    std::uint32_t typeBit;  // of the get node
    // Function code of the get node that leaf adds. It must read as many lanes as typeBit says,
    // for example FUNCTION_GET_FLOAT2 with TFloat2.
    int getCode;
};

// The names are what expressions pass to leaf and what defaultOf compares with. A new row also
// needs a branch in defaultOf, because a name it does not test for gets the value of q.
const GraphInput graphInputs[] = {
    {"a", 500, 0, TFloat, FUNCTION_GET_FLOAT1},   {"b", 501, 0, TFloat, FUNCTION_GET_FLOAT1},
    {"u", 502, 2, TFloat3, FUNCTION_GET_FLOAT3},  {"w", 503, 2, TFloat3, FUNCTION_GET_FLOAT3},
    {"p", 504, 1, TFloat2, FUNCTION_GET_FLOAT2},  {"q", 505, 1, TFloat2, FUNCTION_GET_FLOAT2},
};

// The values of the graph inputs for one run: a, b scalars; u, w float3; p, q float2.
struct InputValues
{
    // The member order is also the order of the brace lists in the runs table: {-2.5f, 0.5f, {1,
    // 2, 3}, {4, -5, 6}, {1, -1}, {-3, 2}} sets a, b, u, w, p and q.
    float a = 0, b = 0;
    std::array<float, 3> u{}, w{};
    std::array<float, 2> p{}, q{};
};

// The graph's default value and the interpreter's input both come from this function, so the fold
// and the program start from the same numbers. The variant's type follows the input: a float for a
// and b, a three-lane vector for u and w, a two-lane vector otherwise.
ParamValue defaultOf(const GraphInput& input, const InputValues& v)
{
    const std::string name = input.name;
    if (name == "a")
        return v.a;
    if (name == "b")
        return v.b;
    if (name == "u" || name == "w") {
        const auto& x = name == "u" ? v.u : v.w;
        return Data::Vec<float, 3>{{x[0], x[1], x[2]}};
    }
    const auto& x = name == "p" ? v.p : v.q;
    return Data::Vec<float, 2>{{x[0], x[1]}};
}

// Lays a value out as the four words of one program input, each lane as its float bits. Lanes the
// value lacks stay zero: p = (1, -1) becomes 0x3F800000, 0xBF800000, 0, 0. A variant type not
// tested here, such as an unsigned, gives four zeros.
std::array<std::uint32_t, 4> wordsOf(const ParamValue& value)
{
    std::array<std::uint32_t, 4> out{};
    if (const float* f = boost::get<float>(&value))
        out[0] = std::bit_cast<std::uint32_t>(*f);
    else if (const auto* v2 = boost::get<Data::Vec<float, 2>>(&value))
        for (int i = 0; i < 2; ++i)
            out[i] = std::bit_cast<std::uint32_t>((*v2)[i]);
    else if (const auto* v3 = boost::get<Data::Vec<float, 3>>(&value))
        for (int i = 0; i < 3; ++i)
            out[i] = std::bit_cast<std::uint32_t>((*v3)[i]);
    return out;
}

// The fold's result as the floats a main function computes (integers and booleans as
// numbers, booleans as 1 or 0).
std::vector<float> foldedFloats(const ParamValue& value)
{
    // Stays empty for a variant type that is not tested below. The lane count check in the test
    // then fails, provided the program did return lanes.
    std::vector<float> out;
    // The cast to a signed integer comes before the conversion to float, so the stored word
    // 0xFFFFFFFD counts as -3 and not as a number near 4294967296.
    if (const unsigned* u = boost::get<unsigned>(&value))
        out.push_back(float(int32_t(*u)));
    else if (const float* f = boost::get<float>(&value))
        out.push_back(*f);
    else if (const auto* v2 = boost::get<Data::Vec<float, 2>>(&value))
        out.assign(v2->values, v2->values + 2);
    else if (const auto* v3 = boost::get<Data::Vec<float, 3>>(&value))
        out.assign(v3->values, v3->values + 3);
    else if (const auto* v4 = boost::get<Data::Vec<float, 4>>(&value))
        out.assign(v4->values, v4->values + 4);
    return out;
}

// Builds the expression into a graph whose leaves are the get nodes of graphInputs.
using Expression = std::function<void(FunctionGraph&, const std::function<std::size_t(const char*)>&)>;

// The two vectors hold one float per lane and are compared index by index. folded stays empty when
// the caller asked for no fold.
struct Outcome
{
    std::vector<float> folded;
    std::vector<float> program;
    bool boolean = false;
};

// Sets up one graph with the given defaults, compiles the expression up to twice against it, and
// returns the lanes of both paths. It reports problems with EXPECT and not ASSERT, because ASSERT
// returns without a value and so cannot stand in a function that returns an Outcome.
Outcome foldAndRun(const Expression& build, std::uint32_t resultBit, const InputValues& values, bool folds)
{
    Outcome outcome;
    outcome.boolean = resultBit == TBool;
    GraphStruct graph(nullptr);
    graph.url = QStringLiteral("pkg:///oracle");
    CompNodeStructPtr node(new CompNodeStruct(nullptr));
    node->uid = 42;
    // Together with the parameter's owner set below, this pointer forms the chain from the
    // function to its node, to the graph and to the graph's inputs with their default values.
    node->graph = &graph;
    for (const GraphInput& input : graphInputs) {
        ParamInputStructPtr in(new ParamInputStruct);
        in->identifier = input.name;
        in->uid = input.uid;
        in->type = input.typeBit;
        in->engineType = input.kind;
        in->defaultValue = new ParamStruct;
        in->defaultValue->value = defaultOf(input, values);
        graph.inputs[input.uid] = in;
    }
    // Each call makes its own context, function and scope and builds the expression anew, so
    // nothing of the cook-time compile carries over into the dynamic one. Only the node and its
    // graph are shared.
    auto compiled = [&](bool cookTimeOnly) {
        CookContext context = makeContext();
        FunctionGraph function;
        function.parameter().owner = node.get();
        // Adds a new get node on each call, even for a name already used, with the input's name as
        // its string parameter. An unknown name records a failure and returns index 0, so that the
        // builder can still finish.
        const auto leaf = [&](const char* name) -> std::size_t {
            for (const GraphInput& input : graphInputs)
                if (std::string(name) == input.name)
                    return function.add(input.getCode, input.typeBit, ParamValue(std::string(name)), TString);
            ADD_FAILURE() << "no input " << name;
            return 0;
        };
        build(function, leaf);
        VariableScope scope;
        Compiled result = compile(context, function, resultBit, resultBit, cookTimeOnly, &scope);
        EXPECT_TRUE(context.errors.errors().empty());
        return result;
    };

    // With cookTimeOnly set the result has to be a constant. Cases that bring their own direct
    // function skip this step, since the cooker yields no constant for them.
    if (folds) {
        const Compiled folded = compiled(true);
        EXPECT_EQ(folded.result, BytecodeWriter::ConstantValue);
        outcome.folded = foldedFloats(folded.value);
    }

    const Compiled dynamic = compiled(false);
    EXPECT_EQ(dynamic.result, BytecodeWriter::DynamicValue);
    // The bytecode is counted in 16-bit units and copied into 32-bit storage, rounded up and with
    // one zero word to spare: 5 units give (5 + 1) / 2 + 1 = 4 words. The spare word also keeps
    // data() usable if the bytecode is empty. The reader is told the exact byte count, so it does
    // not take the padding for bytecode.
    std::vector<std::uint32_t> block((dynamic.words.size() + 1) / 2 + 1, 0);
    std::memcpy(block.data(), dynamic.words.data(), dynamic.words.size() * 2);
    Dyx::Vuv::ParameterBlockReader reader;
    EXPECT_TRUE(reader.read(reinterpret_cast<const std::uint8_t*>(block.data()), dynamic.words.size() * 2));

    P::FakeLink link;
    const P::Written written = P::writeProgram(link, reader.entries());
    EXPECT_TRUE(written.ok) << written.error;
    P::RunInput input;
    // Values are bound by uid, the same key under which the graph declared the inputs. All six are
    // supplied, whichever of them the expression reads.
    for (const GraphInput& graphInput : graphInputs)
        input.inputs[graphInput.uid] = wordsOf(defaultOf(graphInput, values));
    const P::Ran ran = P::runProgram(written, input);
    EXPECT_TRUE(ran.ok) << ran.error;
    // A true boolean arrives as a mask with all bits set, which read as a float would be NaN and
    // equal to nothing. Any nonzero word therefore becomes 1, to match how foldedFloats writes
    // booleans; other results are taken as float bits.
    for (std::uint32_t word : ran.result.values)
        outcome.program.push_back(outcome.boolean ? (word ? 1.0f : 0.0f) : std::bit_cast<float>(word));
    return outcome;
}

// The leaf is added before the operation, so the operation is the last node. The other expressions
// here also add their result node last; an Expression returns nothing, so no index of that node
// reaches foldAndRun. The input name is captured as a pointer and must outlive the returned
// function, as a string literal does.
Expression unary(int code, std::uint32_t typeBit, const char* input = "a")
{
    return [=](FunctionGraph& f, const auto& leaf) {
        const std::size_t x = leaf(input);
        f.connect(f.add(code, typeBit), "a", x);
    };
}

// The parameters a and b name graph inputs, while the first pin is fixed as "a" and bName names
// the second pin. For example, mulscalar connects u to pin "a" and the scalar input a to pin
// "scalar".
Expression binary(int code, std::uint32_t typeBit, const char* a = "a", const char* b = "b",
                  const char* bName = "b")
{
    return [=](FunctionGraph& f, const auto& leaf) {
        const std::size_t x = leaf(a), y = leaf(b);
        const std::size_t op = f.add(code, typeBit);
        f.connect(op, "a", x);
        f.connect(op, bName, y);
    };
}

// A row with a direct function is compared with that function, a row without one with the fold.
struct Case
{
    const char* name;
    Expression build;
    std::uint32_t resultBit;
    float tolerance;  // relative; 0: exact
    // The value of a function the cooker does not fold (cross product, polar to Cartesian,
    // loops).
    std::function<std::vector<float>(const InputValues&)> direct = {};
};

std::vector<Case> oracleCases()
{
    std::vector<Case> cases = {
        {"add", binary(FUNCTION_ADD, TFloat), TFloat, 0},
        {"sub", binary(FUNCTION_SUB, TFloat), TFloat, 0},
        {"mul", binary(FUNCTION_MUL, TFloat), TFloat, 0},
        {"div", binary(FUNCTION_DIV, TFloat), TFloat, 0},
        {"mod", binary(FUNCTION_MOD, TFloat), TFloat, 1e-6f},
        {"min", binary(FUNCTION_MIN, TFloat), TFloat, 0},
        {"max", binary(FUNCTION_MAX, TFloat), TFloat, 0},
        {"pow", binary(FUNCTION_POW, TFloat), TFloat, 1e-5f},
        {"gt", binary(FUNCTION_GT, TBool), TBool, 0},
        {"gteq", binary(FUNCTION_GTEQ, TBool), TBool, 0},
        {"lr", binary(FUNCTION_LR, TBool), TBool, 0},
        {"lreq", binary(FUNCTION_LREQ, TBool), TBool, 0},
        {"eq", binary(FUNCTION_EQ, TBool), TBool, 0},
        {"noteq", binary(FUNCTION_NOTEQ, TBool), TBool, 0},
        {"neg", unary(FUNCTION_NEG, TFloat), TFloat, 0},
        {"abs", unary(FUNCTION_ABS, TFloat), TFloat, 0},
        {"floor", unary(FUNCTION_FLOOR, TFloat), TFloat, 0},
        {"ceil", unary(FUNCTION_CEIL, TFloat), TFloat, 0},
        {"cos", unary(FUNCTION_COS, TFloat), TFloat, 1e-6f},
        {"sin", unary(FUNCTION_SIN, TFloat), TFloat, 1e-6f},
        {"tan", unary(FUNCTION_TAN, TFloat), TFloat, 1e-6f},
        {"sqrt", unary(FUNCTION_SQRT, TFloat), TFloat, 0},
        {"log", unary(FUNCTION_LOG, TFloat), TFloat, 1e-6f},
        {"exp", unary(FUNCTION_EXP, TFloat), TFloat, 1e-6f},
        {"pow2", unary(FUNCTION_POW2, TFloat), TFloat, 1e-6f},
        {"log2", unary(FUNCTION_LOG2, TFloat), TFloat, 1e-6f},
        {"cross", binary(FUNCTION_CROSS, TFloat3, "u", "w"), TFloat3, 0,
         [](const InputValues& v) {
             // For the first run, u = (1, 2, 3) and w = (4, -5, 6) give (12 + 15, 12 - 6, -5 - 8)
             // = (27, 6, -13). The products and differences of all runs are exact in float, which
             // is why the tolerance can be 0.
             return std::vector<float>{v.u[1] * v.w[2] - v.u[2] * v.w[1], v.u[2] * v.w[0] - v.u[0] * v.w[2],
                                       v.u[0] * v.w[1] - v.u[1] * v.w[0]};
         }},
        {"dot", binary(FUNCTION_DOT, TFloat, "u", "w"), TFloat, 1e-6f},
        {"add float3", binary(FUNCTION_ADD, TFloat3, "u", "w"), TFloat3, 0},
        {"mulscalar", binary(FUNCTION_MULSCALAR, TFloat3, "u", "a", "scalar"), TFloat3, 0},
        {"atan2", unary(FUNCTION_ATAN2, TFloat, "p"), TFloat, 1e-6f},
        {"lerp float2", [](FunctionGraph& f, const auto& leaf) {
             // The factor is not confined to 0 to 1. In the first run a = -2.5, so the first lane
             // goes from 1 towards -3 backwards: 1 + (-3 - 1) * -2.5 = 11.
             const std::size_t x = leaf("p"), y = leaf("q"), t = leaf("a");
             const std::size_t op = f.add(FUNCTION_LERP, TFloat2);
             f.connect(op, "a", x);
             f.connect(op, "b", y);
             f.connect(op, "x", t);
         }, TFloat2, 1e-6f},
        {"cartesian", [](FunctionGraph& f, const auto& leaf) {
             const std::size_t r = leaf("a"), t = leaf("b");
             const std::size_t op = f.add(FUNCTION_CARTESIAN, TFloat2);
             f.connect(op, "rho", r);
             f.connect(op, "theta", t);
         }, TFloat2, 1e-6f,
         [](const InputValues& v) { return std::vector<float>{v.a * std::cos(v.b), v.a * std::sin(v.b)}; }},
        {"vector2", [](FunctionGraph& f, const auto& leaf) {
             const std::size_t x = leaf("a"), y = leaf("b");
             const std::size_t op = f.add(FUNCTION_VECTOR2, TFloat2);
             f.connect(op, "componentsin", x);
             f.connect(op, "componentslast", y);
         }, TFloat2, 0},
        {"to integer and back", [](FunctionGraph& f, const auto& leaf) {
             // Fractions show the rounding direction: -2.5 becomes -2 when truncated but -3 when
             // floored, and both paths must choose alike. Converting back lets the result be
             // compared as a float.
             const std::size_t x = leaf("a");
             const std::size_t i = f.add(FUNCTION_TOINT1, TInt);
             f.connect(i, "value", x);
             const std::size_t back = f.add(FUNCTION_TOFLOAT, TFloat);
             f.connect(back, "value", i);
         }, TFloat, 0},
        {"if else", [](FunctionGraph& f, const auto& leaf) {
             // The node sum feeds both the product and the else path, so one value is wanted on
             // either side of the branch. Runs 2 and 3 take the if path (3 > 2 gives (3 + 2) * 3 =
             // 15); runs 1 and 4 take the else path (2 > 2 is false, which gives 4).
             const std::size_t x = leaf("a"), y = leaf("b");
             const std::size_t cond = f.add(FUNCTION_GT, TBool);
             f.connect(cond, "a", x);
             f.connect(cond, "b", y);
             const std::size_t sum = f.add(FUNCTION_ADD, TFloat);
             f.connect(sum, "a", x);
             f.connect(sum, "b", y);
             const std::size_t product = f.add(FUNCTION_MUL, TFloat);
             f.connect(product, "a", sum);
             f.connect(product, "b", x);
             const std::size_t select = f.add(FUNCTION_IFELSE, TFloat);
             f.connect(select, "condition", cond);
             f.connect(select, "ifpath", product);
             f.connect(select, "elsepath", sum);
         }, TFloat, 0},
        // i = 0; until i >= b (at most 100 rounds): i = i + a. The loop's value is its last
        // round's (0 when none ran, as i).
        {"while loop", [](FunctionGraph& f, const auto& leaf) {
             const std::size_t zero = f.constant(0.0f);
             const std::size_t init = f.add(FUNCTION_SET, TFloat, ParamValue(std::string("i")), TString);
             f.connect(init, "value", zero);
             // The condition and the body each get their own get node for i, so the body's read is
             // a separate node from the one the exit test uses.
             const std::size_t current = f.get("i", TFloat), limit = leaf("b");
             const std::size_t done = f.add(FUNCTION_GTEQ, TBool);
             f.connect(done, "a", current);
             f.connect(done, "b", limit);
             const std::size_t again = f.get("i", TFloat), step = leaf("a");
             const std::size_t sum = f.add(FUNCTION_ADD, TFloat);
             f.connect(sum, "a", again);
             f.connect(sum, "b", step);
             const std::size_t body = f.add(FUNCTION_SET, TFloat, ParamValue(std::string("i")), TString);
             f.connect(body, "value", sum);
             // The parameter 100u is the most rounds the loop may run, and the pin "cond" takes
             // the condition that ends it, not one that keeps it going.
             const std::size_t loop = f.add(FUNCTION_WHILE, TFloat, ParamValue(100u), TInt);
             f.connect(loop, "init", init);
             f.connect(loop, "cond", done);
             f.connect(loop, "loop", body);
         }, TFloat, 0,
         [](const InputValues& v) {
             // The runs cover each way out: a = -2.5, b = 0.5 never gets there and stops after 100
             // rounds at -250; b = -1.25 is reached before the first round, giving 0; a = 3, b = 2
             // leaves after one round with 3.
             float i = 0;
             for (int round = 0; round < 100 && !(i >= v.b); ++round)
                 i += v.a;
             return std::vector<float>{i};
         }},
        // A vector loop without exit condition: j = (0, 0); 7 rounds of j = j + p.
        {"while loop float2", [](FunctionGraph& f, const auto& leaf) {
             const std::size_t zero = f.add(FUNCTION_CONST_FLOAT2, TFloat2, ParamValue(Data::Vec<float, 2>{}), TFloat2);
             const std::size_t init = f.add(FUNCTION_SET, TFloat2, ParamValue(std::string("j")), TString);
             f.connect(init, "value", zero);
             const std::size_t again = f.get("j", TFloat2), step = leaf("p");
             const std::size_t sum = f.add(FUNCTION_ADD, TFloat2);
             f.connect(sum, "a", again);
             f.connect(sum, "b", step);
             const std::size_t body = f.add(FUNCTION_SET, TFloat2, ParamValue(std::string("j")), TString);
             f.connect(body, "value", sum);
             // Nothing is connected to the pin "cond", so the round limit of 7 alone ends this
             // loop.
             const std::size_t loop = f.add(FUNCTION_WHILE, TFloat2, ParamValue(7u), TInt);
             f.connect(loop, "init", init);
             f.connect(loop, "loop", body);
         }, TFloat2, 0,
         [](const InputValues& v) {
             // The first run's p = (1, -1) gives (7, -7). The sums are exact for all runs, so no
             // tolerance is needed.
             std::vector<float> j{0, 0};
             for (int round = 0; round < 7; ++round)
                 j = {j[0] + v.p[0], j[1] + v.p[1]};
             return j;
         }},
    };
    return cases;
}

TEST(FunctionProgramFold, CookedGraphsRunAsTheyFold)
{
    // The runs have a below b, a above b twice and a equal to b, which covers both sides and the
    // tie of the comparisons. The negative a of the first run also reaches the sqrt, log and pow
    // cases. b is never zero, so division by zero is not compared here.
    const InputValues runs[] = {
        {-2.5f, 0.5f, {1, 2, 3}, {4, -5, 6}, {1, -1}, {-3, 2}},
        {0.75f, -1.25f, {0.5f, 0, -2}, {3, 1, 1}, {-2, -0.5f}, {4, 4}},
        {3, 2, {-1, -1, 2}, {2, 0.25f, -3}, {0, 1}, {1, 0}},
        {2, 2, {0, 0, 1}, {1, 0, 0}, {-1, 0}, {0.5f, 0.5f}},
    };
    for (const Case& c : oracleCases()) {
        for (const InputValues& values : runs) {
            SCOPED_TRACE(std::string(c.name) + " a=" + std::to_string(values.a) + " b=" + std::to_string(values.b));
            const Outcome outcome = foldAndRun(c.build, c.resultBit, values, !c.direct);
            const std::vector<float> expectedLanes = c.direct ? c.direct(values) : outcome.folded;
            // This must hold before the lanes are indexed. A mismatch ends the whole test, not
            // just this case.
            ASSERT_EQ(outcome.program.size(), expectedLanes.size());
            for (std::size_t i = 0; i < expectedLanes.size(); ++i) {
                const float expected = expectedLanes[i];
                // The exact comparison uses ==, so -0 equals 0 and a NaN fails. Otherwise the
                // tolerance scales with the expected value but never drops below its plain size:
                // 1e-6 allows 1e-4 at 100 and 1e-6 at 0.01.
                if (c.tolerance == 0)
                    EXPECT_EQ(outcome.program[i], expected) << "lane " << i;
                else
                    EXPECT_NEAR(outcome.program[i], expected, c.tolerance * std::max(1.0f, std::fabs(expected)))
                        << "lane " << i;
            }
        }
    }
}

} // namespace
} // namespace Zelk::Cooker::Detail
