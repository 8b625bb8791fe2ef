/*
 * Checks renderHsl, which shifts hue, saturation and lightness, with 0.5 meaning no shift for
 * each. It is compared with a reference implementation, with its own input under neutral settings,
 * with one-texel renders bit for bit, and with colours worked out by hand. The tests share no
 * state: each renders from an input it builds into a blank output. Inputs come in every storage
 * format, outputs only in the two colour formats.
 */
#include "platform/quelm_engine/src/kernels/point/Hsl.h"
#include "tests/platform/quelm_engine/kernels/point/PointKernelSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace Vornik::QuelmCpu {
namespace {

using namespace PointTest;

TEST(HslKernel, MatchesReferenceOnEveryFormatAndSize)
{
    // The first entry is neutral; the others mix shifts in both directions and reach the ends of
    // the saturation and lightness ranges.
    const HslSettings settings[] = {{0.5f, 0.5f, 0.5f}, {0.83f, 0.3f, 0.62f}, {0.07f, 1.0f, 0.2f}, {0.5f, 0.0f, 1.0f}};
    uint32_t seed = 100;
    for (const HslSettings& s : settings)
        for (StorageFormat in : QuelmEngineTest::allStorageFormats())
            for (StorageFormat out : {StorageFormat::RGBA8, StorageFormat::RGBAF32})
                for (TestSize size : pointSizes()) {
                    SCOPED_TRACE(describe(in, out, size) + " hue " + std::to_string(s.hue));
                    const NodeImage input = randomInput(size.width, size.height, in, seed++);
                    NodeImage output = blankImage(size.width, size.height, out);
                    renderHsl(input, s, output);
                    EXPECT_TRUE(matchesReference(output, PointReference::hsl(QuelmReference::fromEngine(input), s.hue, s.saturation, s.lightness)));
                }
}

TEST(HslKernel, HalfShiftsReturnTheInput)
{
    for (StorageFormat format : {StorageFormat::RGBA8, StorageFormat::RGBAF32})
        for (TestSize size : pointSizes()) {
            SCOPED_TRACE(describe(format, format, size));
            // The texels stay within 0 to 1 because the kernel clamps colour channels first, so a
            // value outside would not come back.
            const NodeImage input = QuelmEngineTest::randomImage(size.width, size.height, format, 5, 0.0f, 1.0f);
            NodeImage output = blankImage(size.width, size.height, format);
            // This relies on default-constructed settings being 0.5 in all three fields; a changed
            // default would fail here.
            renderHsl(input, HslSettings{}, output);
            EXPECT_TRUE(sameTexels(output, input, 1e-6));
        }
}

// Rows run four texels at a time in SSE registers, and the rest (one-texel images included)
// through the scalar loop: both give the same bits for the same texels, edge values included.
TEST(HslKernel, FourTexelGroupsGiveTheBitsOfSingleTexels)
{
    const float values[] = {0.0f, 1.0f, -0.0f, 0.5f, 1e-40f, 0.25f, 0.75f, 2.0f, -1.0f, 0.3f, 0.9f,
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.1f};
    constexpr uint32_t count = sizeof(values) / sizeof(values[0]);
    // 259 texels make 64 groups of four and a tail of three, so one row runs both loops.
    const uint32_t width = 4 * 64 + 3;
    NodeImage input = blankImage(width, 1, StorageFormat::RGBAF32);
    // Red steps through the 14 values and green moves on after each full pass, so every red and
    // green pair occurs within the first 196 texels. Blue alternates between 0.5 and 0.9, since
    // (7x + 3) % 14 is 3 for even x and 10 for odd x. Changing the number of values changes this
    // pattern.
    for (uint32_t x = 0; x < width; ++x)
        input.setTexel(x, 0, {values[x % count], values[(x / count) % count], values[(x * 7 + 3) % count], 0.5f});
    const HslSettings settings[] = {{0.83f, 0.3f, 0.62f}, {0.5f, 1.0f, 0.0f}, {0.1f, 0.7f, 0.5f}};
    for (const HslSettings& s : settings) {
        NodeImage output = blankImage(width, 1, StorageFormat::RGBAF32);
        renderHsl(input, s, output);
        for (uint32_t x = 0; x < width; ++x) {
            NodeImage one = blankImage(1, 1, StorageFormat::RGBAF32);
            one.setTexel(0, 0, input.texel(x, 0));
            NodeImage single = blankImage(1, 1, StorageFormat::RGBAF32);
            renderHsl(one, s, single);
            // A texel is four floats, 16 bytes, and the row is addressed in bytes. Comparing bytes
            // lets equal NaN results pass, which a float comparison would reject, and tells -0.0
            // from 0.0.
            EXPECT_EQ(std::memcmp(output.row(0) + 16 * std::size_t(x), single.row(0), 16), 0)
                << "texel " << x << " hue " << s.hue;
        }
    }
}

// Hand-checked colours: hue turning both ways round the circle, grays, the lightness ends,
// out-of-range input clamped first, alpha untouched.
TEST(HslKernel, KnownColours)
{
    struct Row {
        const char* name;
        Texel in;
        HslSettings settings;
        Texel expected;
    };
    // Hue shifts by (hue - 0.5) of a turn, so 1.0 and 0.0 both turn red into cyan. Blue sits at
    // 2/3, and a third more reaches 1, which wraps to red at 0. With saturation 0, {1, 0.5, 0}
    // falls to its lightness (1 + 0) / 2 = 0.5. In the last row alpha stays 1.5 while the colour
    // channels are clamped.
    const Row rows[] = {
        {"red half a turn forward", {1, 0, 0, 0.3f}, {1.0f, 0.5f, 0.5f}, {0, 1, 1, 0.3f}},
        {"red half a turn back", {1, 0, 0, 0.3f}, {0.0f, 0.5f, 0.5f}, {0, 1, 1, 0.3f}},
        {"red a third forward is green", {1, 0, 0, 1}, {0.5f + 1.0f / 3.0f, 0.5f, 0.5f}, {0, 1, 0, 1}},
        {"blue a third forward wraps to red", {0, 0, 1, 1}, {0.5f + 1.0f / 3.0f, 0.5f, 0.5f}, {1, 0, 0, 1}},
        {"saturation 0 gives the lightness", {1, 0.5f, 0, 1}, {0.5f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}},
        {"lightness 1 gives white", {0.2f, 0.4f, 0.9f, 0.5f}, {0.5f, 0.5f, 1.0f}, {1, 1, 1, 0.5f}},
        {"lightness 0 gives black", {0.2f, 0.4f, 0.9f, 0.5f}, {0.5f, 0.5f, 0.0f}, {0, 0, 0, 0.5f}},
        {"gray gains no hue", {0.3f, 0.3f, 0.3f, 1}, {0.9f, 0.5f, 0.5f}, {0.3f, 0.3f, 0.3f, 1}},
        {"out of range clamped", {2.0f, -1.0f, 0.5f, 1.5f}, {0.5f, 0.5f, 0.5f}, {1, 0, 0.5f, 1.5f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NodeImage input = blankImage(1, 1, StorageFormat::RGBAF32);
        input.setTexel(0, 0, row.in);
        NodeImage output = blankImage(1, 1, StorageFormat::RGBAF32);
        renderHsl(input, row.settings, output);
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(output.channel(0, 0, c), row.expected[c], 2e-6) << "channel " << c;
    }
}

} // namespace
} // namespace Vornik::QuelmCpu
