// ::base functions that have both an MDL body and an evaluation rule in the runtime: the body,
// evaluated by the runtime's interpreter, and the rule give the values the public ::base
// documentation describes.
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/RuntimeBridge.h"
#include "platform/mdl_runtime/src/compilation/CompiledMaterialElement.h"
#include "platform/mdl_runtime/src/evaluation/Interpreter.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace mdlrt::lang {
namespace {

class BaseBodies : public ::testing::Test {
protected:
    void SetUp() override
    {
        Diagnostics diags;
        const SemanticModule* base = loader.load("::base", diags);
        ASSERT_NE(base, nullptr) << test::messages(diags);
        RuntimeBridge bridge;
        data.resources = resources;
        for (const SemanticModule* m : {loader.builtins(), base, loader.load("::math", diags), loader.load("::state", diags),
                                        loader.load("::tex", diags)}) {
            ASSERT_NE(m, nullptr) << test::messages(diags);
            for (const auto& d : bridge.module(*m).functions)
                resources->definitions[d->dbName] = d;
        }
    }

    // The call of the ::base function on constant arguments, evaluated by its rule or, as a
    // function of another module (which has no rule), by its body.
    std::vector<double> evaluate(const std::string& dbName, const std::vector<std::pair<std::string, ExpressionHandle>>& args,
                                 bool body)
    {
        const std::vector<std::vector<double>> values = evaluateAt(dbName, args, body, {SampleState{}});
        return values.empty() ? std::vector<double>{} : values[0];
    }

    // The same call at each of the frame's texture coordinates `states`: one value each, or none
    // where the program fails.
    std::vector<std::vector<double>> evaluateAt(const std::string& dbName,
                                                const std::vector<std::pair<std::string, ExpressionHandle>>& args,
                                                bool body, const std::vector<SampleState>& states)
    {
        const auto found = resources->definitions.find(dbName);
        EXPECT_NE(found, resources->definitions.end()) << dbName;
        if (found == resources->definitions.end())
            return {};
        std::shared_ptr<const DefinitionData> definition = found->second;
        std::string name = dbName;
        if (body) {
            auto copy = std::make_shared<DefinitionData>(*definition);
            EXPECT_TRUE(copy->body) << dbName;
            copy->moduleDbName = "mdl::base_as_written";
            copy->dbName = name = "mdl::base_as_written" + dbName.substr(std::string("mdl::base").size());
            resources->definitions[name] = copy;
            definition = copy;
        }
        // The given arguments, the defaults (which name no other parameter here) for the rest.
        ExpressionListHandle list = expressions::makeList();
        for (const ParameterDecl& parameter : definition->parameters) {
            const auto given = std::find_if(args.begin(), args.end(), [&](const auto& a) { return a.first == parameter.name; });
            const nl::IExpression* value = given != args.end() ? given->second.get() : parameter.defaultValue.get();
            EXPECT_TRUE(value) << parameter.name;
            if (value)
                list->add_expression(parameter.name.c_str(), value);
        }
        const ExpressionHandle call = expressions::makeDirectCall(definition->returnType, name, list);
        std::string error;
        const auto program = EvalProgram::build(call.get(), data, error);
        EXPECT_TRUE(program) << error;
        std::vector<std::vector<double>> values;
        for (const SampleState& state : states) {
            EvalValue out;
            if (!program || !program->evaluate(state, out, error)) {
                ADD_FAILURE() << error;
                return {};
            }
            flatten(out, values.emplace_back());
        }
        return values;
    }

    // Struct results field by field.
    static void flatten(const EvalValue& v, std::vector<double>& flat)
    {
        if (v.kind == EvalValue::Struct || v.kind == EvalValue::Array) {
            for (const EvalValue& part : v.parts)
                flatten(part, flat);
            return;
        }
        flat.insert(flat.end(), v.n.begin(), v.n.begin() + v.count());
    }

    // The one definition whose name starts with `prefix` (a ::base function has one overload).
    std::string definitionNamed(const std::string& prefix) const
    {
        for (const auto& [name, definition] : resources->definitions)
            if (name.rfind(prefix, 0) == 0)
                return name;
        ADD_FAILURE() << "no definition " << prefix;
        return prefix;
    }

    const nl::IType* parameterType(const std::string& dbName, const std::string& parameter) const
    {
        for (const ParameterDecl& p : resources->definitions.at(dbName)->parameters)
            if (p.name == parameter)
                return p.type.get();
        ADD_FAILURE() << dbName << " has no parameter " << parameter;
        return nullptr;
    }

    // A texture_coordinate_info at `position` with tangents along x and y (turned for bumps).
    ExpressionHandle uvwAt(const std::string& dbName, float x, float y, float z) const
    {
        auto v3 = [](float a, float b, float c) {
            const TypeHandle type = types::vectorType(types::floatType().get(), 3);
            return values::makeCompound(type.get(), {values::makeFloat(a), values::makeFloat(b), values::makeFloat(c)});
        };
        return expressions::makeConstant(
            values::makeCompound(parameterType(dbName, "uvw"), {v3(x, y, z), v3(0.8f, 0.6f, 0), v3(-0.6f, 0.8f, 0)}));
    }

    // An enum argument by its value's index, or an array of three of them.
    ExpressionHandle enumArg(const std::string& dbName, const std::string& parameter,
                             std::vector<mi::Size> indices) const
    {
        const nl::IType* type = types::skipAliases(parameterType(dbName, parameter)).get();
        if (type->get_kind() != nl::IType::TK_ARRAY)
            return expressions::makeConstant(values::makeEnum(type, indices[0]));
        const TypeHandle element(static_cast<const nl::IType_array*>(type)->get_element_type());
        std::vector<ValueHandle> elements;
        for (const mi::Size index : indices)
            elements.push_back(values::makeEnum(element.get(), index));
        return expressions::makeConstant(values::makeCompound(type, elements));
    }

    static ExpressionHandle f3(float x, float y, float z)
    {
        const TypeHandle type = types::vectorType(types::floatType().get(), 3);
        return expressions::makeConstant(values::makeCompound(type.get(), {values::makeFloat(x), values::makeFloat(y), values::makeFloat(z)}));
    }

    static ExpressionHandle f(float v) { return expressions::makeConstant(values::makeFloat(v)); }
    static ExpressionHandle i(int v) { return expressions::makeConstant(values::makeInt(v)); }
    static ExpressionHandle b(bool v) { return expressions::makeConstant(values::makeBool(v)); }
    static ExpressionHandle c(float r, float g, float bl)
    {
        return expressions::makeConstant(values::makeColor(r, g, bl));
    }

