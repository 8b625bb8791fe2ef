/*
 * Tests the warp, directional warp, emboss and normal map kernels. Each has a comparison with its
 * reference that crosses a small settings table with the shared spatial cases; kernel and
 * reference get the same images and the same settings object, and the result must agree within the
 * spatial tolerance. Tests with results known in advance follow for single properties: the
 * distance a ramp moves an image, the normal of a flat height, the sign of a slope, and constant
 * images that warping must leave alone.
 */
#include "platform/quelm_engine/src/kernels/spatial/DirectionalWarp.h"
#include "platform/quelm_engine/src/kernels/spatial/Emboss.h"
#include "platform/quelm_engine/src/kernels/spatial/NormalMap.h"
#include "platform/quelm_engine/src/kernels/spatial/Warp.h"
#include "tests/platform/quelm_engine/kernels/spatial/SpatialCases.h"
#include "tests/platform/quelm_engine/reference/SpatialKernelsReference.h"

#include <gtest/gtest.h>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::fromEngine;

TEST(WarpKernel, MatchesReference)
{
    // Zero intensity must leave the sampling positions where they are, and the negative one must
    // move them the opposite way.
    const struct {
        double intensity;
        SampleFilter filter;
    } settingsTable[] = {{0.0, SampleFilter::Bilinear}, {0.5, SampleFilter::Bilinear}, {3.0, SampleFilter::Nearest},
                         {-1.25, SampleFilter::Bilinear}};
    for (const SpatialCase& c : spatialCases()) {
        SCOPED_TRACE(c.describe());
        // The input has another size than the node: warps read it in UV.
        const NodeImage input = randomImage(c.size.width + 3, c.size.height + 1, c.format, 31);
        // The gradient has the node's own size, unlike the input, and another seed, so the
        // displacement is unrelated to the colours it moves. Its format is gray even when the
        // case's output has colour.
        const NodeImage gradient = randomImage(c.size.width, c.size.height, c.grayFormat(), 32);
        for (const auto& s : settingsTable) {
            NodeImage output = outputLike(c);
            const WarpSettings settings{s.intensity, s.filter, c.frame()};
            renderWarp(input, gradient, output, settings);
            EXPECT_TRUE(matchesReference(output,
                                         QuelmReference::referenceWarp(fromEngine(input), fromEngine(gradient),
                                                                       c.size.width, c.size.height, output.channels(),
                                                                       settings),
                                         Tolerance::spatial()))
                << "intensity " << s.intensity << " nearest " << (s.filter == SampleFilter::Nearest);
        }
    }
}

TEST(WarpKernel, RampAcrossTheWidthMovesByASixteenthOfIntensity)
{
    // h = u (a ramp over the whole width, tiled so the differences stay inside) moves
    // the image by I / 16 of its width: with I = 4 a 16-wide image moves by 4 texels.
    const uint32_t width = 16;
    NodeImage ramp = *NodeImage::create(width, 1, StorageFormat::GrayF32);
    NodeImage input = *NodeImage::create(width, 1, StorageFormat::GrayF32);
    // The input stores its own column number, so an output value names the texel that was read. A
    // float store is needed for this, as the values go up to 15.
    for (uint32_t x = 0; x < width; ++x) {
        ramp.setChannel(x, 0, 0, (x + 0.5f) / width);
        input.setChannel(x, 0, 0, static_cast<float>(x));
    }
    NodeImage output = *NodeImage::create(width, 1, StorageFormat::GrayF32);
    // Intensity 4 gives 4 / 16 = 0.25 of the width, and 0.25 x 16 = 4 texels. Nearest returns a
    // single texel, so the result can be compared exactly.
    renderWarp(input, ramp, output, {4.0, SampleFilter::Nearest, {SampleAddressing::fromTilingMode(0), 1.0, 1.0}});
    // Checks columns 1 to 10, which must read texels 5 to 14. At column 0 a height difference can
    // reach past the left edge, and from column 12 on the read at x + 4 would leave the image.
    for (uint32_t x = 1; x + 5 < width; ++x)
        EXPECT_EQ(output.channel(x, 0, 0), static_cast<float>(x + 4)) << x;
}

