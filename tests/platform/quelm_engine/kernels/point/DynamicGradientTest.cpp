/*
 * Checks renderDynamicGradient, which maps input grays to colours looked up along a row or column
 * of a second image. The four tests compare it with float arithmetic written out here, with its
 * own one-texel renders, with a reference implementation and with hand-worked values. Each builds
 * an input and a gradient, renders into a blank output and compares. The first two compare with
 * memcmp, so reordering float operations in the kernel can fail them even when the values stay
 * close. Braced settings read as repeat, column, coordinate.
 */
#include "platform/quelm_engine/src/kernels/point/DynamicGradient.h"
#include "tests/platform/quelm_engine/kernels/point/PointKernelSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu {
namespace {

using namespace PointTest;

// The four channels interpolate in one register: the bits of the per-channel
// a + f (b - a) between the two texels of a one-row float gradient (sampled at texel centres,
// so the line is the row itself), for gray values at the ends, between texels and not finite.
TEST(DynamicGradientKernel, ChannelsInterpolateToThePerChannelBits)
{
    const uint32_t length = 5;
    NodeImage gradient = blankImage(length, 1, StorageFormat::RGBAF32);
    // The -0.0 in the first texel must come out as +0.0 at gray 0: both neighbours are that texel,
    // and -0.0 + 0.5 * 0.0 is +0.0. A path that returned the end texel unchanged would fail the
    // bit comparison. 1e-40 is a denormal float.
    const Texel texels[length] = {{0.0f, 1.0f, -0.0f, 1e-40f}, {0.3f, 0.7f, 0.1f, 1.0f}, {1.5f, -0.5f, 1e-38f, 0.25f},
                                  {0.9f, 0.8f, 0.6f, 0.0f}, {1.0f, 0.0f, 0.5f, 0.75f}};
    for (uint32_t x = 0; x < length; ++x)
        gradient.setTexel(x, 0, texels[x]);
    const float grays[] = {0.0f, 1.0f, 0.1f, 0.25f, 0.5f, 0.77f, 0.999f, 1e-40f, -0.3f, 2.5f,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    constexpr uint32_t count = sizeof(grays) / sizeof(grays[0]);
    NodeImage input = blankImage(count, 1, StorageFormat::GrayF32);
    for (uint32_t x = 0; x < count; ++x)
        input.setChannel(x, 0, 0, grays[x]);
    for (StorageFormat outFormat : {StorageFormat::RGBAF32, StorageFormat::GrayF32}) {
        NodeImage output = blankImage(count, 1, outFormat);
        renderDynamicGradient(input, gradient, {false, false, 0.5f}, output);
        for (uint32_t x = 0; x < count; ++x) {
            const float t = std::clamp(grays[x], 0.0f, 1.0f);
            const float last = static_cast<float>(length - 1);
            // The argument order decides what NaN does. std::clamp and std::min pass a NaN first
            // argument through, then std::max(-0.5f, NaN) returns -0.5, so a NaN gray lands on the
            // first texel. With the arguments of std::max swapped, NaN would reach the integer
            // cast below, which is undefined.
            const float s = std::max(-0.5f, std::min(t * static_cast<float>(length) - 0.5f, last + 0.5f));
            // The cast truncates toward zero and would turn -0.5 into 0 where a floor gives -1, so
            // negative s is handled apart. Gray 0 gives s = -0.5, base = -1 and f = 0.5; gray 0.5
            // gives s = 2, base = 2 and f = 0.
            const float base = s < 0.0f ? -1.0f : static_cast<float>(static_cast<int32_t>(s));
            const float f = s - base;
            // Limiting both indices makes the half texel beyond either end blend a texel with
            // itself: gray 1 gives s = 4.5, base = 4, and a and b are both texel 4. The -1 must be
            // raised to 0 before the unsigned cast.
            const Texel& a = texels[static_cast<uint32_t>(std::max(base, 0.0f))];
            const Texel& b = texels[static_cast<uint32_t>(std::min(base + 1.0f, last))];
            Texel e;
            for (uint32_t c = 0; c < 4; ++c)
                e[c] = a[c] + f * (b[c] - a[c]);
            if (outFormat == StorageFormat::GrayF32) {
                // A gray output is the gray of the interpolated colour. Converting the two texels
                // first and interpolating their grays could round differently.
                const float gray = grayOfColor(e);
                const float got = output.channel(x, 0, 0);
                EXPECT_EQ(std::memcmp(&got, &gray, sizeof(float)), 0) << "gray " << grays[x];
            } else {
                const Texel got = output.texel(x, 0);
                EXPECT_EQ(std::memcmp(got.data(), e.data(), sizeof(Texel)), 0) << "gray " << grays[x];
            }
        }
    }
}

// Rows run four values a register; an image of one texel takes the per-value loop. Both give
// the same bits, repeating or not, at the gradient's ends, between texels and not finite.
TEST(DynamicGradientKernel, RowsGiveTheBitsOfSingleTexels)
{
    const NodeImage gradient = QuelmEngineTest::randomImage(7, 3, StorageFormat::RGBAF32, 12, -0.5f, 1.5f);
    const float inf = std::numeric_limits<float>::infinity();
    // Several values sit close to where the texel pair changes. On a line of 7 texels, 0.07 gives
    // 0.07 * 7 - 0.5 = -0.01, just before the first centre, 0.93 gives 6.01, just past the last,
    // and 0.0714285 falls a hair below centre 0.
    const std::vector<float> grays = {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1.0f, -1.0f, 0.07f, 0.5f, 0.93f,
                                      1e-40f, -0.3f, 2.25f, 9e6f, -9e6f, 0.9999999f, 0.0714285f, 0.3f, 0.6f, 1.5f};
    // The 20 values fill five whole registers, so this row leaves no tail.
    const uint32_t width = static_cast<uint32_t>(grays.size());
    NodeImage input = blankImage(width, 1, StorageFormat::GrayF32);
    for (uint32_t x = 0; x < width; ++x)
        input.setChannel(x, 0, 0, grays[x]);
    for (bool repeat : {false, true})
        for (bool column : {false, true})
            for (StorageFormat format : {StorageFormat::GrayF32, StorageFormat::RGBAF32}) {
                SCOPED_TRACE(std::string(repeat ? "repeat " : "") + (column ? "column " : "row ") +
                             (format == StorageFormat::GrayF32 ? "gray" : "colour"));
                // Coordinate 0.4 falls between texel centres in both directions, so the second
                // axis is blended too: 0.4 * 3 - 0.5 = 0.7 across the rows, and 0.4 * 7 - 0.5 =
                // 2.3 across the columns.
                const DynamicGradientSettings settings{repeat, column, 0.4f};
                NodeImage row = blankImage(width, 1, format);
                renderDynamicGradient(input, gradient, settings, row);
                for (uint32_t x = 0; x < width; ++x) {
                    NodeImage single = blankImage(1, 1, StorageFormat::GrayF32);
                    single.setChannel(0, 0, 0, grays[x]);
                    NodeImage texel = blankImage(1, 1, format);
                    renderDynamicGradient(single, gradient, settings, texel);
                    for (uint32_t c = 0; c < row.channels(); ++c) {
                        const float got = row.channel(x, 0, c);
                        const float expected = texel.channel(0, 0, c);
                        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0)
                            << "gray " << grays[x] << " channel " << c << ": " << got << ", one texel " << expected;
                    }
                }
            }
}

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
                        ++variant;
                        // The gradient's size, format and coordinate follow from the running
                        // number, which avoids three more nested loops. They repeat every 12
                        // variants, and within those each size meets each format and each
                        // coordinate once. Variant 5 takes 64 x 3, the second format and
                        // coordinate 0.5.
                        const TestSize g = gradientSizes[variant % 3];
                        const StorageFormat gFormat = QuelmEngineTest::allStorageFormats()[(variant / 3) % 4];
                        const float coordinate = coordinates[variant % 4];
                        SCOPED_TRACE(describe(in, out, size) + (repeat ? " repeat" : "") + (column ? " column" : "") +
                                     " gradient " + storageFormatName(gFormat) + " " + std::to_string(g.width) + "x" +
                                     std::to_string(g.height) + " at " + std::to_string(coordinate));
                        // Input and gradient draw separate seeds, so the two images are not filled
                        // from the same sequence.
                        const NodeImage input = randomInput(size.width, size.height, in, seed++);
                        const NodeImage gradient = randomInput(g.width, g.height, gFormat, seed++);
                        NodeImage output = blankImage(size.width, size.height, out);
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
    NodeImage gradient = blankImage(4, 2, StorageFormat::GrayF32);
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
    // A position p on a line of n texels samples at p * n - 0.5. "Between the rows" has 0.375 * 4
    // - 0.5 = 1 along the row and 0.5 * 2 - 0.5 = 0.5 across, so it averages 0.25 and 1 to 0.625.
    // For the column cases 0.625 * 4 - 0.5 = 2 picks column 2, which holds 0.5 above 1.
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
        NodeImage input = blankImage(1, 1, StorageFormat::GrayF32);
        input.setChannel(0, 0, 0, row.v);
        NodeImage output = blankImage(1, 1, StorageFormat::GrayF32);
        renderDynamicGradient(input, gradient, row.settings, output);
        EXPECT_NEAR(output.channel(0, 0, 0), row.expected, 1e-6);
    }
}

} // namespace
} // namespace Vornik::QuelmCpu