    ModuleLoader loader;
    std::shared_ptr<CompiledResources> resources = std::make_shared<CompiledResources>();
    CompiledData data;
};

// The coordinate is scaled, then translated, then turned by -rotation about the centre of the
// unit cube (0.5, 0.5, 0.5), so that the texture turns by +rotation on the surface: the matrix
// maps p to c + R(-angle) (S p + t - c). A turn about x or y moves the uv plane's texels along
// v or u by the pivot's z, as a consumer's lookups show. The rule and the body give the same matrix.
TEST_F(BaseBodies, RotationTranslationScaleTurnsAboutTheCubesCentre)
{
    using Matrix3 = std::array<std::array<double, 3>, 3>; // [row][column]
    const struct
    {
        int axis;
        float angle;
    } cases[] = {{2, 0.5f}, {0, 0.9f}, {1, -0.6f}};
    const double scale[3] = {2, 2, 1}, translation[3] = {0.1, 0.2, 0.0};
    for (const auto& test : cases) {
        // The turn by -angle about the axis.
        const double c = std::cos(test.angle), s = -std::sin(test.angle);
        const int a = (test.axis + 1) % 3, b = (test.axis + 2) % 3;
        Matrix3 r{};
        r[std::size_t(test.axis)][std::size_t(test.axis)] = 1;
        r[std::size_t(a)][std::size_t(a)] = c;
        r[std::size_t(a)][std::size_t(b)] = -s;
        r[std::size_t(b)][std::size_t(a)] = s;
        r[std::size_t(b)][std::size_t(b)] = c;
        // Column-major: p' = column 0 * x + column 1 * y + column 2 * z + column 3.
        std::vector<double> expected(16, 0.0);
        for (std::size_t row = 0; row < 3; ++row) {
            double moved = 0.5;
            for (std::size_t k = 0; k < 3; ++k) {
                expected[k * 4 + row] = r[row][k] * scale[k];
                moved += r[row][k] * (translation[k] - 0.5);
            }
            expected[12 + row] = moved;
        }
        expected[15] = 1;
        ExpressionHandle rotation =
            f3(test.axis == 0 ? test.angle : 0, test.axis == 1 ? test.angle : 0, test.axis == 2 ? test.angle : 0);
        for (const bool body : {false, true}) {
            const std::vector<double> m =
                evaluate("mdl::base::rotation_translation_scale(float3,float3,float3)",
                         {{"rotation", rotation}, {"translation", f3(0.1f, 0.2f, 0)}, {"scaling", f3(2, 2, 1)}}, body);
            ASSERT_EQ(m.size(), 16u);
            for (std::size_t i = 0; i < 16; ++i)
                EXPECT_NEAR(m[i], expected[i], 1e-6)
                    << (body ? "body" : "rule") << " about axis " << test.axis << " [" << i << "]";
        }
    }
}

// The factor scales the height step from one texel to the next: heights 0, 0.25, 0.5, 1 along
// u read 0.375 at u = 0.5 and 0.75 a texel on, so the normal is (-0.375 factor, 0, 1)
// normalised (not 4 times steeper for a texture 4 texels wide).
TEST_F(BaseBodies, FileBumpTextureScalesTheStepBetweenTexels)
{
    auto pixels = std::make_shared<TexturePixels>();
    pixels->width = 4;
    pixels->height = 1;
    for (const float h : {0.0f, 0.25f, 0.5f, 1.0f})
        pixels->rgba.insert(pixels->rgba.end(), {h, h, h, 1.0f});
    resources->textures["heights"] = pixels;
    const ExpressionHandle texture =
        expressions::makeConstant(values::makeResource(types::textureType(nl::IType_texture::TS_2D).get(), "heights"));
    for (const float factor : {1.0f, 2.0f})
        for (const bool body : {false, true}) {
            const std::vector<double> n = evaluate(
                "mdl::base::file_bump_texture(texture_2d,float,::base::mono_mode,::base::texture_coordinate_info,float2,"
                "float2,::tex::wrap_mode,::tex::wrap_mode,float3,bool,bool,float,int2,::tex::wrap_mode,float)",
                {{"texture", texture}, {"factor", f(factor)}}, body);
            ASSERT_EQ(n.size(), 3u);
            const double x = -0.375 * factor, length = std::sqrt(x * x + 1.0);
            EXPECT_NEAR(n[0], x / length, 1e-5) << (body ? "body " : "rule ") << factor;
            EXPECT_NEAR(n[1], 0.0, 1e-6) << (body ? "body " : "rule ") << factor;
            EXPECT_NEAR(n[2], 1.0 / length, 1e-5) << (body ? "body " : "rule ") << factor;
        }
}

// A procedural bump tilts the normal as a consumer's ::base does: a noise by 0.1 x factor per unit
// of its slope in its own space (position / size), whatever the size, worley's by half that; the checker over a step of
// 0.025, so that texels near an edge tilt; the gradient up its slope. The heights are the texture
// forms' mono values at the point and one step along each tangent. Rule and body alike.
TEST_F(BaseBodies, ProceduralBumpsTiltAsAConsumersBaseDoes)
{
    using Args = std::vector<std::pair<std::string, ExpressionHandle>>;
    struct Case
    {
        std::string bump, texture;
        Args shared;       // given to both forms
        Args bumpOnly;     // the factor or scale
        float step;        // along the tangents, in uv
        float tiltPerStep; // the tilt per unit of height difference over one step
        float x, y;
    };
    const std::vector<Case> cases = {
        {definitionNamed("mdl::base::perlin_noise_bump_texture("),
         definitionNamed("mdl::base::perlin_noise_texture("),
         {{"size", f(0.1f)}, {"noise_levels", i(2)}, {"ridged_noise", b(true)}},
         {{"factor", f(1.5f)}},
         0.0001f,
         0.15f / 0.001f,
         0.31f,
         0.47f},
        {definitionNamed("mdl::base::perlin_noise_bump_texture("),
         definitionNamed("mdl::base::perlin_noise_texture("),
         {{"size", f(2.0f)}},
         {{"factor", f(1.5f)}},
         0.002f,
         0.15f / 0.001f,
         0.31f,
         0.47f},
        {definitionNamed("mdl::base::worley_noise_bump_texture("),
         definitionNamed("mdl::base::worley_noise_texture("),
         {{"size", f(0.15f)}},
         {{"factor", f(1.0f)}},
         0.00015f,
         0.05f / 0.001f,
         0.62f,
         0.13f},
        {definitionNamed("mdl::base::flow_noise_bump_texture("),
         definitionNamed("mdl::base::flow_noise_texture("),
         {{"size", f(0.15f)}, {"levels", i(2)}, {"phase", f(0.3f)}},
         {{"factor", f(2.0f)}},
         0.00015f,
         0.2f / 0.001f,
         0.27f,
         0.81f},
        {definitionNamed("mdl::base::checker_bump_texture("),
         definitionNamed("mdl::base::checker_texture("),
         {},
         {{"factor", f(0.7f)}},
         0.025f,
         0.7f / 0.025f,
         0.49f,
         0.2f},
        {definitionNamed("mdl::base::gradient3_bump_texture("),
         definitionNamed("mdl::base::gradient3_texture("),
         {},
         {{"scale", f(3.0f)}},
         0.001f,
         -3.0f / 0.001f,
         0.3f,
         0.6f},
    };
    const float tu[] = {0.8f, 0.6f, 0.0f}, tv[] = {-0.6f, 0.8f, 0.0f};
    for (const Case& test : cases) {
        // The gradient steps along u and v of the texture space, the others along the tangents.
        const bool alongAxes = test.bump.find("gradient3") != std::string::npos;
        auto height = [&](float du, float dv) {
            Args args = test.shared;
            args.emplace_back("uvw", uvwAt(test.texture, test.x + du, test.y + dv, 0.0f));
            const std::vector<double> value = evaluate(test.texture, args, false);
            return value.size() > 3 ? value[3] : 0.0;
        };
        const double h0 = height(0, 0);
        const double hu = alongAxes ? height(test.step, 0) : height(test.step * tu[0], test.step * tu[1]);
        const double hv = alongAxes ? height(0, test.step) : height(test.step * tv[0], test.step * tv[1]);
        ASSERT_NE(hu == h0 && hv == h0, true) << test.bump << ": no slope at the point";
        double n[3];
        for (int k = 0; k < 3; ++k)
            n[k] = (k == 2 ? 1.0 : 0.0) - test.tiltPerStep * ((hu - h0) * tu[k] + (hv - h0) * tv[k]);
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        Args args = test.shared;
        args.insert(args.end(), test.bumpOnly.begin(), test.bumpOnly.end());
        args.emplace_back("uvw", uvwAt(test.bump, test.x, test.y, 0.0f));
        args.emplace_back("normal", f3(0, 0, 1));
        for (const bool body : {false, true}) {
            const std::vector<double> bumped = evaluate(test.bump, args, body);
            ASSERT_EQ(bumped.size(), 3u) << test.bump;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(bumped[std::size_t(k)], n[k] / length, 2e-3)
                    << test.bump << (body ? " body " : " rule ") << k;
        }
    }
}

// Worley's output functions as a consumer's ::base numbers them, held by their relations to F1
// (mode 0) and F2 (mode 6, F1 F2, over F1) at points where both lie inside [0, 1]: 1 F1^2, 3 a
// hard step of F2 - F1 at step_threshold, 4 F2 - F1, 5 (F2 - F1) / (F2 + F1), 7 F1 + F2
// (clamped), 9 F2^2;
// 10 and 11 the Manhattan and Chebyshev distances between the two nearest points (the first at
// least the second); 2 a cell value, and 8 that value darkened toward the cell's border, by
// smoothstep(0, edge, F2 - F1), not at all at edge 0.
TEST_F(BaseBodies, WorleyModesAreAConsumersOutputFunctions)
{
    const std::string worley = definitionNamed("mdl::base::worley_noise_texture(");
    for (const auto& point : {std::array<float, 2>{0.3f, 0.4f}, std::array<float, 2>{2.7f, -1.2f}}) {
        auto mode = [&](int m, float threshold = 0.2f, float edge = 1.0f) {
            const std::vector<double> v = evaluate(worley,
                                                   {{"mode", i(m)},
                                                    {"step_threshold", f(threshold)},
                                                    {"edge", f(edge)},
                                                    {"uvw", uvwAt(worley, point[0], point[1], 0)}},
                                                   false);
            return v.size() > 3 ? v[3] : -1.0;
        };
        const double f1 = mode(0);
        ASSERT_GT(f1, 0.0);
        const double f2 = mode(6) / f1;
        ASSERT_LT(f2, 1.0);
        ASSERT_GT(f2, f1);
        const double tolerance = 1e-5;
        EXPECT_NEAR(mode(1), f1 * f1, tolerance);
        EXPECT_NEAR(mode(3, float(f2 - f1) - 0.01f), 1.0, tolerance);
        EXPECT_NEAR(mode(3, float(f2 - f1) + 0.01f), 0.0, tolerance);
        EXPECT_NEAR(mode(4), f2 - f1, tolerance);
        EXPECT_NEAR(mode(5), (f2 - f1) / (f2 + f1), tolerance);
        EXPECT_NEAR(mode(7), std::min(f1 + f2, 1.0), tolerance);
        EXPECT_NEAR(mode(9), f2 * f2, tolerance);
        EXPECT_GE(mode(10), mode(11));
        EXPECT_GT(mode(11), 0.0);
        const double cell = mode(2);
        EXPECT_GT(cell, 0.0);
        const double edge = 2.0 * (f2 - f1), ramp = 0.5 * 0.5 * (3.0 - 2.0 * 0.5);
        EXPECT_NEAR(mode(8, 0.2f, float(edge)), cell * ramp, tolerance);
        EXPECT_NEAR(mode(8, 0.2f, 0.0f), cell, tolerance);
        EXPECT_NEAR(mode(8, 0.2f, float(f2 - f1) * 0.5f), cell, tolerance);
    }
}

// The cell-valued worley modes at the options of the reference's bakes, averaged over 32 x 32
// blocks of the unit square (4 x 4 points each), have the mean and spread of the SDK's baked
// maps there (its thumbnails): mode 2 of the Chebyshev metric at size 0.2 (0.540 and 0.273) and
// mode 8 of the Manhattan metric at size 0.3 and edge 0.5 (0.207 and 0.193).
TEST_F(BaseBodies, WorleyCellValuesSpreadAsTheReferencesDo)
{
    const std::string worley = definitionNamed("mdl::base::worley_noise_texture(");
    struct Case
    {
        int mode, metric;
        float size, edge;
        double mean, spread;
    };
    for (const Case& c : {Case{2, 2, 0.2f, 1.0f, 0.540, 0.273}, Case{8, 1, 0.3f, 0.5f, 0.207, 0.193}}) {
        double sum = 0, square = 0;
        const int blocks = 32, points = 4, side = blocks * points;
        for (int by = 0; by < blocks; ++by)
            for (int bx = 0; bx < blocks; ++bx) {
                double block = 0;
                for (int y = by * points; y < (by + 1) * points; ++y)
                    for (int x = bx * points; x < (bx + 1) * points; ++x) {
                        const std::vector<double> v =
                            evaluate(worley,
                                     {{"mode", i(c.mode)},
                                      {"metric", i(c.metric)},
                                      {"size", f(c.size)},
                                      {"edge", f(c.edge)},
                                      {"uvw", uvwAt(worley, (x + 0.5f) / side, (y + 0.5f) / side, 0)}},
                                     false);
                        ASSERT_EQ(v.size(), 4u);
                        block += v[3] / (points * points);
                    }
                sum += block;
                square += block * block;
            }
        const double mean = sum / (blocks * blocks);
        const double spread = std::sqrt(square / (blocks * blocks) - mean * mean);
        EXPECT_NEAR(mean, c.mean, 0.05) << "mode " << c.mode;
        EXPECT_NEAR(spread, c.spread, 0.04) << "mode " << c.mode;
    }
}

// gradient3_texture places a point as a consumer's ::base does (the colours 0, 0.5 and 1 at 0,
// 0.5 and 1, linear, so the mono is the position): the box 0 at the centre, 1 at the edge; the
// diagonal twice the distance from u = v; the full turn from +v counterclockwise; the linear one
// repeating along u; the 90 degree one the angle from the v axis, a quarter turn from v to u, and
// the symmetric one that angle folded about its middle, both repeating along u and v; and its
// ease in and out. Rule and body alike.
TEST_F(BaseBodies, GradientPositionsAreAConsumers)
{
    const std::string gradient = definitionNamed("mdl::base::gradient3_texture(");
    const struct
    {
        mi::Size mode;
        float u, v;
        double position;
    } cases[] = {
        {2, 0.5f, 0.5f, 0.0},    {2, 0.9f, 0.4f, 0.8},    {3, 0.2f, 0.6f, 0.4 * std::sqrt(2.0)},
        {3, 0.7f, 0.7f, 0.0},    {7, 0.1f, 0.5f, 0.25},   {7, 0.5f, 0.1f, 0.5},
        {7, 0.9f, 0.5f, 0.75},   {7, 0.4f, 0.9f, 0.0390}, {0, 1.3f, 0.2f, 0.3},
        {0, -0.2f, 0.2f, 0.8},   {4, 0.3f, 0.6f, 0.2952}, {4, 1.3f, -0.4f, 0.2952},
        {5, 0.3f, 0.6f, 0.5903}, {5, 0.9f, 0.2f, 0.2784},
    };
    for (const auto& c : cases)
        for (const bool body : {false, true}) {
            const std::vector<double> value = evaluate(
                gradient, {{"mode", enumArg(gradient, "mode", {c.mode})}, {"uvw", uvwAt(gradient, c.u, c.v, 0)}}, body);
            ASSERT_EQ(value.size(), 4u);
            EXPECT_NEAR(value[3], c.position, 1e-3) << "mode " << c.mode << " at " << c.u << ", " << c.v;
        }
    // Easing in and out is steep at the ends and flat in the middle: acos(1 - 2 f) / pi of the
    // share f of the interval (0.19 of the first half at u = 0.095).
    for (const bool body : {false, true}) {
        const std::vector<double> value =
            evaluate(gradient,
                     {{"interpolation_modes", enumArg(gradient, "interpolation_modes", {4, 4, 4})},
                      {"uvw", uvwAt(gradient, 0.095f, 0.5f, 0)}},
                     body);
        ASSERT_EQ(value.size(), 4u);
        EXPECT_NEAR(value[3], 0.5 * std::acos(1.0 - 2.0 * 0.19) / M_PI, 1e-4);
    }
}

// The noises' options as a consumer's ::base combines them: the octaves summed, not divided by
// their weights (two levels of plain noise spread wider than one), perlin's absolute noise
// |2 plain - 1| and flow's 0.5 + |plain - 0.5| at one level, ridged noise 1 - absolute noise at
// any number of levels, the phase a move along z, the distortion a turn of the value; at size 0
// a constant.
TEST_F(BaseBodies, NoiseOptionsCombineAsAConsumersDo)
{
    using Args = std::vector<std::pair<std::string, ExpressionHandle>>;
    const std::string perlin = definitionNamed("mdl::base::perlin_noise_texture(");
    const std::string flow = definitionNamed("mdl::base::flow_noise_texture(");
    auto mono = [&](const std::string& function, std::vector<std::pair<std::string, ExpressionHandle>> args, float x,
                    float y) {
        args.emplace_back("uvw", uvwAt(function, x, y, 0));
        const std::vector<double> v = evaluate(function, args, true);
        return v.size() > 3 ? v[3] : -1.0;
    };
    std::vector<double> one, two;
    for (int k = 0; k < 400; ++k) {
        const float x = 0.37f * float(k % 20), y = 0.41f * float(k / 20);
        const double plain = mono(perlin, {}, x, y);
        EXPECT_NEAR(mono(perlin, {{"absolute_noise", b(true)}}, x, y), std::fabs(2.0 * plain - 1.0), 1e-5);
        const double absolute = mono(perlin, {{"absolute_noise", b(true)}, {"noise_levels", i(3)}}, x, y);
        EXPECT_NEAR(mono(perlin, {{"ridged_noise", b(true)}, {"noise_levels", i(3)}}, x, y),
                    std::clamp(1.0 - absolute, 0.0, 1.0), 1e-5);
        // The phase moves the point along z.
        {
            Args phased = {{"noise_phase", f(0.7f)}, {"uvw", uvwAt(perlin, x, y, 0)}};
            Args moved = {{"uvw", uvwAt(perlin, x, y, 0.7f)}};
            EXPECT_EQ(evaluate(perlin, phased, true), evaluate(perlin, moved, true));
        }
        // The distortion turns the value: 0.5 + 0.5 sin(p . distortion + value), p = position / size.
        EXPECT_NEAR(mono(perlin, {{"noise_distortion", f3(0.4f, 0.3f, 0)}}, x, y),
                    0.5 + 0.5 * std::sin(0.4 * x + 0.3 * y + plain), 1e-5);
        const double flowPlain = mono(flow, {}, x, y);
        EXPECT_NEAR(mono(flow, {{"absolute_noise", b(true)}}, x, y), 0.5 + std::fabs(flowPlain - 0.5), 1e-5);
        one.push_back(plain);
        two.push_back(mono(perlin, {{"noise_levels", i(2)}}, x, y));
    }
    auto spread = [](const std::vector<double>& values) {
        double sum = 0, square = 0;
        for (const double v : values) {
            sum += v;
            square += v * v;
        }
        const double mean = sum / double(values.size());
        return std::sqrt(square / double(values.size()) - mean * mean);
    };
    EXPECT_GT(spread(two), spread(one));
    const std::string worley = definitionNamed("mdl::base::worley_noise_texture(");
    for (const std::string& noise : {perlin, worley})
        EXPECT_EQ(mono(noise, {{"size", f(0.0f)}}, 0.3f, 0.4f), mono(noise, {{"size", f(0.0f)}}, 1.7f, -2.2f)) << noise;
}

// Flake noise as a consumer's ::base makes it: every cell a flake whose value is raised to
// 1 / density (a higher density gives brighter flakes); worley-type cells are cut where the
// distance to the cell's point passes maximum_size.
TEST_F(BaseBodies, FlakeDensityRaisesTheCellsValue)
{
    const std::string flake = definitionNamed("mdl::base::flake_noise_texture(");
    auto mono = [&](std::vector<std::pair<std::string, ExpressionHandle>> args, float x, float y) {
        args.emplace_back("uvw", uvwAt(flake, x, y, 0));
        const std::vector<double> v = evaluate(flake, args, true);
        return v.size() > 3 ? v[3] : -1.0;
    };
    int cut = 0;
    for (int k = 0; k < 30; ++k) {
        const float x = 0.53f * float(k), y = 0.29f * float(k % 7);
        const double one = mono({}, x, y);
        EXPECT_GT(one, 0.0);
        EXPECT_NEAR(mono({{"density", f(0.5f)}}, x, y), one * one, 1e-5);
        EXPECT_NEAR(mono({{"density", f(2.0f)}, {"intensity", f(0.5f)}}, x, y), 0.5 * std::sqrt(one), 1e-5);
        cut += mono({{"noise_type", i(1)}, {"maximum_size", f(0.05f)}}, x, y) == 0.0;
        EXPECT_EQ(mono({{"noise_type", i(1)}, {"maximum_size", f(2.0f)}}, x, y) > 0.0, true);
    }
    EXPECT_GT(cut, 20);
    // The bump tilts a flake by at most 0.2 x strength along each tangent, in proportion to it.
    const std::string bump = definitionNamed("mdl::base::flake_noise_bump_texture(");
    auto slope = [&](float strength, float x, float y) {
        const std::vector<double> n =
            evaluate(bump, {{"strength", f(strength)}, {"uvw", uvwAt(bump, x, y, 0)}, {"normal", f3(0, 0, 1)}}, true);
        return n.size() == 3 ? std::hypot(n[0], n[1]) / n[2] : -1.0;
    };
    for (int k = 0; k < 10; ++k) {
        const double one = slope(1.0f, 0.71f * float(k), 0.37f * float(k));
        EXPECT_LE(one, 0.2 * std::sqrt(2.0) + 1e-6);
        EXPECT_NEAR(slope(2.0f, 0.71f * float(k), 0.37f * float(k)), 2.0 * one, 1e-5);
    }
}

// Tiles as a consumer's ::base lays them: grout_width of grout on each side of a tile (4 x 4
// tiles, 0.02: grout within 0.02 of a tile's edge), and the mono the tile mask, 1 on a tile
// whatever its colour and 0 on grout.
TEST_F(BaseBodies, TileGroutLiesOnEachSideAndTheMonoIsTheMask)
{
    const std::string tile = definitionNamed("mdl::base::tile_texture(");
    const struct
    {
        float u, v;
        double mono;
    } cases[] = {{0.015f, 0.125f, 0.0},
                 {0.03f, 0.125f, 1.0},
                 {0.235f, 0.125f, 0.0},
                 {0.125f, 0.235f, 0.0},
                 {0.125f, 0.22f, 1.0}};
    for (const auto& c : cases) {
        const std::vector<double> value = evaluate(tile, {{"uvw", uvwAt(tile, c.u, c.v, 0)}}, true);
        ASSERT_EQ(value.size(), 4u);
        EXPECT_EQ(value[3], c.mono) << c.u << ", " << c.v;
    }
}

// A cubic face and a cylinder's cap project with u mirrored, as a consumer's ::base projects
// them: with the identity as the projector, the face of the normal +z maps (x, y, z) to
// (-x, y, z), and so does the cap of a cylinder (not an infinite one).
TEST_F(BaseBodies, PlanarFacesOfProjectionsMirrorU)
{
    const TypeHandle column = types::vectorType(types::floatType().get(), 4);
    const TypeHandle matrix = types::matrixType(column.get(), 4);
    std::vector<ValueHandle> columns;
    for (int k = 0; k < 4; ++k)
        columns.push_back(values::makeCompound(column.get(), {values::makeFloat(k == 0), values::makeFloat(k == 1),
                                                              values::makeFloat(k == 2), values::makeFloat(k == 3)}));
    const ExpressionHandle identity = expressions::makeConstant(values::makeCompound(matrix.get(), columns));
    const std::vector<double> mirrored = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<double> cubic = evaluate("mdl::base::compute_cubic_transform(float4x4,float3,float3,float3)",
                                               {{"projection_transform", identity},
                                                {"normal", f3(0, 0, 1)},
                                                {"position", f3(0.3f, 0.4f, 0)},
                                                {"tangent_u", f3(1, 0, 0)}},
                                               false);
    EXPECT_EQ(cubic, mirrored);
    const std::vector<double> cap =
        evaluate("mdl::base::compute_cylindric_transform(float4x4,float3,float3,float3,bool,bool)",
                 {{"projection_transform", identity},
                  {"normal", f3(0, 0, 1)},
                  {"position", f3(0.3f, 0.4f, 0)},
                  {"tangent_u", f3(1, 0, 0)},
                  {"normalized", b(false)},
                  {"infinite", b(false)}},
                 false);
    EXPECT_EQ(cap, mirrored);
}

// coordinate_projection's rule against its body, bit for bit: every projection mode (and the
// invalid one) in each coordinate system, through projectors that turn the frame's normal to
// face each axis and to lie between axes (the cube's ties, a cylinder's cap against its side),
// at points off and on the projector's axis (a radius and a distance of 0).
TEST_F(BaseBodies, CoordinateProjectionRuleGivesItsBodysBits)
{
    const std::string projection = definitionNamed("mdl::base::coordinate_projection(");
    // A projector by its columns: the frame's x, y and normal z in the projector's space, and
    // the frame's origin there.
    using Columns = std::array<std::array<float, 3>, 4>;
    const struct
    {
        const char* normal;
        Columns columns;
    } projectors[] = {
        {"+z", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}},
        {"-z", {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0.5f, 0.5f, 0}}}},
        {"+x", {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}}}},
        {"-x", {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, -0.25f, 0}}}},
        {"+y", {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}}}},
        {"-y", {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0.25f, 0, 0}}}},
        {"x = y", {{{0.7f, -0.7f, 0}, {0, 0, 1}, {0.6f, 0.6f, 0}, {0, 0, 0}}}},
        {"-y = z", {{{1, 0, 0}, {0, 0.7f, 0.7f}, {0, -0.6f, 0.6f}, {0, 0, 0.1f}}}},
        {"-x = y = z", {{{0.7f, 0.7f, 0}, {-0.4f, 0.4f, -0.8f}, {-0.5f, 0.5f, 0.5f}, {0, 0, 0}}}},
        {"z just past xy", {{{0.8f, 0, -0.6f}, {0, 1, 0}, {0.6f, 0, 0.61f}, {0, 0, 0}}}},
        {"z = xy", {{{0.8f, 0, -0.6f}, {0, 1, 0}, {0.6f, 0, 0.6f}, {0, 0, 0}}}},
        {"oblique", {{{1.7f, -0.4f, 0.3f}, {0.2f, 1.9f, -0.6f}, {0.45f, -0.35f, 0.82f}, {-0.9f, 0.6f, 2.5f}}}},
        {"square's centre at the origin", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-0.5f, -0.5f, 0}}}},
    };
    const std::vector<SampleState> points = {{0.5, 0.5}, {0.0, 0.0},     {1.0, 0.25},
                                             {0.3, 0.7}, {0.999, 0.001}, {-0.4, 1.6}};
    const TypeHandle column = types::vectorType(types::floatType().get(), 4);
    const TypeHandle matrix = types::matrixType(column.get(), 4);
    auto bits = [](const std::vector<double>& values) {
        std::vector<std::uint64_t> b;
        for (const double v : values)
            b.push_back(std::bit_cast<std::uint64_t>(v));
        return b;
    };
    std::vector<ExpressionHandle> transforms;
    for (const auto& projector : projectors) {
        std::vector<ValueHandle> columns;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::array<float, 3>& c = projector.columns[k];
            columns.push_back(values::makeCompound(column.get(), {values::makeFloat(c[0]), values::makeFloat(c[1]),
                                                                  values::makeFloat(c[2]), values::makeFloat(k == 3)}));
        }
        transforms.push_back(expressions::makeConstant(values::makeCompound(matrix.get(), columns)));
    }
    auto check = [&](std::size_t projector, mi::Size mode, mi::Size system) {
        const std::vector<std::pair<std::string, ExpressionHandle>> args = {
            {"coordinate_system", enumArg(projection, "coordinate_system", {system})},
            {"texture_space", i(system == 2 ? 1 : 0)},
            {"projection_type", enumArg(projection, "projection_type", {mode})},
            {"projection_transform", transforms[projector]}};
        const std::vector<std::vector<double>> rule = evaluateAt(projection, args, false, points);
        const std::vector<std::vector<double>> body = evaluateAt(projection, args, true, points);
        ASSERT_EQ(rule.size(), points.size());
        ASSERT_EQ(body.size(), points.size());
        for (std::size_t p = 0; p < points.size(); ++p) {
            ASSERT_EQ(rule[p].size(), 9u);
            EXPECT_EQ(bits(rule[p]), bits(body[p]))
                << "mode " << mode << ", system " << system << ", normal " << projectors[projector].normal << ", at "
                << points[p].u << ", " << points[p].v;
        }
    };
    // Projector by projector, then mode by mode: a result kept from the call before shows where
    // only the mode or only the projector changed.
    for (std::size_t projector = 0; projector < transforms.size(); ++projector)
        for (mi::Size mode = 0; mode < 10; ++mode)
            for (mi::Size system = 0; system < 3; ++system)
                check(projector, mode, system);
    for (mi::Size mode = 0; mode < 10; ++mode)
        for (std::size_t projector = 0; projector < transforms.size(); ++projector)
            check(projector, mode, 0);
}

