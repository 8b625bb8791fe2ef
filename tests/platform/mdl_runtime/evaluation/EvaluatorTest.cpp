// The expression evaluator and the CPU baker on hand-made expressions: natives against
// hand-computed values, bakes that do not depend on the number of threads, and a bake pool sized
// by the CPUs the process may use.

#include "platform/mdl_runtime/src/distillation/Baker.h"
#include "platform/mdl_runtime/src/resources/TiledCanvas.h"
#include "platform/mdl_runtime/src/evaluation/Interpreter.h"
#include "tests/platform/mdl_runtime/RuntimeFixture.h"
#include "tests/support/AffinityMask.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace mdlrt;
using Args = std::vector<std::pair<std::string, ExpressionHandle>>;
// The semantic call() gives a definition when the test passes none. The library functions of these
// tests share this one value, so sin and pow, for example, differ to the evaluator by their dbName
// and signature and not by this code.
constexpr auto Native = static_cast<nl::IFunction_definition::Semantics>(0xB00);

// Fixture for expressions built by hand. A test composes calls with call() and the constant
// helpers, which registers each definition in `resources`; evaluate() or loggingBaker() then
// builds an EvalProgram from the finished expression and `data`. Since an expression names its
// function by dbName, the definition has to be registered before the program is built.
class Evaluator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `data` and the fixture hold the same resources object, so definitions that call() adds
        // later in a test are seen through `data` without being handed over again.
        resources = std::make_shared<CompiledResources>();
        data.resources = resources;
        // A value other than 1, so that the test of meters_per_scene_unit() can tell the
        // configured number from a plain default of one.
        data.metersPerSceneUnit = 2.0f;
        // A 4 x 1 texture whose red channel reads 0, 0.25, 0.5, 1 from left to right.
        auto pixels = std::make_shared<TexturePixels>();
        // Four texels put the texel centres at u = 0.125, 0.375, 0.625 and 0.875. The expected
        // values of the lookup tests rest on these positions.
        pixels->width = 4;
        // With a single row, v = 0.5 is the row's centre, so a lookup there depends on u alone.
        pixels->height = 1;
        // Four floats a texel, red first. Green is 1 - red in each texel and blue is 0: the sum of
        // red and green is therefore 1 everywhere, also between texels, which the last check of
        // BakesAreTheSameForAnyThreadCount uses. Changing these numbers changes the expected
        // values of most texture tests below.
        pixels->rgba = {0.0f, 1.0f, 0.0f, 1.0f, 0.25f, 0.75f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
        // The key must equal the name that texture() writes into its resource constant; a program
        // over a texture whose name is not found here is refused when it is built.
        resources->textures.try_emplace(textureName, pixels);
    }

    // A direct call of a definition registered on the fly (name, module, semantic, parameters).
    ExpressionHandle call(const std::string& dbName, const TypeHandle& result, const Args& args,
                          nl::IFunction_definition::Semantics semantic = Native, std::vector<TypeHandle> parameterTypes = {})
    {
        auto def = std::make_shared<DefinitionData>();
        def->dbName = dbName;
        // The signature is cut off first because parameter types can hold "::" themselves. For
        // "mdl::math::sin(float)" this leaves "mdl::math::sin", and the module becomes
        // "mdl::math"; searching the whole name of lookup_float for its last "::" would end inside
        // "::tex::wrap_mode".
        const std::string plain = dbName.substr(0, dbName.find('('));
        def->moduleDbName = plain.substr(0, plain.rfind("::"));
        def->semantic = semantic;
        def->returnType = result;
        ExpressionListHandle list = expressions::makeList();
        for (std::size_t i = 0; i < args.size(); ++i) {
            // A parameter takes its type from `parameterTypes` where the list reaches that far,
            // else from the argument itself. The list may thus be shorter than the arguments, or
            // empty.
            TypeHandle type = i < parameterTypes.size() ? parameterTypes[i] : TypeHandle(args[i].second->get_type());
            def->parameters.push_back({args[i].first, type, {}, {}});
            list->add_expression(args[i].first.c_str(), args[i].second.get());
        }
        // A second call with the same dbName replaces the definition, also for expressions made
        // earlier, since they hold the name and not the definition. Calls that share a name in one
        // test must therefore agree in result type, parameters and semantic.
        resources->definitions[dbName] = def;
        return expressions::makeDirectCall(result, dbName, list);
    }

    static ExpressionHandle f(float v) { return expressions::makeConstant(values::makeFloat(v)); }
    // A test with a local variable `i` hides this helper and has to write Evaluator::i, as
    // LoopsSwitchesAndAssignmentsRun does.
    static ExpressionHandle i(int v) { return expressions::makeConstant(values::makeInt(v)); }
    static TypeHandle vec(const TypeHandle& e, int n) { return types::vectorType(e.get(), static_cast<mi::Size>(n)); }
    static ExpressionHandle f2(float x, float y)
    {
        return expressions::makeConstant(values::makeCompound(vec(types::floatType(), 2).get(), {values::makeFloat(x), values::makeFloat(y)}));
    }
    static ExpressionHandle f3(float x, float y, float z)
    {
        return expressions::makeConstant(values::makeCompound(vec(types::floatType(), 3).get(),
                                                              {values::makeFloat(x), values::makeFloat(y), values::makeFloat(z)}));
    }
    static ExpressionHandle i2(int x, int y)
    {
        return expressions::makeConstant(values::makeCompound(vec(types::intType(), 2).get(), {values::makeInt(x), values::makeInt(y)}));
    }
    static ExpressionHandle texture()
    {
        // The name repeats the value of textureName, because a static method cannot read the
        // fixture's member. The two have to change together.
        return expressions::makeConstant(values::makeResource(types::textureType(nl::IType_texture::TS_2D).get(), "tex"));
    }
    static ExpressionHandle wrap(int mode)
    {
        // The numbers of the enumerators equal their places in the list, so `mode` means the same
        // whether it is taken as a place or as a value: 0 clamps, 1 repeats, 2 mirrors and 3
        // clips. The type is made once and shared by the calls.
        static const TypeHandle type = types::enumType("::tex::wrap_mode", {{"wrap_clamp", 0, {}}, {"wrap_repeat", 1, {}},
                                                                            {"wrap_mirrored_repeat", 2, {}}, {"wrap_clip", 3, {}}});
        return expressions::makeConstant(values::makeEnum(type.get(), static_cast<mi::Size>(mode)));
    }

    // lookup_float(tex, (u, 0.5), mode, mode, crop_u, (0, 1)).
    ExpressionHandle lookup(float u, int mode, float crop0 = 0.0f, float crop1 = 1.0f)
    {
        // Both axes get the same wrap mode, yet only u shows its effect: v stays at 0.5 with the
        // full range as its crop. The crop of u maps the coordinate into [crop0, crop1] before the
        // texels are read, so u = 0.5 with a crop of 0.5 to 1 reads at 0.75.
        return call("mdl::tex::lookup_float(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2,float)",
                    types::floatType(),
                    {{"tex", texture()}, {"coord", f2(u, 0.5f)}, {"wrap_u", wrap(mode)}, {"wrap_v", wrap(mode)},
                     {"crop_u", f2(crop0, crop1)}, {"crop_v", f2(0.0f, 1.0f)}, {"frame", f(0.0f)}});
    }

    // Builds a program for the expression, runs it for one sample and gives the components as
    // doubles. A failed build or run is recorded as a test failure with its message and gives an
    // empty vector, so the caller's comparison fails as well instead of reading a value that was
    // not written.
    std::vector<double> evaluate(const ExpressionHandle& e, SampleState state = {})
    {
        std::string error;
        // Built anew for each evaluation, from the definitions registered at this moment. This
        // lets a test register a function again under the same name and evaluate it with other
        // arguments.
        std::shared_ptr<const EvalProgram> program = EvalProgram::build(e.get(), data, error);
        EXPECT_TRUE(program) << error;
        EvalValue out;
        if (!program || !program->evaluate(state, out, error)) {
            ADD_FAILURE() << error;
            return {};
        }
        // Only the first count() numbers belong to the value: one for a float, three for a float3.
        // Comparing vectors of that length checks the number of components along with their
        // values.
        return std::vector<double>(out.n.begin(), out.n.begin() + out.count());
    }

    // The sample's u, read from its texture coordinate.
    ExpressionHandle sampleU()
    {
        // The coordinate of a sample is (u, v, 0), so index 0 picks u. Tests use it to make a map
        // vary from texel to texel; an expression of constants alone could be folded when the
        // program is built and would not exercise the row by row bake.
        const TypeHandle f3t = vec(types::floatType(), 3);
        const ExpressionHandle uv = call("mdl::state::texture_coordinate(int)", f3t, {{"index", i(0)}});
        return call("mdl::operator[](<0>[],int)", types::floatType(), {{"a", uv}, {"i", i(0)}},
                    static_cast<nl::IFunction_definition::Semantics>(0x20A));
    }

    // A baker of `e` that logs into `logger`; null, with a failure, when none is made.
    mi::base::Handle<const nl::IBaker> loggingBaker(const ExpressionHandle& e)
    {
        std::string error;
        const std::shared_ptr<const EvalProgram> program = EvalProgram::build(e.get(), data, error);
        EXPECT_TRUE(program) << error;
        // Each baker gets a log of its own, but the logs write to the one logger of the fixture. A
        // test that makes several bakers has to clear logger->lines between them before it counts
        // lines.
        const auto log = std::make_shared<RuntimeLog>();
        log->setLogger(logger.get());
        // makeBaker is reached only with a program. After a failed build the handle stays null and
        // `error` still holds the build's message, which the expectation below prints.
        mi::base::Handle<const nl::IBaker> baker =
            program ? makeBaker(program, log, error) : mi::base::Handle<const nl::IBaker>();
        EXPECT_TRUE(baker) << error;
        return baker;
    }

    const std::string textureName = "tex";
    std::shared_ptr<CompiledResources> resources;
    // What EvalProgram::build reads besides the expression: the scene unit and, through
    // `resources`, the definitions and textures.
    CompiledData data;
    // Keeps the lines logged while a baker is made and while it bakes, in the order they arrive;
    // the tests read the newest one with back().
    const mi::base::Handle<test::RecordingLogger> logger{new test::RecordingLogger};
};

