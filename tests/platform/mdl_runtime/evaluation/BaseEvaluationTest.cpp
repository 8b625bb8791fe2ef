// ::base functions evaluated through the runtime (compile, then bake the field that holds
// the call) against hand-computed values.

#include "tests/platform/mdl_runtime/CompileFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using mi::base::Handle;
namespace nl = mi::neuraylib;

namespace {

class BaseEvaluation : public mdlrt::test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        start("base_eval", "::base_eval", false);
    }

    enum Field { Tint, Roughness, Normal };

    // The material's diffuse tint (r, g, b), roughness (one value) or geometry normal (x, y,
    // z), baked as a constant (averaged over `samples` positions of the unit square).
    std::vector<float> evaluate(const std::string& material, Field field, mi::Uint32 samples = 1)
    {
        Handle<const nl::ICompiled_material> compiled = compile(material);
        EXPECT_TRUE(compiled) << material << "\n" << messages();
        if (!compiled)
            return {};
        const char* path = field == Tint ? "surface.scattering.tint"
                           : field == Roughness ? "surface.scattering.roughness" : "geometry.normal";
        Handle<const nl::IBaker> baker(distiller->create_baker(compiled.get(), path));
        EXPECT_TRUE(baker) << material;
        if (!baker)
            return {};
        Handle<mi::IData> value(factory->create<mi::IData>(field == Tint ? "Color" : field == Roughness ? "Float32" : "Float32<3>"));
        EXPECT_EQ(baker->bake_constant(value.get(), samples), 0) << material;
        if (field == Roughness)
            return {Handle<mi::IFloat32>(value->get_interface<mi::IFloat32>())->get_value()};
        if (field == Normal) {
            const mi::Float32_3_struct n = Handle<mi::IFloat32_3>(value->get_interface<mi::IFloat32_3>())->get_value();
            return {n.x, n.y, n.z};
        }
        const mi::Color_struct c = Handle<mi::IColor>(value->get_interface<mi::IColor>())->get_value();
        return {c.r, c.g, c.b};
    }

};

TEST_F(BaseEvaluation, CallsGiveHandComputedValues)
{
    const struct {
        const char* material;
        Field field;
        std::vector<float> expected;
    } cases[] = {
        // Tiles of half a unit: (0.25, 0.25, 0) lies on an even tile, (0.75, 0.25, 0) on an odd one.
        {"checker_even", Tint, {0.1f, 0.1f, 0.1f}},
        {"checker_odd", Tint, {0.9f, 0.9f, 0.9f}},
        {"gloss", Roughness, {0.25f}},
        // Phong exponent 2^6 - 1 = 63, roughness sqrt(2 / 65).
        {"architectural_gloss", Roughness, {0.1754116f}},
        // Cauchy through n_d = 1.5 and V = 50, sampled at 650, 550 and 450 nm.
        {"abbe", Tint, {1.4972289f, 1.5021437f, 1.5106890f}},
        {"abbe_none", Tint, {1.33f, 1.33f, 1.33f}},
        // Scaled by (2, 3, 1), then moved by (0.5, 0, 0).
        {"scaled", Tint, {1.5f, 0.75f, 1.0f}},
        {"multiplied", Tint, {0.2f, 0.2f, 0.2f}},
        // The period divided at 0.3: x = 0.35 lies in the second part of its axis.
        {"checker_shifted", Tint, {0.9f, 0.9f, 0.9f}},
        // Soft light of 0.25 over 0.4: 2 * 0.25 * 0.4 + 0.4^2 * (1 - 2 * 0.25).
        {"softlight", Tint, {0.28f, 0.28f, 0.28f}},
        // Roughness 0.3 and anisotropy 0.5: 0.3 / (1 - 0.5) along the tangent, 0.3 across it.
        {"anisotropic", Roughness, {0.6f}},
        {"anisotropic_across", Roughness, {0.3f}},
        // The sliders' ends: anisotropy 1 gives the roughness itself, not a hundredfold; a flake
        // bump of scale 0 the given normal.
        {"anisotropic_end", Roughness, {0.3f}},
        {"flake_bump_unscaled", Normal, {0.6f, 0.0f, 0.8f}},
        // Dodge (b / (1 - t)) and reflect (b^2 / (1 - t)) at most 1, 1 where t = 1; burn
        // (1 - (1 - b) / t) at least 0, 0 where t = 0.
        {"dodge_over", Tint, {1.0f, 0.6f, 1.0f}},
        {"reflect_over", Tint, {1.0f, 0.18f, 1.0f}},
        {"burn_over", Tint, {0.0f, 0.6f, 0.0f}},
        // Hard light: 2 t b for t up to a half, 1 - 2 (1 - t)(1 - b) above.
        {"hardlight_over", Tint, {0.12f, 0.8f, 0.1f}},
        // A noise's mono is the luminance of its colour, here red whatever the noise.
        {"perlin_mono", Roughness, {0.212671f}},
        {"worley_mono", Roughness, {0.212671f}},
        {"flow_mono", Roughness, {0.212671f}},
    };
    for (const auto& c : cases) {
        const std::vector<float> got = evaluate(c.material, c.field);
        ASSERT_EQ(got.size(), c.expected.size()) << c.material;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 2e-6f) << c.material << " [" << i << "]";
    }
}

// Every pattern, noise, bump and projection body runs in the evaluator: averaged over 16
// positions the values are finite, colours stay in [0, 1] and normals are not zero.
TEST_F(BaseEvaluation, PatternAndNoiseBodiesEvaluate)
{
    const struct {
        const char* material;
        Field field;
    } cases[] = {
        {"perlin", Tint},       {"worley", Tint},      {"flow", Tint},        {"flake", Tint},
        {"tile", Tint},         {"gradient", Tint},    {"layered", Tint},     {"projected", Tint},
        {"perlin_bump", Normal}, {"worley_bump", Normal}, {"flow_bump", Normal}, {"flake_bump", Normal},
        {"tile_bump", Normal},  {"checker_bump", Normal}, {"gradient_bump", Normal}, {"blended_normal", Normal},
        {"anisotropic", Roughness},
    };
    for (const auto& c : cases) {
        const std::vector<float> got = evaluate(c.material, c.field, 16);
        ASSERT_FALSE(got.empty()) << c.material;
        float length2 = 0.0f;
        for (float v : got) {
            EXPECT_TRUE(std::isfinite(v)) << c.material;
            length2 += v * v;
            if (c.field == Tint) {
                EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << c.material << " " << v;
            }
        }
        if (c.field == Normal) {
            EXPECT_GT(length2, 0.0f) << c.material;
        }
    }
}

} // namespace