// At size 0 a noise bump is the given normal (the noise has no extent to slope over).
TEST_F(BaseBodies, NoiseBumpsOfSizeZeroGiveTheNormal)
{
    for (const char* bump : {"mdl::base::perlin_noise_bump_texture(", "mdl::base::worley_noise_bump_texture(",
                             "mdl::base::flow_noise_bump_texture("}) {
        const std::string name = definitionNamed(bump);
        for (const bool body : {false, true}) {
            const std::vector<double> n = evaluate(
                name, {{"size", f(0.0f)}, {"uvw", uvwAt(name, 0.3f, 0.4f, 0)}, {"normal", f3(0.6f, 0, 0.8f)}}, body);
            ASSERT_EQ(n.size(), 3u) << name;
            EXPECT_NEAR(n[0], 0.6, 1e-6) << name;
            EXPECT_NEAR(n[1], 0.0, 1e-6) << name;
            EXPECT_NEAR(n[2], 0.8, 1e-6) << name;
        }
    }
}

// The worley rules keep per thread the cells whose points can be the nearest two around a point
// and the point they were found from. Along a walk of steps of a fiftieth of a cell through some
// three cells, each metric in turn at every point (so that one metric's kept cells meet the
// next's point) and the bump's three points, rule and body give the same bits.
TEST_F(BaseBodies, WorleyRulesHoldTheirBodiesAlongAFineWalk)
{
    const std::string worley = definitionNamed("mdl::base::worley_noise_texture(");
    const std::string worleyBump = definitionNamed("mdl::base::worley_noise_bump_texture(");
    const int steps = 140;
    for (int k = 0; k < steps; ++k) {
        const float t = float(k) / float(steps);
        const float x = 0.05f + 0.9f * t, y = 0.1f + 0.5f * t, z = 0.35f * t;
        for (int metric = 0; metric <= 2; ++metric)
            for (const int mode : {4, 10}) {
                const std::vector<std::pair<std::string, ExpressionHandle>> args = {
                    {"mode", i(mode)}, {"metric", i(metric)}, {"size", f(0.37f)}, {"uvw", uvwAt(worley, x, y, z)}};
                EXPECT_EQ(evaluate(worley, args, false), evaluate(worley, args, true))
                    << "metric " << metric << ", mode " << mode << " at " << x << ", " << y << ", " << z;
            }
        const std::vector<std::pair<std::string, ExpressionHandle>> bump = {
            {"mode", i(2)}, {"size", f(0.37f)}, {"uvw", uvwAt(worleyBump, x, y, z)}};
        EXPECT_EQ(evaluate(worleyBump, bump, false), evaluate(worleyBump, bump, true)) << x << ", " << y << ", " << z;
    }
}