// Arithmetic behind some of the cases: frac(-1.25) is -1.25 - (-2) = 0.75; smoothstep at 0.25 is
// 0.25^2 * (3 - 2 * 0.25) = 0.15625; 65536 * 65537 is 2^32 + 65536, of which 32 bits keep 65536.
TEST_F(Evaluator, NativesGiveHandComputedValues)
{
    const TypeHandle fl = types::floatType(), f3t = vec(types::floatType(), 3), it = types::intType(), bt = types::boolType();
    const auto sem = [](int code) { return static_cast<nl::IFunction_definition::Semantics>(code); };
    // The filtered lookups read at u * 4 - 0.5 in texels. u = 0.5 gives 1.5, halfway between 0.25
    // and 0.5, hence 0.375; u = 0 gives -0.5, halfway between the last texel (1) and the first (0)
    // when repeated, hence 0.5; the crop gives 0.75 * 4 - 0.5 = 2.5, between 0.5 and 1, hence
    // 0.75.
    const struct {
        const char* what;
        ExpressionHandle expression;
        // Values that a float cannot hold exactly are written as floats and then widened, such as
        // 0.6f. The double 0.6 would differ from the evaluator's float result in the exact
        // comparison below.
        std::vector<double> expected;
    } cases[] = {
        {"sin", call("mdl::math::sin(float)", fl, {{"a", f(0.5f)}}), {static_cast<float>(std::sin(0.5))}},
        {"pow", call("mdl::math::pow(float,float)", fl, {{"a", f(2.0f)}, {"b", f(10.0f)}}), {1024.0}},
        {"frac", call("mdl::math::frac(float)", fl, {{"a", f(-1.25f)}}), {0.75}},
        {"clamp", call("mdl::math::clamp(float,float,float)", fl, {{"a", f(5.0f)}, {"min", f(0.0f)}, {"max", f(1.0f)}}), {1.0}},
        {"smoothstep", call("mdl::math::smoothstep(float,float,float)", fl, {{"a", f(0.0f)}, {"b", f(1.0f)}, {"l", f(0.25f)}}), {0.15625}},
        {"lerp", call("mdl::math::lerp(float3,float3,float)", f3t, {{"a", f3(0, 2, 4)}, {"b", f3(4, 2, 0)}, {"l", f(0.25f)}}), {1.0, 2.0, 3.0}},
        {"dot", call("mdl::math::dot(float3,float3)", fl, {{"a", f3(1, 2, 3)}, {"b", f3(4, 5, 6)}}), {32.0}},
        {"normalize", call("mdl::math::normalize(float3)", f3t, {{"a", f3(3, 0, 4)}}), {0.6f, 0.0, 0.8f}},
        {"cross", call("mdl::math::cross(float3,float3)", f3t, {{"a", f3(1, 0, 0)}, {"b", f3(0, 1, 0)}}), {0.0, 0.0, 1.0}},
        {"max_value", call("mdl::math::max_value(float3)", fl, {{"a", f3(1, 7, 3)}}), {7.0}},
        {"float + float3", call("mdl::operator+(float3,float)", f3t, {{"x", f3(1, 2, 3)}, {"y", f(1.0f)}}, sem(0x20E)), {2.0, 3.0, 4.0}},
        // Floats beyond the range of every integer stay floats (no integer conversion on the way).
        {"large float product", call("mdl::operator*(float,float)", fl, {{"x", f(3.4e38f)}, {"y", f(0.5f)}}, sem(0x20B)), {static_cast<float>(3.4e38f * 0.5)}},
        {"float product past the range", call("mdl::operator*(float,float)", fl, {{"x", f(3.4e38f)}, {"y", f(2.0f)}}, sem(0x20B)), {HUGE_VAL}},
        {"int product wraps", call("mdl::operator*(int,int)", it, {{"x", i(65536)}, {"y", i(65537)}}, sem(0x20B)), {65536.0}},
        {"int division", call("mdl::operator/(int,int)", it, {{"x", i(7)}, {"y", i(2)}}, sem(0x20C)), {3.0}},
        {"less", call("mdl::operator<(float,float)", bt, {{"x", f(1.0f)}, {"y", f(2.0f)}}, sem(0x213)), {1.0}},
        {"float3(float)", call("mdl::float3(float)", f3t, {{"value", f(2.0f)}}, sem(0x001)), {2.0, 2.0, 2.0}},
        {"component", call("mdl::operator[](<0>[],int)", fl, {{"a", f3(5, 6, 7)}, {"i", i(1)}}, sem(0x20A)), {6.0}},
        {"meters per scene unit", call("mdl::state::meters_per_scene_unit()", fl, {}), {2.0}},
        {"width", call("mdl::tex::width(texture_2d,int2,float)", it, {{"tex", texture()}, {"uv_tile", i2(0, 0)}, {"frame", f(0)}}), {4.0}},
        {"height", call("mdl::tex::height(texture_2d,int2,float)", it, {{"tex", texture()}, {"uv_tile", i2(0, 0)}, {"frame", f(0)}}), {1.0}},
        {"texel", call("mdl::tex::texel_float(texture_2d,int2,int2,float)", fl, {{"tex", texture()}, {"coord", i2(3, 0)}, {"uv_tile", i2(0, 0)}, {"frame", f(0)}}), {1.0}},
        {"texel outside", call("mdl::tex::texel_float(texture_2d,int2,int2,float)", fl, {{"tex", texture()}, {"coord", i2(4, 0)}, {"uv_tile", i2(0, 0)}, {"frame", f(0)}}), {0.0}},
        // u = 1.375 lies on texel centre 5 past the left edge: each wrap mode maps it elsewhere.
        {"clamp", lookup(1.375f, 0), {1.0}},
        {"repeat", lookup(1.375f, 1), {0.25}},
        {"mirrored repeat", lookup(1.375f, 2), {0.5}},
        {"clip", lookup(1.375f, 3), {0.0}},
        {"bilinear", lookup(0.5f, 1), {0.375}},
        {"bilinear across the repeat seam", lookup(0.0f, 1), {0.5}},
        {"crop", lookup(0.5f, 1, 0.5f, 1.0f), {0.75}},
    };
    // The comparison has no tolerance: results must match to the last bit. For u = 1.375 the read
    // lies at 1.375 * 4 - 0.5 = 5, so clamping takes texel 3 (1), repeating texel 5 - 4 = 1
    // (0.25), mirroring texel 7 - 5 = 2 (0.5), and clipping gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(evaluate(c.expression), c.expected) << c.what;
}

