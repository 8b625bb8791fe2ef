/*
 * Tests a kernel that uses an input image to look up positions in a second, gradient image. The
 * first test compares random images with PointReference::dynamicGradient over formats, sizes and
 * modes. The second feeds single texels through a tiny gradient whose interpolated results can be
 * computed by hand. In row mode the input value gives the horizontal position and the coordinate
 * setting the vertical one; column mode swaps the two.
 */
#include "platform/quelm_engine/src/kernels/DynamicGradient.h"
#include "tests/platform/quelm_engine/kernels/PointKernelSupport.h"

#include <gtest/gtest.h>

namespace Vornik::QuelmCpu {
namespace {

using namespace PointTest;

TEST(DynamicGradientKernel, MatchesReferenceOnEveryFormatAndSize)
{
    // Gradient images of other sizes than the node, one of a single texel; coordinates
    // inside, on a texel centre and outside (clamped).
    const TestSize gradientSizes[] = {{13, 7}, {1, 1}, {64, 3}};
    const float coordinates[] = {0.37f, 0.5f, -0.3f, 1.4f};
    uint32_t seed = 600;
    uint32_t variant = 0;
    for (bool repeat : {false, true})
        for (bool column : {false, true})
            for (StorageFormat in : QuelmEngineTest::allStorageFormats())
                for (StorageFormat out : QuelmEngineTest::allStorageFormats())
                    for (TestSize size : pointSizes()) {
                        // Instead of nesting three more loops, the counter picks gradient size,
                        // format and coordinate. Variant 7 takes size 1 (1x1), format (7 / 3) % 4
                        // = 2 (RGBA8) and coordinate 3 (1.4). The picks repeat together after 12
                        // variants, so 12 of the 48 combinations occur.
                        ++variant;
                        const TestSize g = gradientSizes[variant % 3];
                        const StorageFormat gFormat = QuelmEngineTest::allStorageFormats()[(variant / 3) % 4];
                        const float coordinate = coordinates[variant % 4];
                        SCOPED_TRACE(describe(in, out, size) + (repeat ? " repeat" : "") + (column ? " column" : "") +
                                     " gradient " + storageFormatName(gFormat) + " " + std::to_string(g.width) + "x" +
                                     std::to_string(g.height) + " at " + std::to_string(coordinate));
                        // Taking a new seed for each image keeps input and gradient from sharing
                        // content.
                        const Image input = randomInput(size.width, size.height, in, seed++);
                        const Image gradient = randomInput(g.width, g.height, gFormat, seed++);
                        Image output = blankImage(size.width, size.height, out);
                        renderDynamicGradient(input, gradient, {repeat, column, coordinate}, output);
                        EXPECT_TRUE(matchesReference(output, PointReference::dynamicGradient(
                                                                 QuelmReference::fromEngine(input),
                                                                 QuelmReference::fromEngine(gradient), repeat, column, coordinate,
                                                                 output.channels())));
                    }
}

// A 4 x 2 gradient: row 0 runs 0, 1, 2, 3 (/ 4), row 1 holds 1 everywhere.
TEST(DynamicGradientKernel, SamplesBetweenTexelCentres)
{
    Image gradient = blankImage(4, 2, StorageFormat::GrayF32);
    for (uint32_t x = 0; x < 4; ++x) {
        gradient.setChannel(x, 0, 0, x / 4.0f);
        gradient.setChannel(x, 1, 0, 1.0f);
    }
    struct Row {
        const char* name;
        float v;
        DynamicGradientSettings settings;
        float expected;
    };
    // A position p on a side of n texels lies at p * n - 0.5, counted in texel centres. Input
    // 0.375 gives 1, which is texel 1 with 0.25; input 0.5 gives 1.5, half way from 0.25 to 0.5.
    // Coordinate 0.25 hits row 0 and 0.5 blends both rows: (0.25 + 1) / 2 = 0.625. In column mode,
    // 0.625 * 4 - 0.5 = 2 selects the column holding 0.5 and 1.
    const Row rows[] = {
        {"texel centre", 0.375f, {false, false, 0.25f}, 0.25f},
        {"half way between centres", 0.5f, {false, false, 0.25f}, 0.375f},
        {"clamped below the first centre", 0.05f, {false, false, 0.25f}, 0.0f},
        {"clamped past the last centre", 0.99f, {false, false, 0.25f}, 0.75f},
        {"between the rows", 0.375f, {false, false, 0.5f}, 0.625f},
        {"input above 1 repeats", 1.375f, {true, false, 0.25f}, 0.25f},
        {"input above 1 clamps", 1.375f, {false, false, 0.25f}, 0.75f},
        {"column at its centre", 0.25f, {false, true, 0.625f}, 0.5f},
        {"column half way", 0.5f, {false, true, 0.625f}, 0.75f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Image input = blankImage(1, 1, StorageFormat::GrayF32);
        input.setChannel(0, 0, 0, row.v);
        Image output = blankImage(1, 1, StorageFormat::GrayF32);
        renderDynamicGradient(input, gradient, row.settings, output);
        EXPECT_NEAR(output.channel(0, 0, 0), row.expected, 1e-6);
    }
}

} // namespace
} // namespace Vornik::QuelmCpu
