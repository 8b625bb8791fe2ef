#include "platform/quelm_engine/src/image/ImageSampler.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRaster.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"
#include "tests/platform/quelm_engine/kernels/spatial/SpatialCases.h"
#include "tests/platform/quelm_engine/reference/FxMapReference.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::FxRasterScene;
using QuelmReference::RefImage;

// Sizes of the comparisons: the common ones, and sizes that cross the rasteriser's tile
// columns and row bands unevenly.
std::vector<TestSize> rasterSizes()
{
    std::vector<TestSize> sizes = comparisonSizes();
    sizes.push_back({200, 37});
    sizes.push_back({256, 64});
    return sizes;
}

// Random patterns of every shape, partly outside the image (wrapped copies), mirrored,
// rotated, with negative colours and both blending modes.
std::vector<FxPatternInstance> randomShapes(uint32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    auto uniform = [&random](double low, double high) {
        return float(std::uniform_real_distribution<double>(low, high)(random));
    };
    std::vector<FxPatternInstance> instances(count);
    for (uint32_t i = 0; i < count; ++i) {
        FxPatternInstance& p = instances[i];
        p.centreX = uniform(-0.3, 1.3);
        p.centreY = uniform(-0.3, 1.3);
        p.halfX = uniform(0.03, 0.45) * (i % 7 == 3 ? -1.0f : 1.0f);
        p.halfY = uniform(0.03, 0.45);
        p.rotation = uniform(-1.0, 1.0);
        p.variation = uniform(0.0, 1.0);
        for (float& c : p.colour)
            c = uniform(-0.4, 1.0);
        p.blend = FxBlend(i % 3);
        p.shapeOrImage = i % 18; // 17 draws the square
    }
    return instances;
}

FxRasterScene sceneOf(const NodeImage& output, uint32_t tiling)
{
    FxRasterScene scene;
    scene.width = output.width();
    scene.height = output.height();
    scene.channels = output.channels();
    scene.tiling = tiling;
    scene.backgroundColour = {0.2, 0.1, 0.3, 0.4};
    return scene;
}

FxMapRasterSettings settingsOf(const FxRasterScene& scene)
{
    FxMapRasterSettings settings;
    settings.tiling = scene.tiling;
    for (uint32_t i = 0; i < 4; ++i) {
        settings.renderRegion[i] = float(scene.renderRegion[i]);
        settings.backgroundColour[i] = float(scene.backgroundColour[i]);
    }
    return settings;
}

// The reference with the pixels next to a pattern's discontinuity taken from the engine:
// there a float kernel may land on either side. They must stay a small minority.
::testing::AssertionResult matchesSteadyReference(const NodeImage& output, RefImage expected,
                                                  const std::vector<uint8_t>& unsteady)
{
    const RefImage actual = QuelmReference::fromEngine(output);
    uint32_t skipped = 0;
    for (uint32_t y = 0; y < expected.height; ++y)
        for (uint32_t x = 0; x < expected.width; ++x)
            if (unsteady[std::size_t(y) * expected.width + x]) {
                ++skipped;
                for (uint32_t c = 0; c < expected.channels; ++c)
                    expected.at(x, y, c) = actual.at(x, y, c);
            }
    if (skipped * 20 > expected.width * expected.height + 20)
        return ::testing::AssertionFailure() << skipped << " of " << expected.width * expected.height
                                             << " pixels lie on a discontinuity";
    return matchesReference(output, expected, Tolerance::spatial());
}

TEST(FxMapRaster, ShapesMatchReference)
{
    // Every format, size and tiling mode; a render region that clips in the second half.
    for (StorageFormat format : allStorageFormats())
        for (const TestSize& size : rasterSizes())
            for (uint32_t tiling = 0; tiling < 4; ++tiling) {
                std::ostringstream name;
                name << storageFormatName(format) << " " << size.width << "x" << size.height << " tiling " << tiling;
                SCOPED_TRACE(name.str());
                NodeImage output = *NodeImage::create(size.width, size.height, format);
                FxRasterScene scene = sceneOf(output, tiling);
                if (tiling >= 2)
                    scene.renderRegion = {0.1, 0.8, 0.25, 0.9};
                const std::vector<FxPatternInstance> instances = randomShapes(36, 7 + tiling + size.width);
                ASSERT_TRUE(rasteriseFxMap(instances, settingsOf(scene), output).ok());
                std::vector<uint8_t> unsteady;
                const RefImage expected = QuelmReference::referenceFxMapRaster(instances, scene, unsteady);
                EXPECT_TRUE(matchesSteadyReference(output, expected, unsteady));
            }
}

