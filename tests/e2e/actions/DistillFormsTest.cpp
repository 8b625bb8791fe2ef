// qlm-graph-distill on the graphs of tests/data/mdl_export/distill_forms.qlm, one a form of
// material the distiller reads (clear coats, normals on the geometry and blended by a layer's
// weight, transmission, colour weights, anisotropy, emission, measured BSDFs, Fresnel and curve
// factors, sheen, a rotated lookup, textures constructed wherever a module may): the maps each
// target writes and what they hold, worked out from the rules in
// platform/mdl_runtime/src/distillation/README.md. Normal maps hold the encoded normal,
// 0.5 + 0.5 n.

#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"

#include "image/surfaces/Surface.h"
#include "tests/support/TestPaths.h"

#include <mi/DistillTargets.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

// Named: the file shares a unity batch with other tests.
namespace DistilledForms {

// A map's pixel (x, y from the top) and the channels it holds there.
struct Texel
{
    std::uint32_t x, y;
    std::vector<float> value;
};

struct Map
{
    const char* name;             // without extension
    std::vector<float> constant;  // a 16 x 16 map of this value; empty: a texture with `texels`
    std::vector<Texel> texels = {};
};

struct Form
{
    const char* graph;
    const char* target;
    std::vector<Map> maps; // every map the run writes
};

void PrintTo(const Form& form, std::ostream* out)
{
    *out << form.graph << " " << form.target;
}

constexpr float Tolerance = 2e-3f;
const std::vector<float> flat = {0.5f, 0.5f, 1.0f};
const std::vector<float> one = {1.0f};
const std::vector<Map> greyDiffuse = {{"diffuse_color", {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f}},
                                      {"diffuse_roughness", {0.0f}}};

class DistillForms : public ::testing::TestWithParam<Form>
{
};

TEST_P(DistillForms, writeTheMapsTheRulesGive)
{
    const Form& form = GetParam();
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_export"));
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-distill"), QStringLiteral("mdl_export/distill_forms.qlm"),
                                          QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("mdl_export/mdl")),
                                          QStringLiteral("--od"), QStringLiteral("maps"), QStringLiteral("--qlm-graph-url"),
                                          QString::fromUtf8(form.graph), QStringLiteral("--target"), QString::fromUtf8(form.target)});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const QDir maps(sandbox.path(QStringLiteral("maps")));
    QStringList expected;
    for (const Map& map : form.maps) {
        expected.append(QString::fromUtf8(map.name) + QStringLiteral(".exr"));
        const auto surface = readImageAsRgbaFloats(maps.filePath(expected.back()));
        ASSERT_TRUE(surface) << map.name;
        std::vector<Texel> texels = map.texels;
        if (!map.constant.empty()) {
            EXPECT_EQ(surface->desc.width, 16u) << map.name;
            texels = {{0, 0, map.constant}, {15, 15, map.constant}};
        }
        for (const Texel& texel : texels)
            for (std::size_t c = 0; c < texel.value.size(); ++c)
                EXPECT_NEAR(reinterpret_cast<const float*>(surface->row(texel.y))[texel.x * 4 + c], texel.value[c], Tolerance)
                    << map.name << " (" << texel.x << ", " << texel.y << ") channel " << c;
    }
    expected.sort();
    EXPECT_EQ(maps.entryList(QDir::Files), expected);
}

// The value of a map's channel as the distiller made it: a normal map holds 0.5 + 0.5 n.
float decoded(const mi::neuraylib::Target_map& map, float stored)
{
    return map.kind == mi::neuraylib::TARGET_MAP_NORMAL ? 2.0f * stored - 1.0f : stored;
}

