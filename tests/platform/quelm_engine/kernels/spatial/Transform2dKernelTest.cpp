/*
 * Compares renderTransform2d with a reference implementation over the shared spatial cases, then
 * checks results that can be worked out by hand: the identity, a constant image and the matte
 * border of a shrunken one. For the comparison, an input is turned into mip levels by the engine's
 * own MipChain and those levels are handed to the reference. The comparison therefore covers level
 * choice, mapping, filtering and matte, while the building of the levels is common to both sides.
 */
#include "platform/quelm_engine/src/image/MipChain.h"
#include "platform/quelm_engine/src/kernels/spatial/Transform2d.h"
#include "tests/platform/quelm_engine/kernels/spatial/SpatialCases.h"
#include "tests/platform/quelm_engine/reference/SpatialKernelsReference.h"

#include <gtest/gtest.h>

#include <cstring>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::fromEngine;

// Gives the reference the same levels the engine's chain holds. The chain takes its base image by
// move, so the caller's const image is first duplicated, row by row, and stays usable as the
// kernel's input.
std::vector<QuelmReference::RefImage> mipLevels(const NodeImage& image)
{
    NodeImage copy = *NodeImage::create(image.width(), image.height(), image.format());
    for (uint32_t y = 0; y < image.height(); ++y)
        std::memcpy(copy.row(y), image.row(y), image.rowBytes());
    const auto chain = MipChain::build(std::move(copy));
    std::vector<QuelmReference::RefImage> levels;
    for (std::size_t k = 0; k < chain->levelCount(); ++k)
        levels.push_back(fromEngine(chain->level(k)));
    return levels;
}

// Fills in everything but the frame, which each test sets afterwards because it depends on the
// tiling mode and pixel size. An empty level leaves the choice of mip level to the kernel; a
// number fixes it.
Transform2dSettings transform(std::array<double, 4> matrix, std::array<double, 2> offset, SampleFilter filter,
                              std::optional<double> level, Texel matte)
{
    Transform2dSettings settings;
    settings.matrix = matrix;
    settings.offset = offset;
    settings.filter = filter;
    settings.manualMipLevel = level;
    settings.matte = matte;
    return settings;
}

TEST(Transform2dKernel, MatchesReference)
{
    // Four different values, so that a matte written to the wrong channel shows up as a mismatch.
    const Texel matte{0.2f, 0.4f, 0.6f, 0.8f};
    // The manual level 1.6 falls between two levels, and 40.0 lies past the end of the chain for
    // these small inputs, so the clamping to the last level is compared too. The singular matrix
    // has determinant 1 x 1 - 2 x 0.5 = 0 and so no inverse to map output pixels back to the
    // input.
    const std::vector<Transform2dSettings> settingsTable = {
        transform({1, 0, 0, 1}, {0, 0}, SampleFilter::Bilinear, std::nullopt, matte),
        transform({1, 0, 0, 1}, {0.3, -0.45}, SampleFilter::Nearest, std::nullopt, matte),
        // Rotation by 30 degrees with a shift; a magnification; a minification picking
        // mip levels automatically; a shear with a manual level; a mirror.
        transform({0.8660254, -0.5, 0.5, 0.8660254}, {0.1, 0.05}, SampleFilter::Bilinear, std::nullopt, matte),
        transform({2.5, 0, 0, 1.5}, {0, 0}, SampleFilter::Bilinear, std::nullopt, matte),
        transform({0.3, 0.1, -0.05, 0.2}, {0, 0.2}, SampleFilter::Bilinear, std::nullopt, matte),
        transform({0.25, 0, 0, 0.25}, {0, 0}, SampleFilter::Nearest, std::nullopt, matte),
        transform({1, 0.4, 0, 1}, {0, 0}, SampleFilter::Bilinear, 1.6, matte),
        transform({-1, 0, 0, 1}, {0.25, 0}, SampleFilter::Bilinear, 40.0, matte),
        // Singular: the matte everywhere.
        transform({1, 2, 0.5, 1}, {0, 0}, SampleFilter::Bilinear, std::nullopt, matte),
    };
    for (const SpatialCase& c : spatialCases()) {
        SCOPED_TRACE(c.describe());
        // Inputs of another size than the node: the transformation reads them in UV.
        const NodeImage input = randomImage(c.size.width * 2 + 1, c.size.height + 2, c.format, 41);
        // The levels depend on the input alone, so one set serves the whole settings table. The
        // input is 2w + 1 by h + 2: a 16 x 16 node reads a 33 x 18 image, which already scales the
        // two axes differently under the identity matrix.
        const auto levels = mipLevels(input);
        for (std::size_t i = 0; i < settingsTable.size(); ++i) {
            // A copy, because the table is const and shared by the cases while the frame belongs
            // to the current one.
            Transform2dSettings settings = settingsTable[i];
            settings.frame = c.frame();
            NodeImage output = *NodeImage::create(c.size.width, c.size.height, c.format);
            ASSERT_TRUE(renderTransform2d(input, output, settings).ok());
            EXPECT_TRUE(matchesReference(output,
                                         QuelmReference::referenceTransform2d(levels, c.size.width, c.size.height,
                                                                              output.channels(), settings),
                                         Tolerance::spatial()))
                << "setting " << i;
        }
    }
}