TEST(FxMapRaster, ImagePatternsMatchReference)
{
    // Images of every format read by colour and gray FX-maps, with both filters, straight
    // and premultiplied, stretched and squeezed, rotated.
    const std::vector<StorageFormat> outputs = {StorageFormat::RGBAF32, StorageFormat::GrayF32, StorageFormat::RGBA8};
    for (StorageFormat imageFormat : allStorageFormats())
        for (StorageFormat outputFormat : outputs) {
            SCOPED_TRACE(std::string(storageFormatName(imageFormat)) + " into " + storageFormatName(outputFormat));
            // Alpha well away from 0: premultiplied texels are divided by it.
            const NodeImage pattern = randomImage(13, 8, imageFormat, 17, 0.2f, 1.0f);
            NodeImage output = *NodeImage::create(61, 40, outputFormat);
            FxRasterScene scene = sceneOf(output, 3);
            scene.images.push_back(QuelmReference::fromEngine(pattern));
            std::vector<FxPatternInstance> instances = randomShapes(10, 3);
            for (uint32_t i = 0; i < instances.size(); ++i) {
                instances[i].image = true;
                instances[i].shapeOrImage = 0;
                instances[i].imagePremultiplied = i % 2 == 1;
                instances[i].imageFiltering = i % 3 == 0 ? FxImageFiltering::Nearest : FxImageFiltering::Bilinear;
            }
            FxMapRasterSettings settings = settingsOf(scene);
            settings.images.push_back({&pattern, nullptr});
            ASSERT_TRUE(rasteriseFxMap(instances, settings, output).ok());
            std::vector<uint8_t> unsteady;
            const RefImage expected = QuelmReference::referenceFxMapRaster(instances, scene, unsteady);
            EXPECT_TRUE(matchesSteadyReference(output, expected, unsteady));
        }
}

TEST(FxMapRaster, MipmappedImagesReadTheLevelOfTheirFootprint)
{
    // A 16 x 16 checkerboard drawn 4 pixels wide: 4 texels per pixel, level 2, whose texels
    // are the means of 4 x 4 blocks (0.5). Nearest reads the checkers of level 0.
    NodeImage checker = *NodeImage::create(16, 16, StorageFormat::GrayF32);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            checker.setChannel(x, y, 0, float((x + y) % 2));
    NodeImage copy = *NodeImage::create(16, 16, StorageFormat::GrayF32);
    for (uint32_t y = 0; y < 16; ++y)
        std::memcpy(copy.row(y), checker.row(y), checker.rowBytes());
    const MipChain mips = *MipChain::build(std::move(copy));
    FxPatternInstance p;
    p.centreX = p.centreY = 0.5f;
    p.halfX = p.halfY = 0.125f;
    p.colour = {1.0f, 0.0f, 0.0f, 0.0f};
    p.image = true;
    FxMapRasterSettings settings;
    settings.images.push_back({&checker, &mips});
    for (FxImageFiltering filtering : {FxImageFiltering::BilinearMipmaps, FxImageFiltering::Nearest}) {
        p.imageFiltering = filtering;
        NodeImage output = *NodeImage::create(16, 16, StorageFormat::GrayF32);
        ASSERT_TRUE(rasteriseFxMap({p}, settings, output).ok());
        bool allHalf = true;
        for (uint32_t y = 6; y < 10; ++y)
            for (uint32_t x = 6; x < 10; ++x)
                allHalf = allHalf && std::fabs(output.channel(x, y, 0) - 0.5f) < 1e-6f;
        EXPECT_EQ(allHalf, filtering == FxImageFiltering::BilinearMipmaps) << int(filtering);
        EXPECT_EQ(output.channel(5, 5, 0), 0.0f);
    }
}

TEST(FxMapRaster, ImageIndexWithoutImageDrawsNothing)
{
    NodeImage output = *NodeImage::create(16, 16, StorageFormat::GrayF32);
    FxPatternInstance p;
    p.centreX = p.centreY = 0.5f;
    p.halfX = p.halfY = 0.5f;
    p.colour = {1.0f, 1.0f, 1.0f, 1.0f};
    p.image = true;
    p.shapeOrImage = 2;
    FxMapRasterSettings settings;
    ASSERT_TRUE(rasteriseFxMap({p}, settings, output).ok());
    EXPECT_TRUE(isUniform(output, 0.0f, 0.0));
}