// A bake evaluates over the unit square in the plane z = 0: the position equals the texture
// coordinate, both normals point along z, and the tangents of u and v run along x and y.
TEST_F(Evaluator, StateIsTheBakingFrame)
{
    const TypeHandle f3t = vec(types::floatType(), 3);
    // u and v differ, and neither is 0 or 1, so swapped coordinates or a constant answer would
    // fail the expectations.
    const SampleState at{0.25, 0.75};
    EXPECT_EQ(evaluate(call("mdl::state::texture_coordinate(int)", f3t, {{"index", i(0)}}), at), (std::vector<double>{0.25, 0.75, 0.0}));
    EXPECT_EQ(evaluate(call("mdl::state::position()", f3t, {}), at), (std::vector<double>{0.25, 0.75, 0.0}));
    EXPECT_EQ(evaluate(call("mdl::state::normal()", f3t, {}), at), (std::vector<double>{0.0, 0.0, 1.0}));
    EXPECT_EQ(evaluate(call("mdl::state::geometry_normal()", f3t, {}), at), (std::vector<double>{0.0, 0.0, 1.0}));
    EXPECT_EQ(evaluate(call("mdl::state::texture_tangent_u(int)", f3t, {{"index", i(0)}}), at), (std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_EQ(evaluate(call("mdl::state::texture_tangent_v(int)", f3t, {{"index", i(0)}}), at), (std::vector<double>{0.0, 1.0, 0.0}));
}

// ::base texture helpers have native fast paths; the rest of ::base is evaluated from its
// MDL bodies (see BaseEvaluationTest).
TEST_F(Evaluator, BaseTextureRulesGiveHandComputedValues)
{
    // Texel 1 holds (0.25, 0.75, 0), and the mean runs over these three channels without the alpha
    // of 1: (0.25 + 0.75 + 0) / 3. The definition has neither a body nor the semantic of the
    // natives, so a value can come only from a rule found by the function's name.
    EXPECT_EQ(evaluate(call("mdl::base::texel_average(texture_2d,int2,float)", types::floatType(),
                            {{"tex", texture()}, {"pos", i2(1, 0)}, {"frame", f(0)}}, nl::IFunction_definition::DS_UNKNOWN)),
              std::vector<double>{static_cast<float>((0.25 + 0.75) / 3.0)});
}

// Both refusals come from the build, before a sample is evaluated, and the message has to name
// what was not found so that a user can trace it in the material.
TEST_F(Evaluator, UnknownFunctionsAndMissingTexturesAreRefusedByName)
{
    std::string error;
    const ExpressionHandle spectral =
        call("mdl::math::eval_at_wavelength(color,float)", types::floatType(),
             {{"a", expressions::makeConstant(values::makeColor(0.5f, 0.5f, 0.5f))}, {"wavelength", f(550)}});
    EXPECT_FALSE(EvalProgram::build(spectral.get(), data, error));
    EXPECT_NE(error.find("::math::eval_at_wavelength(color,float)"), std::string::npos) << error;
    // Emptied so that the text searched next cannot be left over from the first refusal.
    error.clear();
    // The resource constant is the whole expression, with no call around it: the build checks the
    // texture's name even where no function reads it.
    const ExpressionHandle missing = expressions::makeConstant(
        values::makeResource(types::textureType(nl::IType_texture::TS_2D).get(), "nowhere"));
    EXPECT_FALSE(EvalProgram::build(missing.get(), data, error));
    EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
}

TEST_F(Evaluator, DeepNestingEndsTheEvaluationWithAnError)
{
    // Over the sample position, so that no call folds to a constant when the program is built.
    const TypeHandle f3t = vec(types::floatType(), 3);
    // The innermost value depends on the sample, so each sum stacked on top of it depends on the
    // sample too.
    ExpressionHandle sum =
        call("mdl::operator[](<0>[],int)", types::floatType(),
             {{"a", call("mdl::state::texture_coordinate(int)", f3t, {{"index", i(0)}})}, {"i", i(0)}},
             static_cast<nl::IFunction_definition::Semantics>(0x20A));
    // 5000 sums exceed the limit of 4096 levels by a clear margin. Each round wraps the previous
    // sum as the first argument, so the nesting grows by one level a round.
    for (int k = 0; k < 5000; ++k)
        sum = call("mdl::operator+(float,float)", types::floatType(), {{"x", sum}, {"y", f(1.0f)}},
                   static_cast<nl::IFunction_definition::Semantics>(0x20E));
    // The build holds the evaluation's bound already, before its own recursion passes it.
    std::string error;
    EXPECT_FALSE(EvalProgram::build(sum.get(), data, error));
    // The whole message is compared, because it gives both the limit and the function at which it
    // was passed. Changing the limit means changing this text and keeping the loop above beyond
    // it.
    EXPECT_EQ(error, "calls nest deeper than 4096 levels in '::operator+(float,float)'");
}

// A call named by two arguments is evaluated once: a ladder of 64 sums of the rung below with
// itself has 2^64 paths, and its evaluation takes a step per call.
TEST_F(Evaluator, ASharedCallIsEvaluatedOncePerEvaluation)
{
    // Starts at 1 and doubles on each rung, giving 2^64 after 64 rungs. Both arguments are the
    // same expression object, and that identity is what lets the evaluator recognise the shared
    // call; following each path separately would not end in practical time.
    ExpressionHandle rung = f(1.0f);
    for (int k = 0; k < 64; ++k)
        rung = call("mdl::operator+(float,float)", types::floatType(), {{"x", rung}, {"y", rung}},
                    static_cast<nl::IFunction_definition::Semantics>(0x20E));
    // A power of two this size is exact in a float, so the comparison needs no tolerance.
    EXPECT_EQ(evaluate(rung), std::vector<double>{std::ldexp(1.0, 64)});
}

// A thread's scratch keeps a call's constant arguments from one evaluation to the next: never
// into another program of the same shape (the same frames, other constants).
TEST_F(Evaluator, AScratchKeepsNoConstantsOfAnotherProgram)
{
    std::string error;
    // The two lookups share their shape but not their constants. The first reads at 0.3 * 4 - 0.5
    // = 0.7 and gives about 0.175; the second maps 0.9 into its crop as 0.95, reads at 3.3 and
    // clamps to the last texel, giving 1.
    const auto a = EvalProgram::build(lookup(0.3f, 1).get(), data, error);
    const auto b = EvalProgram::build(lookup(0.9f, 0, 0.5f, 1.0f).get(), data, error);
    ASSERT_TRUE(a && b) << error;
    EvalScratch scratch;
    std::vector<double> seen;
    // The programs alternate on one scratch, so each switch between them could carry over
    // constants, in both directions. The third and fourth runs also return to a program the
    // scratch has served before.
    for (const auto& program : {a, b, a, b}) {
        EvalValue out, alone;
        ASSERT_TRUE(program->evaluate({}, out, error, &scratch)) << error;
        // The same program without a scratch gives the reference value, as nothing can be kept
        // from an earlier run.
        ASSERT_TRUE(program->evaluate({}, alone, error)) << error;
        EXPECT_EQ(out.n[0], alone.n[0]);
        seen.push_back(out.n[0]);
    }
    // If both programs gave the same number, mixed up constants would go unnoticed and the
    // comparisons above would prove nothing.
    EXPECT_NE(seen[0], seen[1]);
}

// Statement bodies: slots are the parameters, then the variables (read as temporaries).
class StatementBodies : public Evaluator {
protected:
    ExpressionHandle function(const std::string& dbName, const TypeHandle& result, const Args& args,
                              std::vector<BodyStatement> statements, std::size_t variables)
    {
        // call() registers a definition without a body, with its parameters taken from the
        // arguments. That definition is copied, given the body and stored under the same name; `e`
        // refers to it by name, so a program built from `e` afterwards runs the body.
        ExpressionHandle e = call(dbName, result, args, nl::IFunction_definition::DS_UNKNOWN);
        auto def = std::make_shared<DefinitionData>(*resources->definitions[dbName]);
        auto body = std::make_shared<FunctionBody>();
        body->statements = std::move(statements);
        // The count of local variables, parameters not included. The slots of a body are numbered
        // through both: with one parameter and two variables, slot 0 is the parameter and slots 1
        // and 2 are the variables.
        body->variableCount = variables;
        def->body = body;
        resources->definitions[dbName] = def;
        return e;
    }
    // Writes a value to a slot, or to a part of it when `path` gives indices: slot 1 with the path
    // {1} is v[1] = value where v lies in slot 1. An empty path replaces the whole value.
    static BodyStatement assign(std::size_t slot, ExpressionHandle value, std::vector<ConstExpressionHandle> path = {})
    {
        BodyStatement s;
        s.kind = BodyStatement::Assign;
        s.slot = slot;
        s.value = value;
        s.path = std::move(path);
        return s;
    }
    static BodyStatement returns(ExpressionHandle value)
    {
        BodyStatement s;
        s.kind = BodyStatement::Return;
        s.value = value;
        return s;
    }
    // Reads variable k, counted from the first variable and not from the first slot. In a function
    // of one parameter, variable(type, 0) therefore reads what assign(1, ...) wrote; mixing up the
    // two numberings would read another variable.
    static ExpressionHandle variable(const TypeHandle& type, mi::Size k) { return expressions::makeTemporary(type, k); }
};

TEST_F(StatementBodies, LoopsSwitchesAndAssignmentsRun)
{
    const TypeHandle it = types::intType(), f3t = vec(types::floatType(), 3);
    const auto sem = [](int code) { return static_cast<nl::IFunction_definition::Semantics>(code); };
    // int sum(int n) { int s = 0; for (int i = 0; i < n; i = i + 1) s = s + i; return s; }
    const ExpressionHandle n = expressions::makeParameter(it, 0), s = variable(it, 0), i = variable(it, 1);
    // In a loop, `value` is the condition tested before each round, `body` the round itself and
    // `otherwise` the step that follows it. With n = 5 the rounds add 0, 1, 2, 3 and 4, which
    // gives 10.
    BodyStatement loop;
    loop.kind = BodyStatement::Loop;
    loop.value = call("mdl::operator<(int,int)", types::boolType(), {{"x", i}, {"y", n}}, sem(0x213));
    loop.body = {assign(1, call("mdl::operator+(int,int)", it, {{"x", s}, {"y", i}}, sem(0x20E)))};
    loop.otherwise = {assign(2, call("mdl::operator+(int,int)", it, {{"x", i}, {"y", Evaluator::i(1)}}, sem(0x20E)))};
    // Its kind is left at the default, which serves as a plain block: i is set to 0 once, then the
    // loop runs.
    BodyStatement forLoop;
    forLoop.body = {assign(2, Evaluator::i(0)), loop};
    const std::vector<BodyStatement> sum = {assign(1, Evaluator::i(0)), forLoop, returns(s)};
    EXPECT_EQ(evaluate(function("mdl::test::sum(int)", it, {{"n", Evaluator::i(5)}}, sum, 2)), std::vector<double>{10.0});

    // float3 pick(int k) { float3 v = float3(0); switch (k) { case 1: v[1] = 2; break; default: v[0] = 1; } return v; }
    const ExpressionHandle v = variable(f3t, 0);
    // The statements of a switch lie in one flat list, and the cases are places in it where
    // execution enters: value 1 enters at place 0, another value at defaultCase, place 2.
    BodyStatement choice;
    choice.kind = BodyStatement::Switch;
    choice.value = expressions::makeParameter(it, 0);
    // For k = 1 the break leaves the switch after v[1] = 2, which gives (0, 2, 0). Without it,
    // execution would fall through to v[0] = 1 and give (1, 2, 0). k = 7 enters after the break
    // and gives (1, 0, 0).
    BodyStatement stop;
    stop.kind = BodyStatement::Break;
    choice.body = {assign(1, f(2.0f), {Evaluator::i(1)}), stop, assign(1, f(1.0f), {Evaluator::i(0)})};
    choice.cases = {{1, 0}};
    choice.defaultCase = 2;
    const std::vector<BodyStatement> pick = {assign(1, f3(0, 0, 0)), choice, returns(v)};
    EXPECT_EQ(evaluate(function("mdl::test::pick(int)", f3t, {{"k", Evaluator::i(1)}}, pick, 1)), (std::vector<double>{0, 2, 0}));
    EXPECT_EQ(evaluate(function("mdl::test::pick(int)", f3t, {{"k", Evaluator::i(7)}}, pick, 1)), (std::vector<double>{1, 0, 0}));
}

TEST_F(StatementBodies, RunawayLoopsAndMissingReturnsEndWithAnError)
{
    // The loop has no condition, which counts as true, and an empty body, so nothing in it can end
    // it. The evaluator's own bound on the work of a body has to stop it.
    BodyStatement forever; // while (true) {}
    forever.kind = BodyStatement::Loop;
    std::string error;
    const ExpressionHandle spin = function("mdl::test::spin()", types::intType(), {}, {forever, returns(i(0))}, 0);
    std::shared_ptr<const EvalProgram> program = EvalProgram::build(spin.get(), data, error);
    // The build accepts the body; the failure appears when the program runs. The same holds for
    // the body without a return below.
    ASSERT_TRUE(program) << error;
    EvalValue out;
    EXPECT_FALSE(program->evaluate({}, out, error));
    EXPECT_NE(error.find("ran past"), std::string::npos) << error;
    EXPECT_NE(error.find("::test::spin()"), std::string::npos) << error;

    error.clear();
    // With no parameters, slot 0 is the first variable. The body assigns it and then runs out of
    // statements.
    const ExpressionHandle silent = function("mdl::test::silent()", types::intType(), {}, {assign(0, i(1))}, 1);
    program = EvalProgram::build(silent.get(), data, error);
    ASSERT_TRUE(program) << error;
    EXPECT_FALSE(program->evaluate({}, out, error));
    EXPECT_NE(error.find("without returning"), std::string::npos) << error;
}

// A statement body the row program cannot compile (a break outside any loop) is left to the
// interpreter sample by sample, with an INFO line naming it; the map's other calls are
// compiled, and its bake fails as the interpreter's does.
TEST_F(StatementBodies, ABodyTheBakeCannotCompileIsInterpretedNamingIt)
{
    const TypeHandle fl = types::floatType();
    BodyStatement stray;
    stray.kind = BodyStatement::Break;
    // The argument is the sample's u, so the call varies across the map and cannot be computed
    // once ahead of the rows. The break comes first, which means the return after it is not
    // reached.
    const ExpressionHandle body = function("mdl::test::stray(float)", fl, {{"x", sampleU()}},
                                           {stray, returns(expressions::makeParameter(fl, 0))}, 0);
    const mi::base::Handle<const nl::IBaker> baker = loggingBaker(body);
    ASSERT_TRUE(baker);
    // The baker still counts as compiled: the interpreter takes over this one body and not the
    // whole map. AMapWhoseConstantValueFailsIsInterpretedSayingWhy covers the other case.
    EXPECT_TRUE(bakesCompiled(*baker));
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_NE(logger->lines[0].find("The bake interprets a statement body sample by sample, '::test::stray(float)': "
                                    "a break lies outside a loop or switch"),
              std::string::npos)
        << logger->lines[0];
    mi::base::Handle<nl::ICanvas> canvas(createCanvas("Float32", 4, 1, 1, false, 0.0f));
    EXPECT_NE(bakeTexture(*baker, canvas.get(), 1, 1), 0);
    // The stray break ends the body before its return, so the bake reports the same failure as a
    // body that lacks a return. The line is looked for at the back because the INFO line was
    // logged before it.
    EXPECT_NE(logger->lines.back().find("ends without returning a value"), std::string::npos) << logger->lines.back();
}

// A value the row program computes once that fails (a call of constants, a statement body of
// constants) leaves the whole map to the interpreter with one INFO line giving the failure, and
// the bake fails with it; the line was left out where the reason was empty.
TEST_F(StatementBodies, AMapWhoseConstantValueFailsIsInterpretedSayingWhy)
{
    const TypeHandle fl = types::floatType();
    const auto sem = [](int code) { return static_cast<nl::IFunction_definition::Semantics>(code); };
    // The index lies past the three components of the vector. The argument list holds constants
    // alone, so this is a value the row program would compute once for the whole map.
    const ExpressionHandle outside =
        call("mdl::operator[](<0>[],int)", fl, {{"a", f3(1, 2, 3)}, {"i", i(5)}}, sem(0x20A));
    const ExpressionHandle silent = function("mdl::test::silent()", fl, {}, {assign(0, f(1))}, 1);
    const struct
    {
        ExpressionHandle failing;
        const char* reason;
    } cases[] = {{outside, "index 5 out of range"}, {silent, "'::test::silent()' ends without returning a value"}};
    for (const auto& c : cases) {
        // The logger is shared by both rounds; without this the count of one line would fail in
        // the second.
        logger->lines.clear();
        // The failing value is added to the sample's u, so the map as a whole varies and does not
        // reduce to the failing constant.
        const ExpressionHandle sum =
            call("mdl::operator+(float,float)", fl, {{"x", sampleU()}, {"y", c.failing}}, sem(0x20E));
        const mi::base::Handle<const nl::IBaker> baker = loggingBaker(sum);
        // The failing part does not prevent the baker from being made. Its failure reaches the
        // caller through the result of the bake and the log.
        ASSERT_TRUE(baker);
        EXPECT_FALSE(bakesCompiled(*baker)) << c.reason;
        ASSERT_EQ(logger->lines.size(), 1u) << c.reason;
        EXPECT_NE(logger->lines[0].find("The bake is interpreted: its evaluation fails: "), std::string::npos)
            << logger->lines[0];
        EXPECT_NE(logger->lines[0].find(c.reason), std::string::npos) << logger->lines[0];
        mi::base::Handle<nl::ICanvas> canvas(createCanvas("Float32", 4, 1, 1, false, 0.0f));
        EXPECT_NE(bakeTexture(*baker, canvas.get(), 1, 1), 0) << c.reason;
        EXPECT_NE(logger->lines.back().find(c.reason), std::string::npos) << logger->lines.back();
    }
}

// Leaves the process 1 MiB of address space beyond what it maps now: less than any thread's
// stack.
void limitAddressSpaceToCurrentUse()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    // The first number in statm is the size of the process's address space in pages, which the
    // page size turns into bytes.
    statm >> pages;
    const rlim_t bytes = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + (1u << 20);
    // The hard limit is lowered with the soft one, and an unprivileged process cannot raise it
    // again. This is why the function is called in the child of a death test and not in the test
    // process itself.
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}

TEST_F(Evaluator, BakesAreTheSameForAnyThreadCount)
{
    // A colour from the texture (repeated three times across u) times the row's v.
    const TypeHandle fl = types::floatType(), f3t = vec(types::floatType(), 3), f2t = vec(types::floatType(), 2);
    const auto sem = [](int code) { return static_cast<nl::IFunction_definition::Semantics>(code); };
    const ExpressionHandle uv = call("mdl::state::texture_coordinate(int)", f3t, {{"index", i(0)}});
    const ExpressionHandle u = call("mdl::operator[](<0>[],int)", fl, {{"a", uv}, {"i", i(0)}}, sem(0x20A));
    const ExpressionHandle v = call("mdl::operator[](<0>[],int)", fl, {{"a", uv}, {"i", i(1)}}, sem(0x20A));
    // Tripling u runs the coordinate past 1, so the lookup crosses the repeat seam inside the
    // image.
    const ExpressionHandle u3 = call("mdl::operator*(float,float)", fl, {{"x", u}, {"y", f(3.0f)}}, sem(0x20B));
    const ExpressionHandle coord = call("mdl::float2(float,float)", f2t, {{"x", u3}, {"y", v}}, sem(0x002));
    const ExpressionHandle texel = call(
        "mdl::tex::lookup_color(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2,float)", types::colorType(),
        {{"tex", texture()}, {"coord", coord}, {"wrap_u", wrap(1)}, {"wrap_v", wrap(1)}, {"crop_u", f2(0, 1)},
         {"crop_v", f2(0, 1)}, {"frame", f(0)}});
    // Multiplying by v makes the rows differ, so rows written in the wrong place or computed with
    // another row's v change the bytes.
    const ExpressionHandle shaded = call("mdl::operator*(color,float)", types::colorType(), {{"x", texel}, {"y", v}}, sem(0x20B));
    std::string error;
    std::shared_ptr<const EvalProgram> program = EvalProgram::build(shaded.get(), data, error);
    ASSERT_TRUE(program) << error;
    // A uniform map would have the same value in each texel, and dividing its rows among threads
    // could not show a difference.
    EXPECT_FALSE(program->isUniform());
    mi::base::Handle<const nl::IBaker> baker = makeBaker(program, nullptr, error);
    ASSERT_TRUE(baker) << error;
    EXPECT_STREQ(baker->get_pixel_type(), "Rgb_fp");
    // Gives four images of the same map: entries 0, 1 and 2 are baked with 1, 8 and 3 threads,
    // entry 3 is put together from bands. The single thread's image is the reference for the
    // others.
    auto bakes = [](const nl::IBaker& b) {
        std::vector<std::vector<unsigned char>> out;
        for (unsigned threads : {1u, 8u, 3u}) {
            mi::base::Handle<nl::ICanvas> canvas(createCanvas("Rgb_fp", 61, 37, 1, false, 0.0f));
            EXPECT_EQ(bakeTexture(b, canvas.get(), 4, threads), 0);
            mi::base::Handle<const nl::ITile> tile(canvas->get_tile(0));
            const auto* bytes = static_cast<const unsigned char*>(tile->get_data());
            // Three floats of four bytes make 12 bytes a texel. The bytes are copied because the
            // canvas is released at the end of the round.
            out.emplace_back(bytes, bytes + 61 * 37 * 12);
        }
        // Bands of 5 rows (the last of 2), each baked into a canvas of its own: the same bytes.
        out.emplace_back();
        // The bands start at rows 0, 5, ..., 35, and the last one has 37 - 35 = 2 rows. Each call
        // passes the full height of 37, from which v follows; with the band's own height each band
        // would show the whole map squeezed into it.
        for (mi::Uint32 top = 0; top < 37; top += 5) {
            const mi::Uint32 rows = std::min(5u, 37 - top);
            mi::base::Handle<nl::ICanvas> band(createCanvas("Rgb_fp", 61, rows, 1, false, 0.0f));
            EXPECT_EQ(b.bake_texture_rows(band.get(), top, 37, 4), 0);
            mi::base::Handle<const nl::ITile> tile(band->get_tile(0));
            const auto* bytes = static_cast<const unsigned char*>(tile->get_data());
            out.back().insert(out.back().end(), bytes, bytes + 61 * rows * 12);
        }
        return out;
    };
    // Compiled, and the same bytes as the interpreter's bake.
    EXPECT_TRUE(bakesCompiled(*baker));
    const std::vector<std::vector<unsigned char>> results = bakes(*baker);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_EQ(results[0], results[3]);
    // A band reaching past the texture is refused.
    mi::base::Handle<nl::ICanvas> band(createCanvas("Rgb_fp", 61, 5, 1, false, 0.0f));
    // Rows 33 to 37 are asked for, but the last row of a texture 37 high is 36.
    EXPECT_EQ(baker->bake_texture_rows(band.get(), 33, 37, 4), -1);
    // The variable is read while the baker is made, so it is set around makeBaker alone. It is
    // removed before the bakes so that bakers made later in this process are compiled again.
    setenv("VORNIK_BAKE_INTERPRETER", "1", 1);
    const mi::base::Handle<const nl::IBaker> interpreted = makeBaker(program, nullptr, error);
    unsetenv("VORNIK_BAKE_INTERPRETER");
    ASSERT_TRUE(interpreted) << error;
    EXPECT_FALSE(bakesCompiled(*interpreted));
    // Only the image of one thread is compared with the compiled one; the comparisons above tie
    // the compiled images for other thread counts to the same bytes.
    EXPECT_EQ(bakes(*interpreted)[0], results[0]);
    // Five samples a texel: blocks of samples end inside texels.
    auto fiveSamples = [](const nl::IBaker& b) {
        // Three threads for both bakers, so this compares compiled and interpreted results while
        // rows are shared out as well.
        mi::base::Handle<nl::ICanvas> canvas(createCanvas("Rgb_fp", 61, 37, 1, false, 0.0f));
        EXPECT_EQ(bakeTexture(b, canvas.get(), 5, 3), 0);
        mi::base::Handle<const nl::ITile> tile(canvas->get_tile(0));
        const auto* bytes = static_cast<const unsigned char*>(tile->get_data());
        return std::vector<unsigned char>(bytes, bytes + 61 * 37 * 12);
    };
    EXPECT_EQ(fiveSamples(*baker), fiveSamples(*interpreted));
    // A noise whose rule keeps each thread's lattice cells from texel to texel, rows taken by
    // whichever thread is free: the same bytes too.
    const TypeHandle info = types::structType("::base::texture_coordinate_info",
                                              {{"position", f3t, {}}, {"tangent_u", f3t, {}}, {"tangent_v", f3t, {}}});
    const TypeHandle noiseResult =
        types::structType("::base::texture_return", {{"tint", types::colorType(), {}}, {"mono", fl, {}}});
    const ExpressionHandle uvw = call("mdl::base::coordinate_source(::base::texture_coordinate_system,int)", info, {});
    auto colour = [](float r, float g, float b) { return expressions::makeConstant(values::makeColor(r, g, b)); };
    auto flag = [](bool b) { return expressions::makeConstant(values::makeBool(b)); };
    const ExpressionHandle worley = call("mdl::base::worley_noise_texture(::base::texture_coordinate_info,color,color,"
                                         "float,int,int,bool,bool,float3,float,float,float,float,float)",
                                         noiseResult,
                                         {{"uvw", uvw},
                                          {"color1", colour(0.1f, 0.2f, 0.3f)},
                                          {"color2", colour(0.9f, 0.8f, 0.1f)},
                                          {"size", f(0.07f)},
                                          {"mode", i(2)},
                                          {"metric", i(0)},
                                          {"apply_marble", flag(false)},
                                          {"apply_dent", flag(false)},
                                          {"noise_distortion", f3(0, 0, 0)},
                                          {"noise_threshold_high", f(1)},
                                          {"noise_threshold_low", f(0)},
                                          {"noise_bands", f(1)},
                                          {"step_threshold", f(0.2f)},
                                          {"edge", f(1)}});
    // The noise returns a structure, while a baker needs a single value, so the map takes its tint
    // field.
    const ExpressionHandle tint =
        call("mdl::base::texture_return.tint(::base::texture_return)", types::colorType(), {{"s", worley}}, sem(0xA00));
    std::shared_ptr<const EvalProgram> noise = EvalProgram::build(tint.get(), data, error);
    ASSERT_TRUE(noise) << error;
    const mi::base::Handle<const nl::IBaker> noiseBaker = makeBaker(noise, nullptr, error);
    ASSERT_TRUE(noiseBaker) << error;
    EXPECT_TRUE(bakesCompiled(*noiseBaker));
    const std::vector<std::vector<unsigned char>> noiseResults = bakes(*noiseBaker);
    EXPECT_EQ(noiseResults[0], noiseResults[1]);
    EXPECT_EQ(noiseResults[0], noiseResults[2]);
    EXPECT_EQ(noiseResults[0], noiseResults[3]);
    // Images of zeros would be equal too, and the comparisons above would then pass without a
    // noise having been computed.
    EXPECT_NE(noiseResults[0], std::vector<unsigned char>(noiseResults[0].size(), 0));
    // Where no thread can be started (the address space has no room for a thread's stack),
    // the bake runs on the calling thread alone and gives the same image; it ended the
    // program by an uncaught std::system_error.
    EXPECT_EXIT(
        {
            mi::base::Handle<nl::ICanvas> canvas(createCanvas("Rgb_fp", 61, 37, 1, false, 0.0f));
            limitAddressSpaceToCurrentUse();
            const bool baked = bakeTexture(*baker, canvas.get(), 4, 8) == 0;
            mi::base::Handle<const nl::ITile> tile(canvas->get_tile(0));
            const auto* bytes = static_cast<const unsigned char*>(tile->get_data());
            std::_Exit(baked && std::equal(results[0].begin(), results[0].end(), bytes) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Row 0 is the top: v near 1 there, so the top row is brighter than the bottom one.
    float top[3], bottom[3];
    // Red and green of the texture add up to 1 at each point, so their sum in the image is v
    // itself, whatever u is. It is about 0.99 in the top row and about 0.01 in the bottom one.
    std::memcpy(top, results[0].data(), sizeof top);
    // Skips 36 rows of 61 texels to reach the first texel of the last row.
    std::memcpy(bottom, results[0].data() + 36 * 61 * 12, sizeof bottom);
    EXPECT_GT(top[0] + top[1], bottom[0] + bottom[1]);
}

// A choice whose condition varies from texel to texel is compiled: each texel takes its side,
// and nothing says the map is interpreted.
TEST_F(Evaluator, AChoiceWhoseConditionVariesIsCompiled)
{
    const TypeHandle fl = types::floatType();
    const auto sem = [](int code) { return static_cast<nl::IFunction_definition::Semantics>(code); };
    const ExpressionHandle u = sampleU();
    // With one sample in the middle of each of four texels, u is 0.125, 0.375, 0.625 and 0.875.
    // The first two lie below 0.5 and take the constant 0.25; the others take u.
    const ExpressionHandle left =
        call("mdl::operator<(float,float)", types::boolType(), {{"x", u}, {"y", f(0.5f)}}, sem(0x213));
    const ExpressionHandle choice = call("mdl::operator?(bool,<0>,<0>)", fl,
                                         {{"cond", left}, {"true_exp", f(0.25f)}, {"false_exp", u}}, sem(0x22B));
    const mi::base::Handle<const nl::IBaker> baker = loggingBaker(choice);
    ASSERT_TRUE(baker);
    EXPECT_TRUE(bakesCompiled(*baker));
    // The log is empty both of a line about the whole map and of one about a single part, so no
    // piece of the choice was left to the interpreter.
    EXPECT_EQ(logger->lines.size(), 0u);
    mi::base::Handle<nl::ICanvas> canvas(createCanvas("Float32", 4, 1, 1, false, 0.0f));
    ASSERT_EQ(bakeTexture(*baker, canvas.get(), 1, 2), 0);
    const mi::base::Handle<const nl::ITile> tile(canvas->get_tile(0));
    const auto* texels = static_cast<const float*>(tile->get_data());
    EXPECT_EQ(std::vector<float>(texels, texels + 4), (std::vector<float>{0.25f, 0.25f, 0.625f, 0.875f}));
}

// A choice on a side of another, each side computed: every sample takes the value of its own
// sides, which the inner choice writes where the outer one's value lies.
TEST_F(Evaluator, AChoiceInsideAChoiceGivesEachSampleItsSide)
{
    const TypeHandle fl = types::floatType();
    const auto sem = [](int code) { return static_cast<nl::IFunction_definition::Semantics>(code); };
    const auto below = [&](float edge) {
        return call("mdl::operator<(float,float)", types::boolType(), {{"x", sampleU()}, {"y", f(edge)}}, sem(0x213));
    };
    const auto choose = [&](const ExpressionHandle& cond, const ExpressionHandle& yes, const ExpressionHandle& no) {
        return call("mdl::operator?(bool,<0>,<0>)", fl, {{"cond", cond}, {"true_exp", yes}, {"false_exp", no}},
                    sem(0x22B));
    };
    const auto times = [&](float k) {
        return call("mdl::operator*(float,float)", fl, {{"x", sampleU()}, {"y", f(k)}}, sem(0x20B));
    };
    const ExpressionHandle plusOne =
        call("mdl::operator+(float,float)", fl, {{"x", sampleU()}, {"y", f(1.0f)}}, sem(0x20E));
    // The samples lie at 0.125, 0.375, 0.625 and 0.875. The first takes 2u = 0.25, the second u +
    // 1 = 1.375, and the last two 3u = 1.875 and 2.625. Each of the three sides is taken by at
    // least one texel, so a side written over another's samples shows.
    const ExpressionHandle nested = choose(below(0.5f), choose(below(0.25f), times(2.0f), plusOne), times(3.0f));
    const mi::base::Handle<const nl::IBaker> baker = loggingBaker(nested);
    ASSERT_TRUE(baker);
    EXPECT_TRUE(bakesCompiled(*baker));
    mi::base::Handle<nl::ICanvas> canvas(createCanvas("Float32", 4, 1, 1, false, 0.0f));
    ASSERT_EQ(bakeTexture(*baker, canvas.get(), 1, 2), 0);
    const mi::base::Handle<const nl::ITile> tile(canvas->get_tile(0));
    const auto* texels = static_cast<const float*>(tile->get_data());
    EXPECT_EQ(std::vector<float>(texels, texels + 4), (std::vector<float>{0.25f, 1.375f, 1.875f, 2.625f}));
}

// A canvas of one tile that notes the most threads the process ran while rows were written into
// it (counted as each row starts). Its tile shows no data, so that a bake writes every texel
// through set_pixel.
class ThreadCountingCanvas final : public mi::base::Interface_implement<nl::ICanvas>
{
public:
    // Takes over the caller's reference to the canvas: the tile is fetched and held first, then
    // the canvas is released. The caller must not use the canvas pointer afterwards, and has to
    // fetch the tile beforehand if it wants to read the texels.
    explicit ThreadCountingCanvas(nl::ICanvas* canvas)
        : m_tile(new Tile(mi::base::Handle<nl::ITile>(canvas->get_tile(0))))
    {
        canvas->release();
    }
    int most() const
    {
        // The same mutex guards the writes in set_pixel, which may come from several threads of a
        // bake.
        const std::lock_guard lock(m_tile->mutex);
        return m_tile->most;
    }

    mi::Uint32 get_resolution_x() const override { return m_tile->get_resolution_x(); }
    mi::Uint32 get_resolution_y() const override { return m_tile->get_resolution_y(); }
    const char* get_type() const override { return m_tile->get_type(); }
    mi::Uint32 get_layers_size() const override { return 1; }
    mi::Float32 get_gamma() const override { return 1.0f; }
    void set_gamma(mi::Float32) override {}
    const nl::ITile* get_tile(mi::Uint32 layer) const override { return layer == 0 ? lend() : nullptr; }
    nl::ITile* get_tile(mi::Uint32 layer) override { return layer == 0 ? lend() : nullptr; }

private:
    struct Tile final : mi::base::Interface_implement<nl::ITile>
    {
        explicit Tile(mi::base::Handle<nl::ITile> tile)
            : tile(std::move(tile))
        {
        }
        mi::Uint32 get_resolution_x() const override { return tile->get_resolution_x(); }
        mi::Uint32 get_resolution_y() const override { return tile->get_resolution_y(); }
        const char* get_type() const override { return tile->get_type(); }
        void get_pixel(mi::Uint32 x, mi::Uint32 y, mi::Float32* floats) const override
        {
            tile->get_pixel(x, y, floats);
        }
        void set_pixel(mi::Uint32 x, mi::Uint32 y, const mi::Float32* floats) override
        {
            // Counting once a row is enough to see the pool and spares a count for each texel.
            if (x == 0) {
                const int now = VornikTest::processThreadCount();
                // The lock covers the maximum alone. The count is taken before it and the texel is
                // written after it, so the threads of the bake do not wait for one another while
                // they write.
                const std::lock_guard lock(mutex);
                most = std::max(most, now);
            }
            tile->set_pixel(x, y, floats);
        }
        // A null pointer tells the bake that there is no memory to write into directly. The texels
        // stay readable through the wrapped tile, as AFloatTileTakesTheBytesSetPixelWrites does.
        const void* get_data() const override { return nullptr; }
        void* get_data() override { return nullptr; }

        mi::base::Handle<nl::ITile> tile;
        std::mutex mutex;
        int most = 0;
    };
    // A reference for the caller.
    Tile* lend() const
    {
        // get_tile hands out a reference that the caller releases, usually through a handle.
        // Without this retain, the caller's release would take away the canvas's own reference.
        m_tile->retain();
        return m_tile.get();
    }

    mi::base::Handle<Tile> m_tile;
};

// A float tile takes its rows straight into its data: the bytes set_pixel writes, for every float
// pixel type (one to four floats a texel).
// A texel of one sample takes the mean the interpreter takes, 0 + the sample: a negative zero
// bakes as +0, and the two bakes give the same bytes.
TEST_F(Evaluator, ATexelOfOneSampleIsTheMeanOfItsSample)
{
    const auto sem = [](int code) { return static_cast<nl::IFunction_definition::Semantics>(code); };
    // u is positive, so u * -0 is -0, and -0 + -0 stays -0. Each sample is thus a negative zero,
    // and a bake that stored it unchanged would leave the sign bit set.
    const ExpressionHandle zero =
        call("mdl::operator*(float,float)", types::floatType(), {{"x", sampleU()}, {"y", f(-0.0f)}}, sem(0x20B));
    const ExpressionHandle map =
        call("mdl::operator+(float,float)", types::floatType(), {{"x", zero}, {"y", zero}}, sem(0x20E));
    // The baker is made inside the lambda, so the second call makes a new one under the
    // environment variable set before it.
    auto bake = [&] {
        const mi::base::Handle<const nl::IBaker> baker = loggingBaker(map);
        mi::base::Handle<nl::ICanvas> canvas(createCanvas("Float32", 70, 2, 1, false, 0.0f));
        EXPECT_EQ(bakeTexture(*baker, canvas.get(), 1, 2), 0);
        const mi::base::Handle<const nl::ITile> tile(canvas->get_tile(0));
        // Read as integers because floats compare -0 and +0 as equal, which would hide the
        // difference this test looks for.
        const auto* texels = static_cast<const std::uint32_t*>(tile->get_data());
        return std::pair(bakesCompiled(*baker), std::vector<std::uint32_t>(texels, texels + 140));
    };
    const auto [compiled, bits] = bake();
    EXPECT_TRUE(compiled);
    EXPECT_EQ(bits, std::vector<std::uint32_t>(140, 0u));
    setenv("VORNIK_BAKE_INTERPRETER", "1", 1);
    const auto [interpreted, interpretedBits] = bake();
    unsetenv("VORNIK_BAKE_INTERPRETER");
    EXPECT_FALSE(interpreted);
    EXPECT_EQ(interpretedBits, bits);
}

// Bakes the same rows twice for each pixel type, once into a canvas that shows its data and once
// into one that hides it and so receives its texels through set_pixel, then compares the bytes.
TEST_F(Evaluator, AFloatTileTakesTheBytesSetPixelWrites)
{
    const TypeHandle f3t = vec(types::floatType(), 3);
    const ExpressionHandle uv = call("mdl::state::texture_coordinate(int)", f3t, {{"index", i(0)}});
    std::string error;
    const std::shared_ptr<const EvalProgram> program = EvalProgram::build(uv.get(), data, error);
    ASSERT_TRUE(program) << error;
    const mi::base::Handle<const nl::IBaker> baker = makeBaker(program, nullptr, error);
    ASSERT_TRUE(baker) << error;
    const struct
    {
        const char* type;
        std::size_t floats;
    } cases[] = {{"Float32", 1}, {"Float32<2>", 2}, {"Float32<3>", 3}, {"Rgb_fp", 3}, {"Float32<4>", 4}, {"Color", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto bytes = [&](nl::ICanvas* canvas, const nl::ITile& tile) {
            // Rows 2 to 8 of a texture 9 rows high, on a canvas of 7 rows. The start is not 0, so
            // confusing a row of the canvas with a row of the texture would change v in both
            // images or shift the rows of one.
            EXPECT_EQ(baker->bake_texture_rows(canvas, 2, 9, 1), 0);
            const auto* at = static_cast<const unsigned char*>(tile.get_data());
            return std::vector<unsigned char>(at, at + 13 * 7 * 4 * c.floats);
        };
        const mi::base::Handle<nl::ICanvas> direct(createCanvas(c.type, 13, 7, 1, false, 0.0f));
        nl::ICanvas* made = createCanvas(c.type, 13, 7, 1, false, 0.0f);
        // Taken before the counting canvas takes over `made`. This handle keeps the tile alive and
        // gives access to the bytes, which the hiding canvas does not show.
        const mi::base::Handle<nl::ITile> texels(made->get_tile(0));
        const mi::base::Handle<ThreadCountingCanvas> hidden(new ThreadCountingCanvas(made));
        const std::vector<unsigned char> written =
            bytes(direct.get(), *mi::base::Handle<nl::ITile>(direct->get_tile(0)));
        EXPECT_EQ(written, bytes(hidden.get(), *texels));
        // A bake that wrote nothing in either way would also give equal bytes, so the image must
        // hold something other than zeros.
        EXPECT_NE(written, std::vector<unsigned char>(written.size()));
    }
}

// The bake's pool is sized by the CPUs the process may use: pinned to one CPU, a bake starts no
// thread beside the caller's. The count of usable CPUs is read once per process, so the child
// starts afresh.
TEST_F(Evaluator, ABakeStartsNoMoreThreadsThanTheUsableCpus)
{
    cpu_set_t one;
    // Fills `one` with a mask of one CPU for the child to apply. Where the process cannot be
    // narrowed, the test is skipped, since pinning would change nothing.
    if (!VornikTest::narrowedAffinity(1, one))
        GTEST_SKIP() << "needs two CPUs";
    // In this style the child runs the test again from its start up to the statement under test,
    // rather than continuing as a copy of this process, so a CPU count already read here is not
    // inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TypeHandle fl = types::floatType(), f3t = vec(types::floatType(), 3);
    const ExpressionHandle uv = call("mdl::state::texture_coordinate(int)", f3t, {{"index", i(0)}});
    const ExpressionHandle u = call("mdl::operator[](<0>[],int)", fl, {{"a", uv}, {"i", i(0)}},
                                    static_cast<nl::IFunction_definition::Semantics>(0x20A));
    std::string error;
    const std::shared_ptr<const EvalProgram> program = EvalProgram::build(u.get(), data, error);
    ASSERT_TRUE(program) << error;
    // The child also makes this baker before it pins itself to one CPU. Reading the count of
    // usable CPUs at this point would fix it at the wider value, so the pool must take its size
    // later, during the bake.
    const mi::base::Handle<const nl::IBaker> baker = makeBaker(program, nullptr, error);
    ASSERT_TRUE(baker) << error;
    EXPECT_EXIT(
        {
            sched_setaffinity(0, sizeof(one), &one);
            const mi::base::Handle<ThreadCountingCanvas> canvas(
                new ThreadCountingCanvas(createCanvas("Float32", 16, 1024, 1, false, 0.0f)));
            const int before = VornikTest::processThreadCount();
            const bool baked = baker->bake_texture(canvas.get(), 1) == 0;
            _exit(baked && before > 0 && canvas->most() == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