// Every texel of every map the run writes lies in the range its target gives the map.
TEST_P(DistillForms, keepEveryMapInItsRange)
{
    const Form& form = GetParam();
    const mi::neuraylib::Distilling_target* target = mi::neuraylib::find_distilling_target(form.target);
    ASSERT_TRUE(target) << form.target;
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_export"));
    const RunResult result = sandbox.run(
        {QStringLiteral("qlm-graph-distill"), QStringLiteral("mdl_export/distill_forms.qlm"),
         QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("mdl_export/mdl")), QStringLiteral("--od"),
         QStringLiteral("maps"), QStringLiteral("--size"), QStringLiteral("64"), QStringLiteral("--qlm-graph-url"),
         QString::fromUtf8(form.graph), QStringLiteral("--target"), QString::fromUtf8(form.target)});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const QDir maps(sandbox.path(QStringLiteral("maps")));
    for (const mi::neuraylib::Target_map& map : target->maps) {
        const QString file = maps.filePath(QString::fromUtf8(map.name) + QStringLiteral(".exr"));
        if (!QFile::exists(file))
            continue;
        const auto surface = readImageAsRgbaFloats(file);
        ASSERT_TRUE(surface) << map.name;
        const std::size_t channels = map.kind == mi::neuraylib::TARGET_MAP_SCALAR ? 1 : 3;
        for (std::uint32_t y = 0; y < surface->desc.height; ++y)
            for (std::uint32_t x = 0; x < surface->desc.width; ++x)
                for (std::size_t c = 0; c < channels; ++c) {
                    const float value = decoded(map, reinterpret_cast<const float*>(surface->row(y))[x * 4 + c]);
                    ASSERT_TRUE(value >= map.min - Tolerance && value <= map.max + Tolerance)
                        << map.name << " (" << x << ", " << y << ") channel " << c << ": " << value;
                }
    }
}