// 8- and 16-bit pattern images are read as floats once when they are no larger than the
// output, and code by code otherwise: both give the bits of drawing the same values stored
// as floats, in either kind of output.
TEST(FxMapRaster, IntegerPatternImagesDrawTheirFloatValues)
{
    for (StorageFormat imageFormat : {StorageFormat::RGBA8, StorageFormat::Gray16})
        for (StorageFormat outputFormat : {StorageFormat::RGBAF32, StorageFormat::GrayF32})
            for (uint32_t side : {24u, 96u}) { // the 48 x 32 image: read by code, then widened
                SCOPED_TRACE(std::string(storageFormatName(imageFormat)) + " into " + storageFormatName(outputFormat) +
                             " of side " + std::to_string(side));
                const NodeImage codes = randomImage(48, 32, imageFormat, 29, 0.2f, 1.0f);
                NodeImage floats = *NodeImage::create(48, 32, StorageFormat::RGBAF32);
                for (uint32_t y = 0; y < codes.height(); ++y)
                    for (uint32_t x = 0; x < codes.width(); ++x)
                        floats.setTexel(x, y, codes.texel(x, y));
                std::vector<FxPatternInstance> instances = randomShapes(12, 7);
                for (uint32_t i = 0; i < instances.size(); ++i) {
                    instances[i].image = true;
                    instances[i].shapeOrImage = 0;
                    instances[i].imagePremultiplied = i % 2 == 1;
                    instances[i].imageFiltering = i % 3 == 0 ? FxImageFiltering::Nearest : FxImageFiltering::Bilinear;
                }
                auto render = [&](const NodeImage& pattern) {
                    NodeImage output = *NodeImage::create(side, side, outputFormat);
                    FxMapRasterSettings settings;
                    settings.images.push_back({&pattern, nullptr});
                    EXPECT_TRUE(rasteriseFxMap(instances, settings, output).ok());
                    return output;
                };
                const NodeImage fromCodes = render(codes), fromFloats = render(floats);
                for (uint32_t y = 0; y < side; ++y)
                    ASSERT_EQ(std::memcmp(fromCodes.row(y), fromFloats.row(y), fromCodes.rowBytes()), 0) << "row " << y;
            }
}

TEST(FxMapRaster, ResultDoesNotDependOnTheThreadCount)
{
    // Many overlapping additive patterns in float: any change in the order per pixel shows.
    std::vector<FxPatternInstance> instances = randomShapes(400, 11);
    for (FxPatternInstance& p : instances) {
        p.halfX *= 0.5f;
        p.halfY *= 0.5f;
        p.blend = FxBlend::AddSub;
    }
    auto render = [&](int threads) {
        NodeImage output = *NodeImage::create(300, 190, StorageFormat::RGBAF32);
        tbb::task_arena arena(threads);
        arena.execute([&] { EXPECT_TRUE(rasteriseFxMap(instances, FxMapRasterSettings{}, output).ok()); });
        return output;
    };
    const NodeImage one = render(1);
    for (int threads : {2, 8}) {
        const NodeImage many = render(threads);
        for (uint32_t y = 0; y < one.height(); ++y)
            ASSERT_EQ(std::memcmp(one.row(y), many.row(y), one.rowBytes()), 0) << threads << " threads, row " << y;
    }
}

TEST(FxMapRaster, AntiAliasedDiscCoversItsArea)
{
    // The one-pixel ramp of a hard edge is centred on the edge: the coverage sums to the
    // disc's area for any sub-pixel position (a ramp off by half a pixel would miss it by
    // half the perimeter, about 63).
    for (float offset : {0.0f, 0.13f, 0.5f, 0.77f}) {
        NodeImage output = *NodeImage::create(64, 64, StorageFormat::GrayF32);
        FxPatternInstance disc;
        disc.centreX = (32.0f + offset) / 64.0f;
        disc.centreY = (31.0f - offset) / 64.0f;
        disc.halfX = disc.halfY = 20.0f / 64.0f;
        disc.colour = {1.0f, 0.0f, 0.0f, 0.0f};
        disc.shapeOrImage = 1;
        ASSERT_TRUE(rasteriseFxMap({disc}, FxMapRasterSettings{}, output).ok());
        double area = 0.0;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const float v = output.channel(x, y, 0);
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, 1.0f);
                area += v;
            }
        EXPECT_NEAR(area, 3.14159265358979 * 20.0 * 20.0, 6.0) << "offset " << offset;
    }
}