// The procedural functions' rules against their bodies: the same values, bit for bit, at points
// of negative, fractional and far lattice cells, for each mode and shaping option.
TEST_F(BaseBodies, ProceduralRulesGiveTheirBodysValues)
{
    using Args = std::vector<std::pair<std::string, ExpressionHandle>>;
    const std::string worley = definitionNamed("mdl::base::worley_noise_texture(");
    const std::string worleyBump = definitionNamed("mdl::base::worley_noise_bump_texture(");
    const std::string perlin = definitionNamed("mdl::base::perlin_noise_texture(");
    const std::string perlinBump = definitionNamed("mdl::base::perlin_noise_bump_texture(");
    const std::string flow = definitionNamed("mdl::base::flow_noise_texture(");
    const std::string flowBump = definitionNamed("mdl::base::flow_noise_bump_texture(");
    const std::string checker = definitionNamed("mdl::base::checker_texture(");
    const std::string checkerBump = definitionNamed("mdl::base::checker_bump_texture(");
    const std::string gradient = definitionNamed("mdl::base::gradient3_texture(");
    const std::string gradientBump = definitionNamed("mdl::base::gradient3_bump_texture(");
    const std::string anisotropy = definitionNamed("mdl::base::anisotropy_conversion(");
    const std::string flake = definitionNamed("mdl::base::flake_noise_texture(");
    const std::string flakeBump = definitionNamed("mdl::base::flake_noise_bump_texture(");
    const std::string tile = definitionNamed("mdl::base::tile_texture(");
    const std::string tileBump = definitionNamed("mdl::base::tile_bump_texture(");
    struct Case
    {
        std::string function;
        Args args;
        bool positioned = true; // given a uvw at each test point
        int grid = 0;           // and at a grid x grid of points over the unit square
    };
    std::vector<Case> cases;
    for (int mode = 0; mode <= 12; ++mode)
        cases.push_back(
            {worley,
             {{"mode", i(mode)}, {"metric", i(mode % 3)}, {"size", f(0.37f)}, {"color1", c(0.1f, 0.2f, 0.3f)}}});
    cases.push_back({worley, {{"mode", i(8)}, {"edge", f(0.3f)}}});
    cases.push_back(
        {worley, {{"apply_marble", b(true)}, {"noise_bands", f(3.5f)}, {"noise_distortion", f3(0.3f, 0.1f, 0)}}});
    cases.push_back(
        {worley, {{"apply_dent", b(true)}, {"noise_threshold_low", f(0.2f)}, {"noise_threshold_high", f(0.1f)}}});
    cases.push_back({worleyBump, {{"mode", i(2)}, {"factor", f(0.5f)}, {"size", f(0.25f)}}});
    for (const bool ridged : {false, true})
        for (const bool absolute : {false, true})
            cases.push_back({perlin,
                             {{"ridged_noise", b(ridged)},
                              {"absolute_noise", b(absolute)},
                              {"noise_levels", i(ridged ? 4 : 1)},
                              {"noise_phase", f(absolute ? 1.75f : -0.4f)},
                              {"size", f(0.6f)}}});
    cases.push_back({perlin,
                     {{"apply_marble", b(true)},
                      {"apply_dent", b(true)},
                      {"noise_distortion", f3(0.5f, 0.25f, 0.125f)},
                      {"noise_threshold_low", f(0.3f)},
                      {"noise_threshold_high", f(0.7f)}}});
    cases.push_back({perlinBump, {{"noise_levels", i(3)}, {"factor", f(2.0f)}}});
    for (const bool absolute : {false, true})
        cases.push_back({flow,
                         {{"absolute_noise", b(absolute)},
                          {"levels", i(absolute ? 1 : 4)},
                          {"phase", f(absolute ? -0.35f : 2.6f)},
                          {"size", f(0.45f)},
                          {"level_progressive_u_scale", f(1.5f)},
                          {"level_progressive_v_motion", f(0.3f)},
                          {"color2", c(0.9f, 0.6f, 0.2f)}}});
    cases.push_back({flow, {{"size", f(0.0f)}, {"level_gain", f(0.0f)}, {"levels", i(3)}}});
    cases.push_back({flowBump, {{"levels", i(2)}, {"factor", f(1.5f)}, {"size", f(0.2f)}}});
    for (const float blur : {0.0f, 0.2f})
        cases.push_back({checker, {{"blur", f(blur)}, {"checker_position", f(0.3f)}, {"color1", c(0.9f, 0.4f, 0.1f)}}});
    cases.push_back({checkerBump, {{"blur", f(0.3f)}, {"factor", f(0.7f)}}});
    for (mi::Size mode = 0; mode < 8; ++mode)
        cases.push_back(
            {gradient,
             {{"mode", enumArg(gradient, "mode", {mode})},
              {"distortion", f(mode == 3 ? 0.1f : 0.0f)},
              {"interpolation_modes", enumArg(gradient, "interpolation_modes", {mode % 5, (mode + 2) % 5, 4})}}});
    cases.push_back({gradientBump, {{"mode", enumArg(gradientBump, "mode", {6})}, {"scale", f(3.0f)}}});
    for (const bool mia : {false, true})
        for (const float a : {0.0f, 0.4f, 1.5f})
            cases.push_back({anisotropy,
                             {{"roughness", f(0.3f)},
                              {"anisotropy", f(a)},
                              {"anisotropy_rotation", f(a * 0.7f)},
                              {"tangent_u", f3(0.6f, 0.8f, 0.0f)},
                              {"mia_anisotropy_semantic", b(mia)}},
                             false});
    // Worley flakes over a grid of some 14 cells a side: which cell's flake a point takes is held
    // near every border, where the search's pruning decides it.
    for (int metric = 0; metric <= 2; ++metric)
        cases.push_back({flake,
                         {{"noise_type", i(1)},
                          {"metric", i(metric)},
                          {"scale", f(0.07f)},
                          {"maximum_size", f(0.6f)},
                          {"density", f(2.5f)},
                          {"intensity", f(0.8f)}},
                         true,
                         24});
    cases.push_back({flake, {{"scale", f(0.07f)}, {"density", f(0.4f)}}});
    cases.push_back({flake, {{"scale", f(0.0f)}, {"density", f(0.0f)}}});
    cases.push_back(
        {flakeBump, {{"noise_type", i(1)}, {"scale", f(0.1f)}, {"maximum_size", f(0.5f)}, {"strength", f(0.7f)}}});
    for (const float scale : {0.3f, -1.0f})
        cases.push_back({flakeBump, {{"scale", f(scale)}, {"strength", f(2.0f)}, {"normal", f3(0.6f, 0, 0.8f)}}});
    const Args roughTiles = {{"number_of_rows", f(8.0f)},
                             {"number_of_columns", f(6.0f)},
                             {"grout_roughness", f(0.4f)},
                             {"missing_tile_amount", f(0.3f)},
                             {"tile_brightness_variation", f(0.3f)},
                             {"random_row_offset", f(0.2f)},
                             {"seed", f(-7.3f)}};
    const Args specialTiles = {{"special_row_index", i(3)},    {"special_row_width_factor", f(2.0f)},
                               {"special_column_index", i(2)}, {"special_column_height_factor", f(0.6f)},
                               {"odd_row_offset", f(0.25f)},   {"grout_height", f(0.05f)},
                               {"grout_width", f(0.0f)}};
    for (const Args* tiles : {&roughTiles, &specialTiles}) {
        Args colours = *tiles;
        colours.push_back({"tile_color", c(0.7f, 0.3f, 0.2f)});
        cases.push_back({tile, colours});
        Args bump = *tiles;
        bump.push_back({"factor", f(1.5f)});
        cases.push_back({tileBump, bump});
    }
    cases.push_back({tile, {}});
    // Rough grout whose noise moves the edges across most of a tile: the grid finds texels on
    // either side of every edge.
    const Args roughGrout = {{"grout_roughness", f(1.5f)}, {"grout_width", f(0.06f)}, {"grout_height", f(0.05f)}};
    cases.push_back({tile, roughGrout, true, 24});
    cases.push_back({tileBump, roughGrout, true, 24});
    // The last two lie past int's range once scaled, and on signed zeros.
    const std::array<float, 3> points[] = {{0.1f, 0.2f, 0.0f},    {0.5f, 0.5f, 0.0f},     {-1.7f, 2.3f, 0.5f},
                                           {13.25f, -7.5f, 3.1f}, {0.999f, 0.001f, 0.0f}, {-100.3f, 42.9f, -8.2f},
                                           {0.37f, 0.81f, 0.0f},  {0.62f, 0.24f, 0.0f},   {3.0e9f, -2.5e9f, 0.25f},
                                           {-0.0f, -0.75f, -0.0f}};
    for (const Case& test : cases) {
        std::vector<std::array<float, 3>> at(std::begin(points), std::end(points));
        for (int k = 0; k < test.grid * test.grid; ++k)
            at.push_back({(float(k % test.grid) + 0.5f) / float(test.grid),
                          (float(k / test.grid) + 0.5f) / float(test.grid), 0.0f});
        for (const auto& point : at) {
            Args args = test.args;
            if (test.positioned)
                args.emplace_back("uvw", uvwAt(test.function, point[0], point[1], point[2]));
            const std::vector<double> rule = evaluate(test.function, args, false);
            const std::vector<double> body = evaluate(test.function, args, true);
            ASSERT_FALSE(rule.empty()) << test.function;
            EXPECT_EQ(rule, body) << test.function << " at " << point[0] << ", " << point[1] << ", " << point[2];
            if (!test.positioned)
                break;
        }
    }
}