// Base colour (ue4) and diffuse colour, metallic, specular, roughness, normal, clear coat,
// opacity; the diffuse target's colour takes a Fresnel coat's tint at 0.04 of its weight.
const Form forms[] = {
    // A Fresnel coat over a metal is ue4's clear coat; the metal below keeps its colour.
    {"coat_over_metal",
     "ue4",
     {{"base_color", {0.75f, 0.5f, 0.25f}},
      {"metallic", one},
      {"roughness", {0.5f}},
      {"normal", flat},
      {"clearcoat_weight", {0.75f}},
      {"clearcoat_roughness", {0.25f}},
      {"clearcoat_normal", flat},
      {"opacity", one}}},
    {"coat_over_metal", "diffuse", {{"diffuse_color", {0.7575f, 0.515f, 0.2725f}}, {"diffuse_roughness", {0.5f}}}},
    // So is a custom-curve coat, over a diffuse too, and a coat tinted by a directional factor.
    {"curve_over_diffuse",
     "ue4",
     {{"base_color", {0.5f, 0.25f, 0.75f}},
      {"normal", flat},
      {"clearcoat_weight", {0.5f}},
      {"clearcoat_roughness", {0.25f}},
      {"clearcoat_normal", flat},
      {"opacity", one}}},
    {"tinted_coat",
     "ue4",
     {{"base_color", {0.5f, 0.5f, 0.5f}},
      {"normal", flat},
      {"clearcoat_weight", one},
      {"clearcoat_roughness", {0.25f}},
      {"clearcoat_normal", flat},
      {"opacity", one}}},
    {"tinted_coat", "diffuse", {{"diffuse_color", {0.52f, 0.51f, 0.5f}}, {"diffuse_roughness", {0.25f}}}},
    // The geometry's normal (0.6, 0, 0.8) is the baked normal; a layer's normal (1, 0, 0) of
    // weight 0.5 is blended half with the surface's.
    {"geometry_normal", "ue4", {{"base_color", {0.5f, 0.5f, 0.5f}}, {"normal", {0.8f, 0.5f, 0.9f}}, {"opacity", one}}},
    {"half_layer_normal",
     "ue4",
     {{"base_color", {0.375f, 0.375f, 0.375f}}, {"normal", {0.853553f, 0.5f, 0.853553f}}, {"opacity", one}}},
    // Glass reflects its tint squared and lets 0.9 x its tint's average through (thin or not);
    // the diffuse target keeps the tint.
    {"thin_glass",
     "ue4",
     {{"base_color", {0.25f, 0.5625f, 1.0f}},
      {"metallic", one},
      {"roughness", {0.0f}},
      {"normal", flat},
      {"opacity", {0.325f}}}},
    {"solid_glass",
     "ue4",
     {{"base_color", {0.25f, 0.5625f, 1.0f}},
      {"metallic", one},
      {"roughness", {0.0f}},
      {"normal", flat},
      {"opacity", {0.325f}}}},
    {"thin_glass", "diffuse", {{"diffuse_color", {0.5f, 0.75f, 1.0f}}, {"diffuse_roughness", {0.0f}}}},
    // A colour weight mixes channel by channel: white glossy x w + 0.5 x (1 - w); the metallic
    // is 0.75 / (0.75 + 0.375).
    {"colour_weighted",
     "ue4",
     {{"base_color", {0.625f, 0.75f, 0.875f}},
      {"metallic", {0.666667f}},
      {"specular", {0.0f}},
      {"roughness", {0.5f}},
      {"normal", flat},
      {"opacity", one}}},
    {"colour_weighted", "diffuse", {{"diffuse_color", {0.625f, 0.75f, 0.875f}}, {"diffuse_roughness", {0.5f}}}},
    // Roughness 0.25 along u and 0.75 along v: the smaller on ue4, the mean on the diffuse target.
    {"anisotropic",
     "ue4",
     {{"base_color", {0.5f, 0.5f, 0.5f}},
      {"metallic", one},
      {"roughness", {0.25f}},
      {"normal", flat},
      {"opacity", one}}},
    {"anisotropic", "diffuse", {{"diffuse_color", {0.5f, 0.5f, 0.5f}}, {"diffuse_roughness", {0.5f}}}},
    // Emission adds its intensity on the diffuse target (above 1), nothing on ue4.
    {"emissive", "ue4", {{"base_color", {0.25f, 0.5f, 0.75f}}, {"normal", flat}, {"opacity", one}}},
    {"emissive", "diffuse", {{"diffuse_color", {1.25f, 2.5f, 3.75f}}, {"diffuse_roughness", {0.0f}}}},
    // A measured BSDF reflects nothing.
    {"measured_half", "ue4", {{"base_color", {0.25f, 0.25f, 0.25f}}, {"normal", flat}, {"opacity", one}}},
    {"measured_half", "diffuse", {{"diffuse_color", {0.25f, 0.25f, 0.25f}}, {"diffuse_roughness", {0.0f}}}},
    // A metal's colour at normal incidence: ((n - 1)^2 + k^2) / ((n + 1)^2 + k^2), or a curve's
    // first value; a sheen is a glossy of its roughness.
    {"fresnel_metal",
     "ue4",
     {{"base_color", {5.0f / 17.0f, 0.25f, 5.0f / 17.0f}},
      {"metallic", one},
      {"roughness", {0.25f}},
      {"normal", flat},
      {"opacity", one}}},
    {"curve_metal",
     "ue4",
     {{"base_color", {0.5f, 0.25f, 0.75f}},
      {"metallic", one},
      {"roughness", {0.25f}},
      {"normal", flat},
      {"opacity", one}}},
    {"curve_metal", "diffuse", {{"diffuse_color", {0.5f, 0.25f, 0.75f}}, {"diffuse_roughness", {0.25f}}}},
    {"sheen",
     "ue4",
     {{"base_color", {0.5f, 0.25f, 0.75f}},
      {"metallic", one},
      {"roughness", {0.25f}},
      {"normal", flat},
      {"opacity", one}}},
    {"sheen", "diffuse", {{"diffuse_color", {0.5f, 0.25f, 0.75f}}, {"diffuse_roughness", {0.25f}}}},
    // Turned a quarter about (0.5, 0.5), the position (u, v) reads (v, 1 - u): at the top left
    // texel (u, v) = (0, 1) it is (1, 1), top right (1, 1) gives (1, 0), bottom left (0, 0) gives
    // (0, 1).
    {"rotated_position",
     "diffuse",
     {{"diffuse_color",
       {},
       {{0, 0, {1.0f, 1.0f, 0.0f}},
        {1023, 0, {1.0f, 0.0f, 0.0f}},
        {0, 1023, {0.0f, 1.0f, 0.0f}},
        {511, 511, {0.5f, 0.5f, 0.0f}}}},
      {"diffuse_roughness", {0.0f}}}},
    // A layer weight is clamped to [0, 1]: 3 x 128 / 255 takes the layer alone (the weight varies
    // over the surface as far as the form can tell, hence the metal mix).
    {"overweight_layer",
     "ue4",
     {{"base_color", {0.9f, 0.7f, 0.2f}},
      {"metallic", one},
      {"specular", {0.0f}},
      {"roughness", {0.3f}},
      {"normal", flat},
      {"opacity", one}}},
    {"overweight_layer", "diffuse", {{"diffuse_color", {0.9f, 0.7f, 0.2f}}, {"diffuse_roughness", {0.3f}}}},
    // Coats of weights 0.7 and 0.6 in one mix: the specular is at most 1, the base 1.3 x 0.5.
    {"overweight_coats",
     "ue4",
     {{"base_color", {0.65f, 0.65f, 0.65f}},
      {"metallic", {0.0f}},
      {"specular", one},
      {"roughness", {0.25f}},
      {"normal", flat},
      {"opacity", one}}},
    // A diffuse tint below 0 stays in the base colour, 0.4 + 0.5 x (-0.4, -0.2, -0.6), as the
    // SDK's does, but the metallic (0.4 / 0.3) is held to 1 and the diffuse_glossy diffuse
    // colour to 0.
    {"negative_tint",
     "ue4",
     {{"base_color", {0.2f, 0.3f, 0.1f}},
      {"metallic", one},
      {"specular", {0.0f}},
      {"roughness", {0.3f}},
      {"normal", flat},
      {"opacity", one}}},
    {"negative_tint",
     "diffuse_glossy",
     {{"diffuse_color", {0.0f, 0.0f, 0.0f}},
      {"glossy_color", {0.4f, 0.4f, 0.4f}},
      {"glossy_roughness", {0.3f}},
      {"glossy_weight", {0.5f}}}},
    // A cutout opacity of 3 x 128 / 255 is held to 1 on a material in the target's form.
    {"cutout_beyond", "ue4", {{"base_color", {0.5f, 0.5f, 0.5f}}, {"normal", flat}, {"opacity", one}}},
    // A material passed as an argument (unconnected: its default, another material) distils as
    // the material it is: a metal of 0.25 over its grey diffuse, its cutout of 0.8.
    {"coat_over_argument",
     "ue4",
     {{"base_color", {0.625f, 0.625f, 0.625f}},
      {"metallic", {0.4f}},
      {"specular", {0.0f}},
      {"roughness", {0.2f}},
      {"normal", flat},
      {"opacity", {0.8f}}}},
    {"coat_over_argument", "diffuse", {{"diffuse_color", {0.625f, 0.625f, 0.625f}}, {"diffuse_roughness", {0.2f}}}},
    // A diffuse transmission of 0.6 at 0.5 is cut out on ue4 as a transmitting glossy is, 0.5 x
    // 0.9 x 0.6 of the opacity, and its tint stays in the base colour; the diffuse target keeps it.
    {"diffuse_transmitting", "ue4", {{"base_color", {0.7f, 0.7f, 0.7f}}, {"normal", flat}, {"opacity", {0.73f}}}},
    {"diffuse_transmitting", "diffuse", {{"diffuse_color", {0.7f, 0.7f, 0.7f}}, {"diffuse_roughness", {0.0f}}}},
    // A directional factor over a metal as the layer of a weighted layer of 0.9 is a clear coat
    // of 0.9, the metal's roughness and the layer's normal, over the rest: the metal tinted by
    // the normal tint, 0.9 x (1, 0.5, 0.25), and the diffuse's 0.1 x 0.5.
    {"directional_under_weight",
     "ue4",
     {{"base_color", {0.95f, 0.5f, 0.275f}},
      {"metallic", {0.9f / 0.95f}},
      {"specular", {0.0f}},
      {"roughness", {0.35f}},
      {"normal", flat},
      {"clearcoat_weight", {0.9f}},
      {"clearcoat_roughness", {0.35f}},
      {"clearcoat_normal", flat},
      {"opacity", one}}},
    // A coat of ior 3 reflects 0.25 at normal incidence, 0.17 past the specular's 0.08: the
    // metallic takes it and the base colour is lifted toward the coat's white, 0.83 x 0.5 + 0.17.
    {"high_ior_coat",
     "ue4",
     {{"base_color", {0.585f, 0.585f, 0.585f}},
      {"metallic", {0.17f}},
      {"specular", one},
      {"roughness", {0.3f}},
      {"normal", flat},
      {"opacity", one}}},
    // A Fresnel coat of weight 0.75 over a metal on diffuse_glossy: the coat's white over the
    // metal's colour, 0.75 x 1 + 0.25 x (0.75, 0.5, 0.25).
    {"coat_over_metal", "diffuse_glossy", {{"glossy_color", {0.9375f, 0.875f, 0.8125f}}, {"glossy_roughness", {0.5f}}}},
    // A lobe that only transmits is a diffuse of its tint, cut out by 0.9 x its tint's average.
    {"transmit_only", "ue4", {{"base_color", {0.5f, 0.75f, 1.0f}}, {"normal", flat}, {"opacity", {0.325f}}}},
    // A directional factor over glossy lobes is a clear coat of weight 1 and their roughness;
    // it tints what lies below: 0.5 x (1, 0.5, 0.25) of metal and 0.25 x of diffuse.
    {"directional_over_layer",
     "ue4",
     {{"base_color", {0.75f, 0.375f, 0.1875f}},
      {"metallic", {0.666667f}},
      {"specular", {0.0f}},
      {"roughness", {0.25f}},
      {"normal", flat},
      {"clearcoat_weight", one},
      {"clearcoat_roughness", {0.25f}},
      {"clearcoat_normal", flat},
      {"opacity", one}}},
    // The two-tint form: folded, 0.08 of the reflection tint and 0.92 of the transmission tint;
    // on ue4 the reflection tint, and nothing cut out, as the SDK's bake of a thin sheet under
    // two tints gives (1, 0.5, 0.5) and the opacity 1.
    {"two_tints", "diffuse", {{"diffuse_color", {0.31f, 0.96f, 0.27f}}, {"diffuse_roughness", {0.0f}}}},
    {"two_tints",
     "ue4",
     {{"base_color", {1.0f, 0.5f, 0.5f}},
      {"metallic", one},
      {"roughness", {0.0f}},
      {"normal", flat},
      {"opacity", one}}},
    // A colour-weighted coat folds channel by channel: 0.5 + w x 0.04 x (1 - 0.5).
    {"colour_weighted_coat", "diffuse", {{"diffuse_color", {0.52f, 0.51f, 0.5f}}, {"diffuse_roughness", {0.25f}}}},
    // On ue4 it is a clear coat of the weight's luminance, 0.212671 + 0.5 x 0.715160.
    {"colour_weighted_coat",
     "ue4",
     {{"base_color", {0.5f, 0.5f, 0.5f}},
      {"normal", flat},
      {"clearcoat_weight", {0.570251f}},
      {"clearcoat_roughness", {0.25f}},
      {"clearcoat_normal", flat},
      {"opacity", one}}},
    // Metals of roughness 0.2 and 0.6 at 0.5 each: their weight-averaged roughness 0.4 on ue4, the
    // rougher one's on the diffuse target.
    {"two_roughnesses",
     "ue4",
     {{"base_color", {0.75f, 0.75f, 0.75f}},
      {"metallic", one},
      {"roughness", {0.4f}},
      {"normal", flat},
      {"opacity", one}}},
    {"two_roughnesses", "diffuse", {{"diffuse_color", {0.75f, 0.75f, 0.75f}}, {"diffuse_roughness", {0.6f}}}},
    // A texture is read wherever it is constructed: 128 / 255 everywhere.
    {"resource_in_body", "diffuse", greyDiffuse},
    {"resource_in_let", "diffuse", greyDiffuse},
    {"resource_in_helper", "diffuse", greyDiffuse},
    {"resource_in_nested_helper", "diffuse", greyDiffuse},
    {"resource_in_default", "diffuse", greyDiffuse},
    {"resource_in_helper_default", "diffuse", greyDiffuse},
    {"resource_in_struct", "diffuse", greyDiffuse},
    // A measured-curve factor inside a lacquer leaves the lacquer a dielectric coat: the specular
    // 1, no metal; on the diffuse target 0.228 = 0.2 x (1 - 0.04) + 0.04 x 0.9.
    {"lacquer_curve_factor",
     "ue4",
     {{"base_color", {0.2f, 0.4f, 0.6f}},
      {"metallic", {0.0f}},
      {"specular", one},
      {"roughness", {0.2f}},
      {"normal", flat},
      {"opacity", one}}},
    {"lacquer_curve_factor", "diffuse", {{"diffuse_color", {0.228f, 0.416f, 0.604f}}, {"diffuse_roughness", {0.2f}}}},
    // At the top over a metal the diffuse target takes the colour ue4 takes: the curve's first value.
    {"falloff_over_metal", "diffuse", {{"diffuse_color", {0.9f, 0.0f, 0.0f}}, {"diffuse_roughness", {0.3f}}}},
    // Dust as a curve layer of a diffuse covers 0.8 of what lies below: 0.8 x dust + 0.2 x (0.5
    // x a metal of 0.6 + 0.5 x a diffuse of 0.4), the metallic 0.06 / 0.7.
    {"dust_cover",
     "ue4",
     {{"base_color", {0.7f, 0.66f, 0.62f}},
      {"metallic", {0.0857f}},
      {"specular", {0.0f}},
      {"roughness", {0.4f}},
      {"normal", flat},
      {"opacity", one}}},
    {"dust_cover", "diffuse", {{"diffuse_color", {0.7f, 0.66f, 0.62f}}, {"diffuse_roughness", {0.4f}}}},
    // A blackbody of 3000 K is orange of luminance 1, added to the diffuse's 0.5.
    {"blackbody_emission", "diffuse", {{"diffuse_color", {2.2546f, 1.3492f, 0.7711f}}, {"diffuse_roughness", {0.0f}}}},
    // `?:` between BSDFs on a condition the bake decides: the side taken.
    {"bsdf_choice", "ue4", {{"base_color", {0.25f, 0.25f, 0.25f}}, {"normal", flat}, {"opacity", one}}},
    {"bsdf_choice", "diffuse", {{"diffuse_color", {0.25f, 0.25f, 0.25f}}, {"diffuse_roughness", {0.0f}}}},
    // A scene lookup bakes its default.
    {"scene_colour", "ue4", {{"base_color", {0.2f, 0.4f, 0.6f}}, {"normal", flat}, {"opacity", one}}},
    // A normal map of an unset texture is the surface's normal.
    {"unset_normal_map", "ue4", {{"base_color", {0.5f, 0.5f, 0.5f}}, {"normal", flat}, {"opacity", one}}},
};