TEST(Transform2dKernel, MipLevelsOfInputsOfTheOtherChannelCount)
{
    // An input four times the node's size under the identity: four input texels per output
    // pixel read level 2 of the chain, in the output's channel count.
    const struct {
        StorageFormat input, output;
    } pairs[] = {{StorageFormat::RGBA8, StorageFormat::GrayF32}, {StorageFormat::Gray16, StorageFormat::RGBAF32}};
    for (const auto& pair : pairs) {
        const NodeImage input = randomImage(40, 24, pair.input, 43);
        NodeImage output = *NodeImage::create(10, 6, pair.output);
        Transform2dSettings settings =
            transform({1, 0, 0, 1}, {0.05, 0}, SampleFilter::Bilinear, std::nullopt, {0.1f, 0.2f, 0.3f, 0.4f});
        // Tiling 2 wraps y but not x, so the shift along x can bring the matte into the picture at
        // one side.
        settings.frame = {SampleAddressing::fromTilingMode(2), 1.0, 1.0};
        ASSERT_TRUE(renderTransform2d(input, output, settings).ok());
        EXPECT_TRUE(matchesReference(output,
            QuelmReference::referenceTransform2d(mipLevels(input), 10, 6, output.channels(), settings),
            Tolerance::spatial()))
            << storageFormatName(pair.input) << " into " << storageFormatName(pair.output);
    }
}

// At equal sizes each output centre falls on an input centre: column x samples u = (x + 0.5) / 19.
// Bilinear then gives its whole weight to one texel and agrees with nearest, and no sample lies
// outside, so the tiling mode and the pixel size must not matter.
TEST(Transform2dKernel, IdentityReturnsTheInput)
{
    for (StorageFormat format : allStorageFormats())
        for (uint32_t tiling = 0; tiling < 4; ++tiling)
            for (SampleFilter filter : {SampleFilter::Bilinear, SampleFilter::Nearest}) {
                const NodeImage input = randomImage(19, 8, format, 42);
                NodeImage output = *NodeImage::create(19, 8, format);
                // Matrix, offset and mip level keep their defaults, so the test also requires that
                // default settings mean the identity.
                Transform2dSettings settings;
                settings.filter = filter;
                settings.frame = {SampleAddressing::fromTilingMode(tiling), 0.5, 1.0};
                ASSERT_TRUE(renderTransform2d(input, output, settings).ok());
                EXPECT_TRUE(matchesReference(output, fromEngine(input), {0.0, 1e-6}))
                    << storageFormatName(format) << " tiling " << tiling;
            }
}

TEST(Transform2dKernel, ConstantImagesStayConstantWhenTiled)
{
    for (StorageFormat format : allStorageFormats()) {
        const NodeImage input = filledImage(16, 12, format, 0.45f);
        NodeImage output = *NodeImage::create(16, 12, format);
        Transform2dSettings settings =
            transform({0.6, -0.7, 0.9, 0.4}, {0.13, 0.7}, SampleFilter::Bilinear, std::nullopt, {0, 0, 0, 0});
        // Tiling 3 wraps both axes, so no pixel may show the matte; its zeros would stand out
        // against 0.45.
        settings.frame = {SampleAddressing::fromTilingMode(3), 1.0, 1.0};
        ASSERT_TRUE(renderTransform2d(input, output, settings).ok());
        // The expected value is read back from the input because integer stores round it: 0.45 x
        // 255 = 114.75 is not a whole RGBA8 code.
        EXPECT_TRUE(isUniform(output, input.channel(0, 0, 0), 1e-6)) << storageFormatName(format);
    }
}

TEST(Transform2dKernel, UntiledAxesShowTheMatteOutsideTheInput)
{
    // Scaling down by 2 about the centre leaves a border of matte on the untiled axis
    // only: tiling 1 wraps x, so only rows near the top and bottom are matte.
    const NodeImage input = filledImage(8, 8, StorageFormat::GrayF32, 1.0f);
    NodeImage output = *NodeImage::create(8, 8, StorageFormat::GrayF32);
    Transform2dSettings settings =
        transform({0.5, 0, 0, 0.5}, {0, 0}, SampleFilter::Nearest, 0.0, {0.25f, 0.25f, 0.25f, 0.25f});
    settings.frame = {SampleAddressing::fromTilingMode(1), 1.0, 1.0};
    ASSERT_TRUE(renderTransform2d(input, output, settings).ok());
    // Row y has its centre at v = (y + 0.5) / 8 and reads the input at (v - 0.5) / 0.5 + 0.5. Row
    // 1 gives -0.125, outside, and row 2 gives 0.125, inside; likewise row 5 gives 0.875 and row 6
    // gives 1.125. Columns 0 and 7 fall outside in the same way, but x wraps, so rows 2 and 5 show
    // the input even there. Both 0.25 and 1.0 are exact in float, which allows EXPECT_EQ.
    EXPECT_EQ(output.channel(0, 0, 0), 0.25f);
    EXPECT_EQ(output.channel(0, 1, 0), 0.25f);
    EXPECT_EQ(output.channel(0, 2, 0), 1.0f);
    EXPECT_EQ(output.channel(7, 5, 0), 1.0f);
    EXPECT_EQ(output.channel(7, 6, 0), 0.25f);
}

} // namespace
} // namespace QuelmEngineTest