TEST(DirectionalWarpKernel, MatchesReference)
{
    // The rows with a non-zero offset are the ones that also pass an intensity image; the others
    // leave the image out and keep the offset at 0.
    const struct {
        double intensity, angle, offset;
        SampleFilter filter;
        bool withIntensity;
    } settingsTable[] = {{0.0, 0.0, 0.0, SampleFilter::Bilinear, false},
                         {10.0, 0.0, 0.0, SampleFilter::Bilinear, false},
                         {25.0, 0.375, -0.5, SampleFilter::Bilinear, true},
                         {40.0, 0.9, 0.25, SampleFilter::Nearest, true},
                         {-15.0, 0.6, 0.0, SampleFilter::Nearest, false}};
    for (const SpatialCase& c : spatialCases()) {
        SCOPED_TRACE(c.describe());
        const NodeImage input = randomImage(c.size.width + 2, c.size.height + 5, c.format, 33);
        const NodeImage intensity = randomImage(c.size.width, c.size.height, c.grayFormat(), 34);
        // Converted once per case and kept in a named object, because the reference takes the
        // optional image by pointer and the object must outlive each call in the loop.
        const QuelmReference::RefImage intensityValues = fromEngine(intensity);
        for (const auto& s : settingsTable) {
            NodeImage output = outputLike(c);
            const DirectionalWarpSettings settings{s.intensity, s.angle, s.offset, s.filter, c.frame()};
            // The image is optional: null goes to the kernel and to the reference under the same
            // condition, so both take their path without an intensity input.
            renderDirectionalWarp(input, s.withIntensity ? &intensity : nullptr, output, settings);
            EXPECT_TRUE(matchesReference(output,
                                         QuelmReference::referenceDirectionalWarp(
                                             fromEngine(input), s.withIntensity ? &intensityValues : nullptr,
                                             c.size.width, c.size.height, output.channels(), settings),
                                         Tolerance::spatial()))
                << "intensity " << s.intensity << " angle " << s.angle;
        }
    }
}

TEST(EmbossKernel, MatchesReference)
{
    // The colours differ between channels, and some alphas are not 1 (a shadow at 0.5, a highlight
    // at 0), so colour and alpha handling are both compared. The first two rows run without a
    // gradient image, the last two with one.
    const struct {
        double intensity, angle;
        Texel highlight, shadow;
        bool withGradient;
    } settingsTable[] = {{0.0, 0.0, {1, 1, 1, 1}, {0, 0, 0, 1}, false},
                         {4.0, 0.125, {1, 0.9f, 0.5f, 1}, {0, 0.1f, 0.3f, 0.5f}, false},
                         {30.0, 0.6, {0.8f, 1, 1, 1}, {0.2f, 0, 0, 1}, true},
                         {-12.0, 0.25, {1, 1, 1, 0}, {0, 0, 0, 1}, true}};
    for (const SpatialCase& c : spatialCases()) {
        SCOPED_TRACE(c.describe());
        // Here the input has the node's size, whereas the warp tests give it a different one.
        const NodeImage input = randomImage(c.size.width, c.size.height, c.format, 35);
        const NodeImage gradient = randomImage(c.size.width, c.size.height, c.grayFormat(), 36);
        const QuelmReference::RefImage gradientValues = fromEngine(gradient);
        for (const auto& s : settingsTable) {
            NodeImage output = outputLike(c);
            const EmbossSettings settings{s.intensity, s.angle, s.highlight, s.shadow, c.frame()};
            renderEmboss(input, s.withGradient ? &gradient : nullptr, output, settings);
            EXPECT_TRUE(matchesReference(output,
                                         QuelmReference::referenceEmboss(fromEngine(input),
                                                                         s.withGradient ? &gradientValues : nullptr,
                                                                         output.channels(), settings),
                                         Tolerance::spatial()))
                << "intensity " << s.intensity << " angle " << s.angle;
        }
    }
}

TEST(NormalMapKernel, MatchesReference)
{
    // Zero intensity removes the slope whatever the heights are. The rows reading height from
    // alpha also run on the gray formats, which have no alpha channel, so kernel and reference
    // must agree on what is read there.
    const struct {
        double intensity;
        bool openGl, heightInAlpha;
    } settingsTable[] = {{0.0, true, false}, {1.0, true, false}, {5.0, false, true}, {-2.0, true, true}};
    for (const SpatialCase& c : spatialCases()) {
        SCOPED_TRACE(c.describe());
        const NodeImage input = randomImage(c.size.width, c.size.height, c.format, 37);
        for (const auto& s : settingsTable) {
            // The output takes the case's format, gray ones included, so the reference is told the
            // channel count to produce.
            NodeImage output = outputLike(c);
            const NormalMapSettings settings{s.intensity, s.openGl, s.heightInAlpha, c.frame()};
            renderNormalMap(input, output, settings);
            EXPECT_TRUE(matchesReference(
                output, QuelmReference::referenceNormalMap(fromEngine(input), output.channels(), settings),
                Tolerance::spatial()))
                << "intensity " << s.intensity << " OpenGL " << s.openGl << " alpha " << s.heightInAlpha;
        }
    }
}