// A module's texture file that is there but cannot be read (damaged, without pixels, of a format
// the runtime does not read) fails the run naming the file and why, and writes no map, as a
// missing file does, while the module's other materials distil; GIF and WebP are read as the
// program reads them elsewhere.
TEST(DistillTextureFiles, areReadOrFailTheRun)
{
    const QString data = QString::fromStdString(VornikTest::dataDir());
    QFile greyFile(data + QStringLiteral("/mdl_export/mdl/textures/grey.png"));
    ASSERT_TRUE(greyFile.open(QIODevice::ReadOnly));
    const QByteArray grey = greyFile.readAll();
    QByteArray noWidth = grey;
    noWidth.replace(16, 4, QByteArray(4, '\0')); // the header's width
    const auto file = [&](const char* relative) {
        QFile f(data + QLatin1Char('/') + QLatin1String(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A TIFF whose samples-per-pixel entry (tag 277, one SHORT) claims 65,535 channels.
    QByteArray manyChannels = file("image/fuzz/tif/corners.tif");
    const qsizetype samplesEntry = manyChannels.indexOf(QByteArray("\x15\x01\x03\x00\x01\x00\x00\x00", 8));
    ASSERT_GT(samplesEntry, 0);
    manyChannels.replace(samplesEntry + 8, 2, QByteArray("\xff\xff", 2));
    const struct
    {
        const char* what;
        QByteArray bytes;
        const char* reason;  // null: the file is read
        float value = -1.0f; // read: what the diffuse colour holds (negative: not compared)
    } cases[] = {
        {"damaged", grey.left(40), "damaged PNG file"},
        {"no pixel wide", noWidth, "cannot be read"},
        {"PSD", file("image/fuzz/psd/corners.psd"), "a PSD file, a format this plug-in does not read"},
        {"DDS", file("image/fuzz/dds/corners.dds"), "a DDS file, a format this plug-in does not read"},
        {"65,535 channels", manyChannels, "65535 samples per pixel"},
        {"GIF", file("mdl_export/mdl/textures/grey.gif"), nullptr, 128.0f / 255.0f},
        {"WebP", file("image/fuzz/webp/layout-lossy.webp"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        VornikSandbox sandbox;
        sandbox.copyData(QStringLiteral("mdl_export"));
        QFile texture(sandbox.path(QStringLiteral("mdl_export/mdl/textures/grey.png")));
        ASSERT_TRUE(texture.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    texture.write(c.bytes) == c.bytes.size());
        texture.close();
        const auto distil = [&](const char* graph) {
            return sandbox.run({QStringLiteral("qlm-graph-distill"), QStringLiteral("mdl_export/distill_forms.qlm"),
                                QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("mdl_export/mdl")),
                                QStringLiteral("--od"), QStringLiteral("maps"), QStringLiteral("--qlm-graph-url"),
                                QString::fromUtf8(graph), QStringLiteral("--target"), QStringLiteral("diffuse")});
        };
        const RunResult result = distil("resource_in_helper");
        const QDir maps(sandbox.path(QStringLiteral("maps")));
        if (!c.reason) {
            ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
            EXPECT_EQ(maps.entryList(QDir::Files),
                      QStringList({QStringLiteral("diffuse_color.exr"), QStringLiteral("diffuse_roughness.exr")}));
            const auto colour = readImageAsRgbaFloats(maps.filePath(QStringLiteral("diffuse_color.exr")));
            ASSERT_TRUE(colour);
            if (c.value >= 0.0f) {
                EXPECT_NEAR(reinterpret_cast<const float*>(colour->row(0))[0], c.value, Tolerance);
            }
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
        const QStringList errors = VornikTest::errorLines(result);
        ASSERT_EQ(errors.size(), 1) << result.out.toStdString();
        EXPECT_TRUE(errors.front().contains(QStringLiteral("grey.png")) &&
                    errors.front().contains(QLatin1String(c.reason)))
            << errors.front().toStdString();
        EXPECT_TRUE(maps.entryList(QDir::Files).isEmpty());
        // A material of the same module that reads no such file distils.
        EXPECT_EQ(distil("coat_over_metal").exitCode, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Graphs, DistillForms, ::testing::ValuesIn(forms), [](const ::testing::TestParamInfo<Form>& info) {
    return std::string(info.param.graph) + "_" + info.param.target;
});

} // namespace DistilledForms