// The colour layers' rule gives its body's bits for every mode over a table of layer colours,
// colours below and weights: channels on either side of a half and at 0 and 1 (a divide by zero
// in dodge, reflect and burn), outside [0, 1] (the unbounded modes, the square root of a
// negative colour), greys and black (no hue), each colour's maximum in another channel (the hue's
// three branches), weights outside [0, 1]. Then all modes layered in turn over one base, under
// each mono source, and an empty array.
TEST_F(BaseBodies, ColourLayersRuleGivesItsBodysBits)
{
    const std::string blend = definitionNamed("mdl::base::blend_color_layers(");
    const auto* layersType =
        static_cast<const nl::IType_array*>(types::skipAliases(parameterType(blend, "layers")).get());
    const TypeHandle layerType = types::skipAliases(TypeHandle(layersType->get_element_type()).get());
    const auto* layerStruct = static_cast<const nl::IType_struct*>(layerType.get());
    const TypeHandle modeType = types::skipAliases(TypeHandle(layerStruct->get_field_type(2)).get());
    const mi::Size modes = static_cast<const nl::IType_enum*>(modeType.get())->get_size();
    ASSERT_EQ(modes, 28u);
    struct Layer
    {
        std::array<float, 3> colour;
        float weight;
        mi::Size mode;
    };
    auto layers = [&](const std::vector<Layer>& list) {
        std::vector<ValueHandle> elements;
        for (const Layer& l : list)
            elements.push_back(values::makeCompound(
                layerType.get(), {values::makeColor(l.colour[0], l.colour[1], l.colour[2]), values::makeFloat(l.weight),
                                  values::makeEnum(modeType.get(), l.mode)}));
        const TypeHandle array = types::arrayType(layerType.get(), list.size());
        return expressions::makeConstant(values::makeCompound(array.get(), elements));
    };
    const std::array<float, 3> colours[] = {{0.2f, 0.5f, 0.8f}, {0.9f, 0.3f, 0.6f},  {0.1f, 0.7f, 0.45f},
                                            {0.5f, 0.5f, 0.5f}, {0.0f, 1.0f, 0.25f}, {-0.3f, 1.4f, 2.0f},
                                            {0.0f, 0.0f, 0.0f}};
    const float weights[] = {0.0f, 0.35f, 1.0f, -0.5f, 1.7f};
    auto bits = [](const std::vector<double>& v) {
        std::vector<std::uint64_t> b;
        for (const double x : v)
            b.push_back(std::bit_cast<std::uint64_t>(x));
        return b;
    };
    auto check = [&](const std::vector<Layer>& list, const std::array<float, 3>& base, mi::Size mono) {
        using Args = std::vector<std::pair<std::string, ExpressionHandle>>;
        const Args args = {{"layers", layers(list)},
                           {"base", c(base[0], base[1], base[2])},
                           {"mono_source", enumArg(blend, "mono_source", {mono})}};
        const std::vector<double> rule = evaluate(blend, args, false);
        ASSERT_EQ(rule.size(), 4u);
        auto triple = [](const std::array<float, 3>& v) {
            return "(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ")";
        };
        std::string layersText;
        for (const Layer& l : list)
            layersText += " mode " + std::to_string(l.mode) + " " + triple(l.colour) + " x " + std::to_string(l.weight);
        EXPECT_EQ(bits(rule), bits(evaluate(blend, args, true)))
            << "layers" << layersText << " over " << triple(base) << ", mono " << mono;
    };
    // The modes innermost: calls one after the other differ in their mode alone.
    for (const auto& top : colours)
        for (const auto& bottom : colours)
            for (const float weight : weights)
                for (mi::Size mode = 0; mode < modes; ++mode)
                    check({{top, weight, mode}}, bottom, 1);
    std::vector<Layer> all;
    for (mi::Size mode = 0; mode < modes; ++mode)
        all.push_back({colours[mode % std::size(colours)], weights[mode % std::size(weights)], mode});
    for (mi::Size mono = 0; mono < 4; ++mono) {
        check(all, colours[1], mono);
        check({}, colours[5], mono);
    }
}

