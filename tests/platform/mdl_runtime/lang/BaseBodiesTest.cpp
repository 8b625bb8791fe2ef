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
#include <cmath>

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
        EvalValue out;
        if (!program || !program->evaluate({}, out, error)) {
            ADD_FAILURE() << error;
            return {};
        }
        return std::vector<double>(out.n.begin(), out.n.begin() + out.count());
    }

    static ExpressionHandle f3(float x, float y, float z)
    {
        const TypeHandle type = types::vectorType(types::floatType().get(), 3);
        return expressions::makeConstant(values::makeCompound(type.get(), {values::makeFloat(x), values::makeFloat(y), values::makeFloat(z)}));
    }

    static ExpressionHandle f(float v) { return expressions::makeConstant(values::makeFloat(v)); }

    ModuleLoader loader;
    std::shared_ptr<CompiledResources> resources = std::make_shared<CompiledResources>();
    CompiledData data;
};

// The coordinate is scaled, then translated, then turned by -rotation about the centre of the
// unit square (0.5, 0.5), so that the texture turns by +rotation on the surface: the matrix
// maps p to c + R(-angle) (S p + t - c). The rule and the body give the same matrix.
TEST_F(BaseBodies, RotationTranslationScaleTurnsAboutTheSquaresCentre)
{
    const float angle = 0.5f;
    const double c = std::cos(angle), s = std::sin(angle);
    // Column-major: p' = column 0 * x + column 1 * y + column 2 * z + column 3.
    const double tx = 0.1 - 0.5, ty = 0.2 - 0.5;
    const std::vector<double> expected = {c * 2.0, -s * 2.0, 0, 0,  s * 2.0, c * 2.0, 0, 0,
                                          0, 0, 1, 0,  0.5 + c * tx + s * ty, 0.5 - s * tx + c * ty, 0, 1};
    for (const bool body : {false, true}) {
        const std::vector<double> m =
            evaluate("mdl::base::rotation_translation_scale(float3,float3,float3)",
                     {{"rotation", f3(0, 0, angle)}, {"translation", f3(0.1f, 0.2f, 0)}, {"scaling", f3(2, 2, 1)}}, body);
        ASSERT_EQ(m.size(), 16u);
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], expected[i], 1e-6) << (body ? "body" : "rule") << " [" << i << "]";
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

} // namespace
} // namespace mdlrt::lang