// With no height difference the slope is zero, so the intensity of 7 has nothing to scale and the
// normal is (0, 0, 1). Stored as n x 0.5 + 0.5 this becomes (0.5, 0.5, 1), with alpha 1.
TEST(NormalMapKernel, FlatHeightPointsStraightUp)
{
    for (StorageFormat inputFormat : allStorageFormats())
        for (StorageFormat outputFormat : {StorageFormat::RGBA8, StorageFormat::RGBAF32}) {
            const NodeImage input = filledImage(11, 6, inputFormat, 0.6f);
            NodeImage output = *NodeImage::create(11, 6, outputFormat);
            renderNormalMap(input, output, {7.0, false, false, {SampleAddressing::fromTilingMode(0), 1.0, 1.0}});
            QuelmReference::RefImage flat(11, 6, 4);
            // The values are interleaved, four to a pixel, hence the step of 4.
            for (uint32_t i = 0; i < flat.values.size(); i += 4) {
                flat.values[i] = 0.5;
                flat.values[i + 1] = 0.5;
                flat.values[i + 2] = 1.0;
                flat.values[i + 3] = 1.0;
            }
            EXPECT_TRUE(matchesReference(output, flat, {0.0, 1e-7}))
                << storageFormatName(inputFormat) << " into " << storageFormatName(outputFormat);
        }
}

TEST(NormalMapKernel, SlopeSignFollowsTheConvention)
{
    // Height rising toward +x and toward +y (down the image): the normal leans to -x; its
    // green is above 0.5 for OpenGL and below for DirectX.
    NodeImage input = *NodeImage::create(8, 8, StorageFormat::GrayF32);
    // The height grows by 0.05 per texel along both axes, from 0 to 0.7 in the far corner.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            input.setChannel(x, y, 0, 0.05f * (x + y));
    for (bool openGl : {true, false}) {
        NodeImage output = *NodeImage::create(8, 8, StorageFormat::RGBAF32);
        renderNormalMap(input, output, {1.0, openGl, false, {}});
        // Pixel (4, 4) is well inside the image, so the way the edges are addressed has no part in
        // the slope. Red must lean the same way under both conventions; only green changes sides.
        EXPECT_LT(output.channel(4, 4, 0), 0.5f);
        EXPECT_EQ(output.channel(4, 4, 1) > 0.5f, openGl);
    }
}

// A warp only changes where the input is read, so with a constant input each read, and each
// bilinear blend of reads, gives the same value. Under tiling 0 this must hold for positions past
// the edge too: no border colour may come in.
TEST(WarpKernels, ConstantImagesStayConstant)
{
    for (StorageFormat format : allStorageFormats())
        for (uint32_t tiling : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << storageFormatName(format) << " tiling " << tiling);
            const NodeImage input = filledImage(17, 10, format, 0.7f);
            // Taken from the stored image, since 0.7 x 255 is about 178.5 and an RGBA8 store has
            // to round it.
            const float value = input.channel(0, 0, 0);
            // Random heights give neighbouring pixels different displacements, so the reads are
            // scattered over the image and not shifted as a whole.
            const NodeImage heights = randomImage(17, 10, StorageFormat::GrayF32, 9);
            const SpatialFrame frame{SampleAddressing::fromTilingMode(tiling), 1.0, 0.5};
            NodeImage output = *NodeImage::create(17, 10, format);
            renderWarp(input, heights, output, {2.5, SampleFilter::Bilinear, frame});
            EXPECT_TRUE(isUniform(output, value, 1e-6));
            renderDirectionalWarp(input, &heights, output, {20.0, 0.3, 0.1, SampleFilter::Bilinear, frame});
            EXPECT_TRUE(isUniform(output, value, 1e-6));
        }
}

} // namespace
} // namespace QuelmEngineTest