// Pin light keeps the darker of the layer and the base where the layer is below a half and the
// lighter above, channel by channel, as a consumer's ::base gives it (the usual min(base, 2
// layer) would give 0.4 in the first channel and 0.5 in the third). Rule and body alike.
TEST_F(BaseBodies, PinLightKeepsTheDarkerBelowAHalfAndTheLighterAbove)
{
    const std::string blend = definitionNamed("mdl::base::blend_color_layers(");
    const auto* layersType =
        static_cast<const nl::IType_array*>(types::skipAliases(parameterType(blend, "layers")).get());
    const TypeHandle layerType = types::skipAliases(TypeHandle(layersType->get_element_type()).get());
    const TypeHandle modeType =
        types::skipAliases(TypeHandle(static_cast<const nl::IType_struct*>(layerType.get())->get_field_type(2)).get());
    const mi::Size pinlight = 20;
    const ValueHandle layer =
        values::makeCompound(layerType.get(), {values::makeColor(0.2f, 0.2f, 0.7f), values::makeFloat(1.0f),
                                               values::makeEnum(modeType.get(), pinlight)});
    const TypeHandle array = types::arrayType(layerType.get(), 1);
    const ExpressionHandle layers = expressions::makeConstant(values::makeCompound(array.get(), {layer}));
    for (const bool body : {false, true}) {
        const std::vector<double> value = evaluate(blend, {{"layers", layers}, {"base", c(0.6f, 0.1f, 0.5f)}}, body);
        ASSERT_EQ(value.size(), 4u);
        const double expected[3] = {0.2, 0.1, 0.7};
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(value[k], expected[k], 1e-6) << (body ? "body " : "rule ") << k;
    }
}

