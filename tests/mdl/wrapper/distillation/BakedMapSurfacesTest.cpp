// The images of baked maps: which uniform values and uniform textures become which 16 x 16
// surfaces, and the in-place encoding of normal maps.

#include "mdl/wrapper/distillation/BakedMapSurfaces.h"
#include "image/surfaces/Surface.h"
#include "mdl/wrapper/values/MDLData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Zelk::Surfaces::SurfaceFormat;

struct ConstantCase
{
    const char* name;
    std::function<std::shared_ptr<Zelk::IRay::Data>()> value;
    SurfaceFormat format; // PF_UNKNOWN: no surface
    std::vector<float> pixel;
};

std::shared_ptr<Zelk::IRay::Data> colour(const std::vector<float>& components)
{
    auto value = Zelk::IRay::MDLColor::create(0, 0, 0);
    value->setComponents(components);
    return value;
}

std::shared_ptr<Zelk::IRay::Data> floats(const std::vector<float>& components)
{
    auto value = Zelk::IRay::MDLVector::createFloat(components.size());
    EXPECT_TRUE(value->setValues(components));
    return value;
}

TEST(BakedMapSurfaces, uniformValuesGiveFilledSixteenBySixteenSurfaces)
{
    using namespace Zelk::Surfaces;
    const ConstantCase cases[] = {
        {"grey colour", [] { return colour({0.5f}); }, PF_LUM32F, {0.5f}},
        {"colour", [] { return colour({0.25f, 0.5f, 0.75f}); }, PF_RGB32F, {0.25f, 0.5f, 0.75f}},
        {"colour with alpha", [] { return colour({0.25f, 0.5f, 0.75f, 0.125f}); }, PF_RGBA32F, {0.25f, 0.5f, 0.75f, 0.125f}},
        {"colour of two", [] { return colour({0.25f, 0.5f}); }, PF_UNKNOWN, {}},
        {"float", [] { return Zelk::IRay::MDLFloat::create(0.375f); }, PF_LUM32F, {0.375f}},
        {"float3", [] { return floats({-1.0f, 0.0f, 1.0f}); }, PF_RGB32F, {-1.0f, 0.0f, 1.0f}},
        {"float4", [] { return floats({1, 2, 3, 4}); }, PF_RGBA32F, {1, 2, 3, 4}},
        {"float2", [] { return floats({1, 2}); }, PF_UNKNOWN, {}},
        {"int3", [] { return Zelk::IRay::MDLVector::createInt(3); }, PF_UNKNOWN, {}},
        {"bool", [] { return Zelk::IRay::MDLBoolean::create(true); }, PF_UNKNOWN, {}},
    };
    for (const ConstantCase& c : cases) {
        const auto surface = Zelk::IRay::constantMapSurface(*c.value());
        if (c.format == PF_UNKNOWN) {
            EXPECT_FALSE(surface) << c.name;
            continue;
        }
        ASSERT_TRUE(surface && surface->hasPixels()) << c.name;
        EXPECT_EQ(surface->desc.pixelFormat, c.format) << c.name;
        EXPECT_EQ(surface->desc.width, 16u) << c.name;
        EXPECT_EQ(surface->desc.height, 16u) << c.name;
        EXPECT_EQ(surface->desc.stride, int64_t(16 * c.pixel.size() * sizeof(float))) << c.name;
        const auto* first = reinterpret_cast<const float*>(surface->pixels);
        for (std::size_t i = 0; i < 16 * 16 * c.pixel.size(); ++i)
            ASSERT_EQ(first[i], c.pixel[i % c.pixel.size()]) << c.name << " at " << i;
    }
}

TEST(BakedMapSurfaces, normalEncodingRewritesEachRowAndLeavesThePaddingAlone)
{
    // Two RGB32F pixels per row (7 floats: 6 of them pixels), three rows, padding marked.
    std::vector<float> block{-1, 0, 1, 0.5f, -0.5f, 0, 9, //
                             1, 1, 1, -1, -1, -1, 9,      //
                             0, 0, 0, 0, 0, 0, 9};
    Zelk::Surfaces::SurfaceDesc desc(2, 3, Zelk::Surfaces::PF_RGB32F);
    desc.stride = 7 * sizeof(float);
    Zelk::Surfaces::Surface surface(reinterpret_cast<unsigned char*>(block.data()), desc);
    Zelk::IRay::encodeNormalMap(surface);
    EXPECT_EQ(block, (std::vector<float>{0, 0.5f, 1, 0.75f, 0.25f, 0.5f, 9, //
                                         1, 1, 1, 0, 0, 0, 9,               //
                                         0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 9}));
}

// A baked texture whose texels all hold one value is written as small as a constant map (a
// one-colour render bakes so); one differing texel keeps it whole.
TEST(BakedMapSurfaces, aTextureOfOneValueGivesASixteenBySixteenSurface)
{
    using namespace Zelk::Surfaces;
    const auto baked = [](const std::vector<float>& texel, bool oneDiffers) {
        auto surface = makeSharedSurface(Surface(SurfaceDesc(32, 32, PF_RGB32F), 64));
        fillSurface(*surface, texel[0], texel[1], texel[2], 1.0f);
        if (oneDiffers)
            reinterpret_cast<float*>(surface->row(31))[31 * 3 + 2] += 0.125f;
        return surface;
    };
    const auto colour = Zelk::IRay::textureMapSurface(baked({0.25f, 0.5f, 0.75f}, false), "base_color");
    ASSERT_TRUE(colour && colour->hasPixels());
    EXPECT_EQ(colour->desc.width, 16u);
    EXPECT_EQ(colour->desc.height, 16u);
    const auto* last = reinterpret_cast<const float*>(colour->row(15)) + 15 * 3;
    EXPECT_EQ(std::vector<float>(last, last + 3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    // A normal map is encoded after it is made small.
    const auto normal = Zelk::IRay::textureMapSurface(baked({0.0f, 0.0f, 1.0f}, false), "normal");
    ASSERT_TRUE(normal && normal->hasPixels());
    EXPECT_EQ(normal->desc.width, 16u);
    const auto* texel = reinterpret_cast<const float*>(normal->row(0));
    EXPECT_EQ(std::vector<float>(texel, texel + 3), (std::vector<float>{0.5f, 0.5f, 1.0f}));
    const auto varying = Zelk::IRay::textureMapSurface(baked({0.25f, 0.5f, 0.75f}, true), "base_color");
    ASSERT_TRUE(varying && varying->hasPixels());
    EXPECT_EQ(varying->desc.width, 32u);
    EXPECT_EQ(varying->desc.height, 32u);
}

// Half and full floats go to EXR, integer components to PNG; the baker gives floats only, so
// every distilled map is an EXR.
TEST(BakedMapSurfaces, fileExtensionFollowsTheComponentType)
{
    using namespace Zelk::Surfaces;
    const std::pair<SurfaceFormat, const char*> cases[] = {
        {PF_RGB32F, "normal.exr"}, {PF_LUM16F, "normal.exr"}, {PF_RGBA16, "normal.png"}, {PF_RGB8, "normal.png"}};
    for (const auto& [format, file] : cases)
        EXPECT_EQ(Zelk::IRay::bakedMapFileName("normal", Surface(nullptr, SurfaceDesc(1, 1, format))), QLatin1String(file))
            << surfaceFormatName(format);
}

} // namespace