TEST(FxMapRaster, BackgroundImageOfAnotherSizeIsSampledAndRegionKeepsIt)
{
    // Outside the render region the background stays; a pattern covering everything adds
    // inside it only.
    const NodeImage background = randomImage(8, 8, StorageFormat::RGBAF32, 5);
    NodeImage output = *NodeImage::create(16, 16, StorageFormat::RGBAF32);
    FxMapRasterSettings settings;
    settings.background = &background;
    settings.renderRegion = {0.5f, 1.0f, 0.0f, 1.0f};
    FxPatternInstance square;
    square.centreX = square.centreY = 0.5f;
    square.halfX = square.halfY = 0.5f;
    square.colour = {0.25f, 0.25f, 0.25f, 0.25f};
    ASSERT_TRUE(rasteriseFxMap({square}, settings, output).ok());
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const Texel want = sampleImage(background, (x + 0.5) / 16.0, (y + 0.5) / 16.0, SampleFilter::Bilinear,
                                           SampleAddressing::fromTilingMode(3));
            for (uint32_t c = 0; c < 4; ++c)
                ASSERT_NEAR(output.channel(x, y, c), want[c] + (x >= 8 ? 0.25f : 0.0f), 1e-6) << x << ", " << y;
        }
}

TEST(FxMapRaster, DegenerateInstancesDrawNothing)
{
    // Values a tree's functions may give: none of them draws, none of them disturbs the
    // background (or reads outside the canvas).
    const float nan = std::nanf(""), inf = INFINITY;
    const struct {
        const char* name;
        float centre, half, rotation;
    } cases[] = {
        {"zero size", 0.5f, 0.0f, 0.0f},      {"tiny size", 0.5f, 1e-20f, 0.0f},
        {"size not a number", 0.5f, nan, 0.0f}, {"infinite size", 0.5f, inf, 0.0f},
        {"centre not a number", nan, 0.2f, 0.0f}, {"infinite centre", -inf, 0.2f, 0.0f},
        {"rotation not a number", 0.5f, 0.2f, nan}, {"far away", 3e9f, 0.2f, 0.0f},
    };
    for (uint32_t tiling : {0u, 3u})
        for (const auto& c : cases) {
            if (tiling != 0 && std::isfinite(c.centre) && c.centre > 1.0f)
                continue; // a far pattern wraps into a tiled image

            FxPatternInstance p;
            p.centreX = p.centreY = c.centre;
            p.halfX = p.halfY = c.half;
            p.rotation = c.rotation;
            p.colour = {1.0f, 1.0f, 1.0f, 1.0f};
            FxMapRasterSettings settings;
            settings.tiling = tiling;
            settings.backgroundColour = {0.25f, 0.25f, 0.25f, 0.25f};
            NodeImage output = *NodeImage::create(9, 7, StorageFormat::RGBAF32);
            ASSERT_TRUE(rasteriseFxMap({p}, settings, output).ok()) << c.name;
            EXPECT_TRUE(isUniform(output, 0.25f, 0.0)) << c.name << ", tiling " << tiling;
        }
    // A render region that is not a number reads as the whole image.
    FxMapRasterSettings settings;
    settings.renderRegion = {nan, nan, 0.0f, 1.0f};
    FxPatternInstance square;
    square.centreX = square.centreY = 0.5f;
    square.halfX = square.halfY = 0.5f;
    square.colour = {0.5f, 0.5f, 0.5f, 0.5f};
    NodeImage output = *NodeImage::create(9, 7, StorageFormat::RGBAF32);
    ASSERT_TRUE(rasteriseFxMap({square}, settings, output).ok());
    EXPECT_TRUE(isUniform(output, 0.5f, 0.0));
}

TEST(FxMapRaster, StopEndsWithStatusStopped)
{
    NodeImage output = *NodeImage::create(64, 64, StorageFormat::GrayF32);
    FxMapRasterSettings settings;
    settings.stopRequested = [] { return true; };
    EXPECT_EQ(rasteriseFxMap(randomShapes(5, 1), settings, output).status, QuelmStatus_Stopped);
}

} // namespace
} // namespace QuelmEngineTest