// Where a consumer's body guards its inputs, ours does: a tangent-space normal map of a texture
// without pixels (an unset texture_2d(), a library's default) or of factor 0 is the surface's
// normal, not its texel's vector (a black texel decodes to one into the surface); flakes at
// scale 0 are none (0), not one flake over the whole surface. Rule and body alike.
TEST_F(BaseBodies, GuardedInputsGiveTheBodysValue)
{
    auto pixels = std::make_shared<TexturePixels>();
    pixels->width = 1;
    pixels->height = 1;
    pixels->rgba = {0.0f, 0.0f, 0.0f, 1.0f};
    resources->textures["black"] = pixels;
    const TypeHandle textureType = types::textureType(nl::IType_texture::TS_2D);
    const ExpressionHandle black = expressions::makeConstant(values::makeResource(textureType.get(), "black"));
    const ExpressionHandle unset = expressions::makeConstant(values::makeResource(textureType.get(), ""));
    const std::string normalMap = definitionNamed("mdl::base::tangent_space_normal_texture(");
    const std::string flakes = definitionNamed("mdl::base::flake_noise_texture(");
    using Args = std::vector<std::pair<std::string, ExpressionHandle>>;
    const struct
    {
        std::string function;
        Args args;
        std::vector<double> expected;
    } cases[] = {
        {normalMap, {{"texture", unset}}, {0, 0, 1}},
        {normalMap, {{"texture", black}, {"factor", f(0.0f)}}, {0, 0, 1}},
        {normalMap,
         {{"texture", black}, {"factor", f(1.0f)}},
         {-1 / std::sqrt(3.0), -1 / std::sqrt(3.0), -1 / std::sqrt(3.0)}},
        {flakes, {{"scale", f(0.0f)}}, {0, 0, 0, 0}},
    };
    for (const auto& test : cases)
        for (const bool body : {false, true}) {
            const std::vector<double> value = evaluate(test.function, test.args, body);
            ASSERT_EQ(value.size(), test.expected.size()) << test.function;
            for (std::size_t k = 0; k < value.size(); ++k)
                EXPECT_NEAR(value[k], test.expected[k], 1e-6) << test.function << (body ? " body " : " rule ") << k;
        }
}

} // namespace
} // namespace mdlrt::lang
