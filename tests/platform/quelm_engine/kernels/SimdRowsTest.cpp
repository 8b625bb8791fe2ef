// The row loops of each instruction set against each other on the same inputs: AVX2 (and
// AVX-512 where a kernel has loops for it) must give the bits of the SSE2 baseline (whose own
// tests compare it with the scalar loops). The comparisons of a level are skipped on
// processors without it.
#include "platform/quelm_engine/src/kernels/blend/BlendCodes.h"
#include "platform/quelm_engine/src/kernels/blend/BlendRows.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMean.h"
#include "platform/quelm_engine/src/kernels/point/ByteTableRows.h"
#include "platform/quelm_engine/src/kernels/point/ChannelShuffleRows.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapImageRows.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapShapeRows.h"
#include "platform/quelm_engine/src/kernels/point/GrayMapRows.h"
#include "platform/quelm_engine/src/kernels/point/GrayscaleRows.h"
#include "platform/quelm_engine/src/kernels/point/HslRows.h"
#include "platform/quelm_engine/src/kernels/RowCodes.h"
#include "platform/quelm_engine/src/kernels/spatial/TapSums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace Vornik::QuelmCpu {

// A shift is shown by its three figures in test names and failure messages (found by argument
// lookup, so beside the type).
void PrintTo(const HslShift& shift, std::ostream* out)
{
    *out << "hue " << shift.hue << " saturation " << shift.saturation << " lightness " << shift.lightness;
}

} // namespace Vornik::QuelmCpu

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The local map of a pattern turned by `turn` with half sizes (halfX, halfY) centred at
// pixel (centreX, centreY) of a square canvas of `side` pixels, as the rasteriser builds it.
FxLocalMap localMap(float turn, float halfX, float halfY, float centreX, float centreY, float side)
{
    FxLocalMap map{};
    map.cosR = std::cos(6.2831853f * turn);
    map.sinR = std::sin(6.2831853f * turn);
    map.invHalfX = 1.0f / halfX;
    map.invHalfY = 1.0f / halfY;
    map.invWidth = map.invHeight = 1.0f / side;
    map.cx = centreX / side;
    map.cy = centreY / side;
    map.ux = map.cosR * map.invWidth * map.invHalfX;
    map.vx = -map.sinR * map.invWidth * map.invHalfY;
    map.invUx = 1.0f / map.ux;
    map.invVx = 1.0f / map.vx;
    return map;
}

// Every shape, channel count and blending over blocks of rows of every width past one chunk,
// rotated, crossing the pattern square's edges at odd steps (a pattern axis without change
// along the rows included), with negative and non-finite colours and canvases. Both drawers
// trim the rows to the pattern square themselves; texels beside the block stay as they were.
void expectShapeBlocksOfSse2(SimdLevel level)
{
    if (hostSimdLevel(level) != level)
        GTEST_SKIP() << "the processor lacks this instruction set";
    const FxShapeRowDrawers& sse2 = fxShapeRowDrawers(SimdLevel::Sse2);
    const FxShapeRowDrawers& wide = fxShapeRowDrawers(level);
    std::mt19937 random(11);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f};
    constexpr uint32_t margin = 3, rows = 5;
    uint32_t blocks = 0, drawn = 0;
    for (uint32_t shape = 0; shape < fxMapShapeCount; ++shape)
        for (uint32_t colour = 0; colour < 2; ++colour)
            for (uint32_t max = 0; max < 2; ++max)
                for (uint32_t count = 1; count <= 140; count += (count < 20 ? 1 : 7)) {
                    const uint32_t channels = colour ? 4 : 1;
                    float colours[4];
                    for (float& c : colours)
                        c = uniform(-0.5f, 1.5f);
                    if (count % 13 == 0)
                        colours[count % 4 % channels] = specials[count % 3];
                    // A pattern about count pixels wide around the block's middle, axis-aligned
                    // for every fifth width.
                    const float turn = count % 5 == 0 ? 0.0f : uniform(0.0f, 1.0f);
                    const float half = uniform(0.3f, 0.7f) * float(count) / 512.0f;
                    FxShapeBlock block{};
                    const float halfY = half * uniform(0.5f, 2.0f);
                    const float centreX = float(margin) + uniform(0.2f, 0.8f) * float(count);
                    block.map = localMap(turn, half, halfY, centreX, float(rows) * uniform(0.2f, 0.8f), 512.0f);
                    block.x0 = margin;
                    block.x1 = margin + count;
                    block.y0 = 0;
                    block.y1 = rows;
                    block.variation = uniform(0.0f, 1.0f);
                    block.invPixel = uniform(1.0f, 400.0f);
                    block.colour = colours;
                    block.rowFloats = std::size_t(count + 2 * margin) * channels;
                    std::vector<float> canvas(block.rowFloats * rows);
                    for (float& v : canvas)
                        v = uniform(-1.0f, 2.0f);
                    if (count % 11 == 0)
                        canvas[count % canvas.size()] = specials[count % 3];
                    std::vector<float> bySse2 = canvas, byWide = canvas;
                    block.out = bySse2.data() + margin * channels;
                    sse2.at[colour][max][shape](block);
                    block.out = byWide.data() + margin * channels;
                    wide.at[colour][max][shape](block);
                    ASSERT_TRUE(sameBits(bySse2, byWide)) << "level " << int(level) << " shape " << shape << " channels "
                                                          << channels << " max " << max << " count " << count;
                    ++blocks;
                    drawn += sameBits(bySse2, canvas) ? 0 : 1;
                    for (uint32_t y = 0; y < rows; ++y)
                        for (uint32_t x : {0u, margin - 1, margin + count, margin + count + margin - 1})
                            for (uint32_t c = 0; c < channels; ++c) {
                                const std::size_t at = y * block.rowFloats + x * channels + c;
                                ASSERT_EQ(0, std::memcmp(&bySse2[at], &canvas[at], sizeof(float))) << x << " " << y;
                            }
                }
    // The blocks meet their patterns (a drawer that draws nothing would pass the rest).
    EXPECT_GT(drawn, blocks * 9 / 10);
}

TEST(SimdRows, FxMapShapeBlocksOfAvx2GiveTheBitsOfSse2)
{
    expectShapeBlocksOfSse2(SimdLevel::Avx2);
}

TEST(SimdRows, FxMapShapeBlocksOfAvx512GiveTheBitsOfSse2)
{
    expectShapeBlocksOfSse2(SimdLevel::Avx512);
}

// The square, drawn with colour 1 on a zero canvas, marks exactly the pixels whose own local
// coordinates pass |u| <= 1 and |v| <= 1 (u = u0 + i ux from the block's first column): the
// drawers find where each row enters and leaves the pattern, a register of rows at a time, and
// must miss no pixel and add none. Patterns small, large, far larger than the block (steps
// below the estimate's limit), axis-aligned (no change along the row or down it), mirrored and
// on rows past a register of rows, at every level the processor has.
TEST(SimdRows, FxMapSquareBlocksDrawExactlyThePixelsInsideThePattern)
{
    struct Case {
        float turn, halfX, halfY, centreX, centreY;
    };
    const Case cases[] = {
        {0.0f, 0.02f, 0.03f, 20.3f, 9.1f},     {0.25f, 0.02f, 0.01f, 30.0f, 10.0f},
        {0.125f, 0.05f, 0.05f, 31.5f, 17.5f},  {0.37f, -0.04f, 0.06f, 12.2f, 33.3f},
        {0.9f, 0.01f, -0.02f, 60.7f, 2.0f},    {0.6f, 3e-3f, 3e-3f, 40.5f, 20.5f},
        {0.1f, 300.0f, 200.0f, 10.0f, 10.0f},  {0.0f, 5e5f, 0.03f, 40.0f, 19.5f},
        {0.5f, 0.0999f, 0.1001f, 64.0f, 24.0f}, {0.77f, 0.2f, 0.004f, 0.0f, 40.0f},
    };
    constexpr uint32_t side = 256, width = 70, rows = 37, x0 = 3;
    for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512}) {
        if (hostSimdLevel(level) != level)
            continue;
        const FxShapeRowDrawers& drawers = fxShapeRowDrawers(level);
        for (const Case& c : cases) {
            FxShapeBlock block{};
            block.map = localMap(c.turn, c.halfX, c.halfY, c.centreX, c.centreY, float(side));
            block.x0 = x0;
            block.x1 = width;
            block.y0 = 1;
            block.y1 = rows;
            const float colours[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            block.colour = colours;
            block.rowFloats = width;
            std::vector<float> canvas(std::size_t(width) * rows);
            block.out = canvas.data() + block.y0 * width + x0;
            drawers.at[0][0][0](block);
            uint32_t inside = 0;
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    bool expected = false;
                    if (y >= block.y0 && x >= x0) {
                        float u0, v0;
                        block.map.rowStart(y, x0, u0, v0);
                        const float i = float(x - x0);
                        const float u = u0 + i * block.map.ux, v = v0 + i * block.map.vx;
                        expected = std::fabs(u) <= 1.0f && std::fabs(v) <= 1.0f;
                    }
                    inside += expected ? 1 : 0;
                    ASSERT_EQ(expected ? 1.0f : 0.0f, canvas[std::size_t(y) * width + x])
                        << "level " << int(level) << " turn " << c.turn << " at " << x << ", " << y;
                }
            EXPECT_GT(inside, 0u) << "turn " << c.turn;
        }
    }
}

// Image-pattern blocks of every blending and filtering, straight and premultiplied, over a
// float image with negative, zero and non-finite texels, rotated and mirrored, rows of every
// width (those not a multiple of two or four leave the wide drawers' last texels to a masked
// blend), patterns reaching past the image's edges; texels beside the block stay as they were.
void expectImageBlocksOfSse2(SimdLevel level)
{
    if (hostSimdLevel(level) != level)
        GTEST_SKIP() << "the processor lacks this instruction set";
    const FxImageBlockDrawers& sse2 = fxImageBlockDrawers(SimdLevel::Sse2);
    const FxImageBlockDrawers& wide = fxImageBlockDrawers(level);
    std::mt19937 random(17);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    constexpr uint32_t imageWidth = 7, imageHeight = 5;
    std::vector<float> image(imageWidth * imageHeight * 4);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = i % 17 == 3 ? 0.0f : uniform(-0.3f, 1.3f);
    image[7] = std::numeric_limits<float>::quiet_NaN();
    image[22] = std::numeric_limits<float>::infinity();
    constexpr uint32_t margin = 2, rows = 4;
    uint32_t blocks = 0, drawn = 0;
    for (uint32_t max = 0; max < 2; ++max)
        for (uint32_t nearest = 0; nearest < 2; ++nearest)
            for (uint32_t premultiplied = 0; premultiplied < 2; ++premultiplied)
                for (uint32_t count = 1; count <= 40; ++count) {
                    const float turn = count % 3 == 0 ? 0.0f : uniform(0.0f, 1.0f);
                    const float half = uniform(0.3f, 0.8f) * float(count) / 256.0f * (count % 4 == 1 ? -1.0f : 1.0f);
                    FxImageBlock block{};
                    const float halfY = std::fabs(half) * uniform(0.6f, 1.6f);
                    const float centreX = float(margin) + uniform(0.3f, 0.7f) * float(count);
                    block.map = localMap(turn, half, halfY, centreX, float(rows) * uniform(0.3f, 0.7f), 256.0f);
                    block.x0 = margin;
                    block.x1 = margin + count;
                    block.y0 = 0;
                    block.y1 = rows;
                    block.texels = image.data();
                    block.texelRowFloats = imageWidth * 4;
                    block.width = float(imageWidth);
                    block.height = float(imageHeight);
                    block.lastX = imageWidth - 1;
                    block.lastY = imageHeight - 1;
                    block.premultiplied = premultiplied != 0;
                    const float colour[4] = {uniform(-0.5f, 1.5f), uniform(0.0f, 1.0f), uniform(0.0f, 2.0f), 1.0f};
                    block.colour = colour;
                    block.rowFloats = std::size_t(count + 2 * margin) * 4;
                    std::vector<float> canvas(block.rowFloats * rows);
                    for (float& v : canvas)
                        v = uniform(-1.0f, 2.0f);
                    std::vector<float> bySse2 = canvas, byWide = canvas;
                    block.out = bySse2.data() + margin * 4;
                    sse2.at[max][nearest](block);
                    block.out = byWide.data() + margin * 4;
                    wide.at[max][nearest](block);
                    ASSERT_TRUE(sameBits(bySse2, byWide)) << "level " << int(level) << " max " << max << " nearest " << nearest << " premultiplied "
                                                          << premultiplied << " count " << count;
                    ++blocks;
                    drawn += sameBits(bySse2, canvas) ? 0 : 1;
                    for (uint32_t y = 0; y < rows; ++y)
                        for (uint32_t x : {0u, margin - 1, margin + count, margin + count + margin - 1}) {
                            const std::size_t at = y * block.rowFloats + x * 4;
                            ASSERT_EQ(0, std::memcmp(&bySse2[at], &canvas[at], 4 * sizeof(float))) << x << " " << y;
                        }
                }
    EXPECT_GT(drawn, blocks * 9 / 10);
}

TEST(SimdRows, FxMapImageBlocksOfAvx2GiveTheBitsOfSse2)
{
    expectImageBlocksOfSse2(SimdLevel::Avx2);
}

TEST(SimdRows, FxMapImageBlocksOfAvx512GiveTheBitsOfSse2)
{
    expectImageBlocksOfSse2(SimdLevel::Avx512);
}

// HSL groups of eight against groups of four on the same texels: in-range, out-of-range,
// gray, signed-zero and non-finite channels, under shifts that wrap the hue both ways.
TEST(SimdRows, HslGroupsOfAvx2GiveTheBitsOfSse2)
{
    if (hostSimdLevel() != SimdLevel::Avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    const float values[] = {0.0f, 1.0f, -0.0f, 0.5f, 1e-40f, 0.25f, 0.75f, 2.0f, -1.0f, 0.3f, 0.9f,
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.1f};
    constexpr uint32_t count = sizeof(values) / sizeof(values[0]);
    std::mt19937 random(3);
    const uint32_t width = 8 * 40 + 4; // the last four texels go through the SSE2 groups alone
    std::vector<float> row(4 * std::size_t(width));
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = i % 3 == 0 ? values[random() % count] : std::uniform_real_distribution<float>(-0.2f, 1.2f)(random);
    const HslShift shifts[] = {{0.33f, -0.4f, 0.24f}, {0.0f, 1.0f, -1.0f}, {0.9f, 0.1f, 0.0f}};
    for (const HslShift& shift : shifts) {
        std::vector<float> bySse2 = row, byAvx2 = row;
        ASSERT_EQ(width, adjustHslGroupsSse2(bySse2.data(), width, shift));
        const uint32_t eights = adjustHslGroupsAvx2(byAvx2.data(), width, shift);
        ASSERT_EQ(width - 4, eights);
        adjustHslGroupsSse2(byAvx2.data() + 4 * std::size_t(eights), width - eights, shift);
        EXPECT_TRUE(sameBits(bySse2, byAvx2)) << "hue shift " << shift.hue;
    }
}

// HSL rows from codes to codes against the baseline's float rows (codes loaded, groups of four
// and single texels adjusted, stored) on every gray level, the primaries and secondaries at
// full and partial strength and random texels, under shifts that wrap the hue both ways and
// saturate; widths around the registers leave padded tails, and nothing past a row's end is
// written.
void expectHslCodesOfFloatRows(SimdLevel level)
{
    if (hostSimdLevel(level) != level)
        GTEST_SKIP() << "the processor lacks this instruction set";
    const HslCodeAdjuster wide = hslCodeAdjuster(level);
    const RowCodeConversions& codes = rowCodeConversions(SimdLevel::Sse2);
    std::vector<uint8_t> texels;
    for (uint32_t v = 0; v < 256; ++v)
        texels.insert(texels.end(), {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(255 - v)});
    for (const uint8_t high : {255, 128, 1})
        for (uint32_t mask = 1; mask < 7; ++mask)
            texels.insert(texels.end(), {uint8_t(mask & 1 ? high : 0), uint8_t(mask & 2 ? high : 0),
                                         uint8_t(mask & 4 ? high : 0), 77});
    std::mt19937 random(5);
    while (texels.size() < 4 * 700)
        texels.push_back(uint8_t(random()));
    const HslShift shifts[] = {{0.33f, -0.4f, 0.24f}, {0.0f, 1.0f, -1.0f}, {0.9f, 0.1f, 0.0f}, {0.5f, 0.0f, 0.0f}};
    for (const HslShift& shift : shifts)
        for (const uint32_t width : {1u, 7u, 8u, 15u, 16u, 17u, 33u, 127u, 128u, 129u, 700u}) {
            SCOPED_TRACE("hue shift " + std::to_string(shift.hue) + ", width " + std::to_string(width));
            std::vector<float> values(4 * std::size_t(width));
            codes.load8(texels.data(), values.data(), 4 * width);
            const uint32_t groups = adjustHslGroupsSse2(values.data(), width, shift);
            for (uint32_t x = groups; x < width; ++x) {
                // Fewer than four texels: a group of four whose extra texels are dropped.
                float group[16] = {};
                std::memcpy(group, values.data() + 4 * std::size_t(x), 4 * sizeof(float));
                adjustHslGroupsSse2(group, 4, shift);
                std::memcpy(values.data() + 4 * std::size_t(x), group, 4 * sizeof(float));
            }
            std::vector<uint8_t> expected(4 * std::size_t(width) + 4, 0xA5), bytes(expected.size(), 0xA5);
            codes.store8(values.data(), expected.data(), 4 * width);
            wide(texels.data(), bytes.data(), width, shift);
            EXPECT_EQ(expected, bytes);
        }
}

TEST(SimdRows, HslCodeRowsOfAvx2GiveTheBytesOfFloatRows)
{
    expectHslCodesOfFloatRows(SimdLevel::Avx2);
}

TEST(SimdRows, HslCodeRowsOfAvx512GiveTheBytesOfFloatRows)
{
    expectHslCodesOfFloatRows(SimdLevel::Avx512);
}

// The levels above the baseline that the processor has, of those given.
std::vector<SimdLevel> hostLevelsOf(std::initializer_list<SimdLevel> wanted)
{
    std::vector<SimdLevel> levels;
    for (const SimdLevel level : wanted)
        if (hostSimdLevel(level) == level)
            levels.push_back(level);
    return levels;
}

// Every RGB code triple (alphas varied) through the code rows of each level present against
// the baseline's float rows, under shifts that keep, wrap and saturate, and hue shifts of whole
// and half sixths of a turn (12 h' then lands on the ramps' corners, where the turn back and
// the limits decide) with the other two kept or moved: the code rows leave out steps that
// cannot change a bit on codes, which only all triples show. One test a shift, so that the
// sweeps of a slow build run side by side.
class HslCodeTriples : public testing::TestWithParam<HslShift>
{
};

TEST_P(HslCodeTriples, CodeRowsOfEveryLevelGiveTheBytesOfFloatRows)
{
    const std::vector<SimdLevel> levels = hostLevelsOf({SimdLevel::Avx2, SimdLevel::Avx512});
    if (levels.empty())
        GTEST_SKIP() << "no AVX2 on this processor";
    const HslShift& shift = GetParam();
    const RowCodeConversions& codes = rowCodeConversions(SimdLevel::Sse2);
    constexpr uint32_t width = 65536; // red and green of a row, blue from the row
    std::vector<uint8_t> texels(4 * width), expected(texels.size()), bytes(texels.size());
    std::vector<float> values(texels.size());
    for (uint32_t blue = 0; blue < 256; ++blue) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t texel[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(blue), uint8_t(x * 7 + blue)};
            std::memcpy(&texels[4 * std::size_t(x)], texel, 4);
        }
        codes.load8(texels.data(), values.data(), 4 * width);
        adjustHslGroupsSse2(values.data(), width, shift);
        codes.store8(values.data(), expected.data(), 4 * width);
        for (const SimdLevel level : levels) {
            hslCodeAdjuster(level)(texels.data(), bytes.data(), width, shift);
            ASSERT_EQ(expected, bytes) << "level " << int(level) << ", hue shift " << shift.hue << ", blue " << blue;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SimdRows, HslCodeTriples,
                         testing::Values(HslShift{0.1f, 0.1f, 0.0f}, HslShift{0.33f, -0.4f, 0.24f},
                                         HslShift{0.0f, 1.0f, -1.0f}, HslShift{0.99999994f, 0.3f, -0.2f},
                                         HslShift{0.5f, 0.0f, 0.0f}, HslShift{1.0f / 6, 0.0f, 0.0f},
                                         HslShift{1.0f / 3, 0.2f, 0.0f}, HslShift{2.0f / 3, 0.0f, -0.1f},
                                         HslShift{5.0f / 6, -0.3f, 0.0f}, HslShift{1.0f / 12, 0.0f, 0.0f},
                                         HslShift{0.75f, 0.5f, 0.5f}, HslShift{1e-7f, 0.0f, 0.0f}));

// Row code conversions: every 8- and 16-bit code loaded, and floats around every rounding
// point of both code ranges (halves, their neighbours, out of range, signed zeros, NaN,
// infinities) stored, in rows whose lengths leave tails for the scalar loops.
void expectRowCodeConversionsOfSse2(SimdLevel level)
{
    if (hostSimdLevel(level) != level)
        GTEST_SKIP() << "the processor lacks this instruction set";
    const RowCodeConversions& sse2 = rowCodeConversions(SimdLevel::Sse2);
    const RowCodeConversions& avx2 = rowCodeConversions(level);
    std::vector<uint16_t> words(65536 + 13);
    std::vector<uint8_t> bytes(256 * 3 + 7);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t(i * 40503u);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 167u);
    std::vector<float> bySse2(words.size()), byAvx2(words.size());
    sse2.load16(words.data(), bySse2.data(), uint32_t(words.size()));
    avx2.load16(words.data(), byAvx2.data(), uint32_t(words.size()));
    EXPECT_TRUE(sameBits(bySse2, byAvx2)) << "16-bit loads";
    bySse2.assign(bytes.size(), 0.0f);
    byAvx2.assign(bytes.size(), 0.0f);
    sse2.load8(bytes.data(), bySse2.data(), uint32_t(bytes.size()));
    avx2.load8(bytes.data(), byAvx2.data(), uint32_t(bytes.size()));
    EXPECT_TRUE(sameBits(bySse2, byAvx2)) << "8-bit loads";

    std::vector<float> values;
    for (const float max : {255.0f, 65535.0f})
        for (uint32_t code = 0; code <= uint32_t(max); code += (max > 255.0f ? 97 : 1)) {
            const float half = (float(code) + 0.5f) / max;
            values.insert(values.end(), {half, std::nextafter(half, 0.0f), std::nextafter(half, 2.0f), float(code) / max});
        }
    values.insert(values.end(), {-0.0f, -1.0f, 1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 1e-40f, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), 0.5f});
    std::vector<uint8_t> codes8Sse2(values.size()), codes8Avx2(values.size());
    std::vector<uint16_t> codes16Sse2(values.size()), codes16Avx2(values.size());
    for (const uint32_t offset : {0u, 5u, 11u}) {
        const auto count = uint32_t(values.size() - offset);
        sse2.store8(values.data() + offset, codes8Sse2.data(), count);
        avx2.store8(values.data() + offset, codes8Avx2.data(), count);
        sse2.store16(values.data() + offset, codes16Sse2.data(), count);
        avx2.store16(values.data() + offset, codes16Avx2.data(), count);
        EXPECT_EQ(codes8Sse2, codes8Avx2) << "8-bit stores from " << offset;
        EXPECT_EQ(codes16Sse2, codes16Avx2) << "16-bit stores from " << offset;
    }
}

TEST(SimdRows, RowCodeConversionsOfAvx2GiveTheBitsOfSse2)
{
    expectRowCodeConversionsOfSse2(SimdLevel::Avx2);
}

TEST(SimdRows, RowCodeConversionsOfAvx512GiveTheBitsOfSse2)
{
    expectRowCodeConversionsOfSse2(SimdLevel::Avx512);
}

// Where two different NaNs meet in one operation, which one comes out follows the compiler's
// operand order: any NaN is accepted there, every other value must have the same bits.
bool sameBitsOrBothNan(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

// Blend rows: every mode, every colour combination and the gray mix on pairs of edge values
// (0, 1, the middle, the codes next to them, soft light's and overlay's switch points, signed
// zero, denormals, out of range, NaN, infinity) under opacities 0, 1 and between (a mask's
// outside and inside), zero alphas included; an odd width leaves one texel for the baseline's
// loop. Each combination gets the baseline's f.
TEST(SimdRows, BlendRowsOfAvx2GiveTheBitsOfSse2)
{
    if (hostSimdLevel() != SimdLevel::Avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    const BlendRows& sse2 = blendRows(SimdLevel::Sse2);
    const BlendRows& avx2 = blendRows(SimdLevel::Avx2);
    const float values[] = {0.0f, 1.0f, 0.5f, 0.25f, 1.0f / 255.0f, 254.0f / 255.0f, 1.0f / 65535.0f, -0.0f, 1e-40f,
                            0.75f, 1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    const float opacities[] = {0.0f, 1.0f, 0.7f, 0.5f, 1e-3f};
    constexpr uint32_t count = sizeof(values) / sizeof(values[0]);
    const uint32_t width = count * count + 1;
    std::vector<float> d(4 * std::size_t(width)), s(d.size()), op(width);
    for (uint32_t x = 0; x < width; ++x)
        for (uint32_t c = 0; c < 4; ++c) {
            d[4 * x + c] = values[(x + 3 * c) % count];
            s[4 * x + c] = values[(x / count + 5 * c) % count];
        }
    for (uint32_t x = 0; x < width; ++x)
        op[x] = opacities[(x * 7 / 3) % 5];
    for (uint32_t mode = 0; mode < blendModeCount; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::vector<float> f(d.size()), fByAvx2(d.size());
        sse2.mode(BlendMode(mode), d.data(), s.data(), f.data(), f.size());
        avx2.mode(BlendMode(mode), d.data(), s.data(), fByAvx2.data(), f.size());
        EXPECT_TRUE(sameBitsOrBothNan(f, fByAvx2));
        for (uint32_t alpha = 0; alpha < 4; ++alpha) {
            std::vector<float> bySse2(d.size()), byAvx2(d.size());
            sse2.combine(BlendAlpha(alpha), d.data(), s.data(), f.data(), op.data(), bySse2.data(), width);
            avx2.combine(BlendAlpha(alpha), d.data(), s.data(), f.data(), op.data(), byAvx2.data(), width);
            EXPECT_TRUE(sameBitsOrBothNan(bySse2, byAvx2)) << "alpha combination " << alpha;
        }
        // Gray rows: the values one a texel, with an opacity each.
        std::vector<float> bySse2(width), byAvx2(width);
        sse2.mixGray(d.data(), f.data(), op.data(), bySse2.data(), width);
        avx2.mixGray(d.data(), f.data(), op.data(), byAvx2.data(), width);
        EXPECT_TRUE(sameBitsOrBothNan(bySse2, byAvx2)) << "gray mix";
    }
}

// Code-to-code blend rows of a level against the baseline's float rows (codes loaded, mode,
// combination or gray mix, store) on the same codes: every mode and colour combination, codes
// at the ends, the middle and soft light's switch, zero alphas (straight's a = 0), opacities
// 0, 1, between, above 1, negative and NaN; widths around the registers and the blocks leave
// padded tails, and nothing past a row's end is written.
void expectBlendCodesOfFloatRows(SimdLevel level)
{
    if (hostSimdLevel(level) != level)
        GTEST_SKIP() << "the processor lacks this instruction set";
    const BlendCodeRows& wide = *blendCodeRows(level);
    const BlendRows& rows = blendRows(SimdLevel::Sse2);
    const RowCodeConversions& codes = rowCodeConversions(SimdLevel::Sse2);
    constexpr uint32_t longest = 333;
    const uint8_t edges8[] = {0, 255, 1, 254, 127, 128, 64};
    const uint16_t edges16[] = {0, 65535, 1, 65534, 32767, 32768, 16384};
    const float opacities[] = {0.0f, 1.0f, 0.7f, 0.5f, 1e-3f, 1.5f, -0.3f, std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 random(11);
    std::vector<uint8_t> d8(4 * longest), s8(4 * longest);
    std::vector<uint16_t> d16(longest), s16(longest);
    std::vector<float> op(longest);
    for (std::size_t i = 0; i < d8.size(); ++i) {
        d8[i] = random() % 4 == 0 ? edges8[random() % 7] : uint8_t(random());
        s8[i] = random() % 4 == 0 ? edges8[random() % 7] : uint8_t(random());
    }
    for (uint32_t x = 0; x < longest; ++x) {
        d16[x] = random() % 4 == 0 ? edges16[random() % 7] : uint16_t(random());
        s16[x] = random() % 4 == 0 ? edges16[random() % 7] : uint16_t(random());
        op[x] = opacities[random() % 8];
        if (x % 5 == 0)
            d8[4 * x + 3] = s8[4 * x + 3] = 0;
    }
    std::vector<float> d(4 * longest), s(4 * longest), f(4 * longest), out(4 * longest);
    codes.load8(d8.data(), d.data(), 4 * longest);
    codes.load8(s8.data(), s.data(), 4 * longest);
    for (const uint32_t width : {1u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 200u, longest}) {
        for (uint32_t mode = 0; mode < blendModeCount; ++mode) {
            SCOPED_TRACE("width " + std::to_string(width) + ", mode " + std::to_string(mode));
            rows.mode(BlendMode(mode), d.data(), s.data(), f.data(), 4 * std::size_t(width));
            for (uint32_t alpha = 0; alpha < 4; ++alpha) {
                rows.combine(BlendAlpha(alpha), d.data(), s.data(), f.data(), op.data(), out.data(), width);
                std::vector<uint8_t> expected(4 * std::size_t(width) + 4, 0xA5), bytes(expected.size(), 0xA5);
                codes.store8(out.data(), expected.data(), 4 * width);
                wide.color(BlendMode(mode), BlendAlpha(alpha), d8.data(), s8.data(), op.data(), bytes.data(), width,
                           false);
                EXPECT_EQ(expected, bytes) << "alpha combination " << alpha;
            }
            std::vector<float> dGray(width), sGray(width), fGray(width), mixed(width);
            codes.load16(d16.data(), dGray.data(), width);
            codes.load16(s16.data(), sGray.data(), width);
            rows.mode(BlendMode(mode), dGray.data(), sGray.data(), fGray.data(), width);
            rows.mixGray(dGray.data(), fGray.data(), op.data(), mixed.data(), width);
            std::vector<uint16_t> expected(width + 2, 0xA5A5), words(expected.size(), 0xA5A5);
            codes.store16(mixed.data(), expected.data(), width);
            wide.gray(BlendMode(mode), d16.data(), s16.data(), op.data(), words.data(), width);
            EXPECT_EQ(expected, words) << "gray";
        }
    }
}

// Every pair of destination and source codes (in red and green, the other way round in green)
// through the colour code rows of each level present against the baseline's float rows, for
// every mode and combination, under a table of alpha pairs (zero, opaque, one of each, codes
// between) and of opacities (the bench's, the ends, -0, tiny and subnormal, above 1, negative,
// NaN, one per texel); rows whose opacities all lie in [0, 1] (-0 among them) are also blended
// as such. One test an alpha pair, so that the sweeps of a slow build run side by side.
struct AlphaPair {
    uint8_t destination;
    uint8_t source;
};

void PrintTo(const AlphaPair& pair, std::ostream* out)
{
    *out << "alphas " << int(pair.destination) << " and " << int(pair.source);
}

class BlendCodePairs : public testing::TestWithParam<AlphaPair>
{
};

TEST_P(BlendCodePairs, CodeRowsOfEveryLevelGiveTheBytesOfFloatRows)
{
    const std::vector<SimdLevel> levels = hostLevelsOf({SimdLevel::Avx2, SimdLevel::Avx512, SimdLevel::Avx512Vbmi});
    if (levels.empty())
        GTEST_SKIP() << "no AVX2 on this processor";
    const AlphaPair alpha = GetParam();
    const BlendRows& rows = blendRows(SimdLevel::Sse2);
    const RowCodeConversions& codes = rowCodeConversions(SimdLevel::Sse2);
    constexpr uint32_t width = 65536;
    const float opacities[] = {0.7f, 1.0f, 0.0f, -0.0f, 0.999f, 1e-30f, 1e-40f, 1.5f, -0.3f,
                               std::numeric_limits<float>::quiet_NaN()};
    std::vector<uint8_t> d8(4 * width), s8(4 * width), expected(4 * width), bytes(4 * width);
    std::vector<float> d(4 * width), s(4 * width), f(4 * width), out(4 * width), op(width);
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t low = uint8_t(x), high = uint8_t(x >> 8);
        const uint8_t dTexel[4] = {low, high, uint8_t(low ^ high), alpha.destination};
        const uint8_t sTexel[4] = {high, low, uint8_t(low + high), alpha.source};
        std::memcpy(&d8[4 * std::size_t(x)], dTexel, 4);
        std::memcpy(&s8[4 * std::size_t(x)], sTexel, 4);
    }
    codes.load8(d8.data(), d.data(), 4 * width);
    codes.load8(s8.data(), s.data(), 4 * width);
    for (uint32_t opacity = 0; opacity <= std::size(opacities); ++opacity) {
        for (uint32_t x = 0; x < width; ++x)
            op[x] = opacities[opacity < std::size(opacities) ? opacity : x % std::size(opacities)];
        const bool inUnit = std::all_of(op.begin(), op.end(), [](float o) { return o >= 0.0f && o <= 1.0f; });
        for (uint32_t mode = 0; mode < blendModeCount; ++mode) {
            rows.mode(BlendMode(mode), d.data(), s.data(), f.data(), f.size());
            for (uint32_t combination = 0; combination < 4; ++combination) {
                rows.combine(BlendAlpha(combination), d.data(), s.data(), f.data(), op.data(), out.data(), width);
                codes.store8(out.data(), expected.data(), 4 * width);
                for (const SimdLevel level : levels)
                    for (const bool unit : {false, inUnit}) {
                        blendCodeRows(level)->color(BlendMode(mode), BlendAlpha(combination), d8.data(), s8.data(),
                                                    op.data(), bytes.data(), width, unit);
                        ASSERT_EQ(expected, bytes) << "level " << int(level) << ", opacity " << opacity << ", mode "
                                                   << mode << ", combination " << combination << ", in unit " << unit;
                    }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SimdRows, BlendCodePairs,
                         testing::Values(AlphaPair{255, 255}, AlphaPair{0, 0}, AlphaPair{0, 255}, AlphaPair{255, 0},
                                         AlphaPair{128, 77}, AlphaPair{3, 254}),
                         [](const testing::TestParamInfo<AlphaPair>& info) {
                             return "alphas" + std::to_string(info.param.destination) + "and" +
                                    std::to_string(info.param.source);
                         });

TEST(SimdRows, BlendCodeRowsOfAvx2GiveTheBytesOfFloatRows)
{
    expectBlendCodesOfFloatRows(SimdLevel::Avx2);
}

TEST(SimdRows, BlendCodeRowsOfAvx512GiveTheBytesOfFloatRows)
{
    expectBlendCodesOfFloatRows(SimdLevel::Avx512);
}

TEST(SimdRows, BlendCodeRowsOfAvx512VbmiGiveTheBytesOfFloatRows)
{
    expectBlendCodesOfFloatRows(SimdLevel::Avx512Vbmi);
}

// Tap sums of both levels and the plain loop over taps, element by element, on runs of every
// length around the register blocks, with negative, zero and non-finite values and weights.
TEST(SimdRows, TapSumsOfBothLevelsGiveTheBitsOfThePlainLoop)
{
    std::mt19937 random(23);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    std::vector<float> source(4096);
    for (float& v : source)
        v = uniform(-1.0f, 2.0f);
    source[100] = std::numeric_limits<float>::quiet_NaN();
    source[1000] = std::numeric_limits<float>::infinity();
    source[2000] = -0.0f;
    const bool avx2 = hostSimdLevel() == SimdLevel::Avx2;
    for (const std::size_t taps : {std::size_t(1), std::size_t(3), std::size_t(40)})
        for (std::size_t count = 1; count <= 200; count += (count < 70 ? 1 : 13)) {
            std::vector<const float*> from(taps);
            std::vector<float> weights(taps);
            for (std::size_t t = 0; t < taps; ++t) {
                from[t] = source.data() + random() % (source.size() - count);
                weights[t] = t % 7 == 6 ? -0.0f : uniform(-0.5f, 1.0f);
            }
            std::vector<float> plain(count), bySse2(count), byAvx2(count);
            for (std::size_t i = 0; i < count; ++i) {
                float sum = 0.0f;
                for (std::size_t t = 0; t < taps; ++t)
                    sum += weights[t] * from[t][i];
                plain[i] = sum;
            }
            tapSum(SimdLevel::Sse2)(from.data(), weights.data(), taps, bySse2.data(), count);
            ASSERT_TRUE(sameBits(plain, bySse2)) << taps << " taps, " << count << " values";
            if (avx2) {
                tapSum(SimdLevel::Avx2)(from.data(), weights.data(), taps, byAvx2.data(), count);
                ASSERT_TRUE(sameBits(plain, byAvx2)) << taps << " taps, " << count << " values";
            }
        }
}

// The box mean's axis loops of both levels against the plain loop over lanes, for the lane
// counts with their own loops (1, 4, 32) and others, wrapped and clamped, with windows inside
// the sequence, past its ends and of many periods, on values with zeros, signs and extremes.
TEST(SimdRows, BoxMeansOfBothLevelsGiveTheBitsOfThePlainLoop)
{
    std::mt19937 random(31);
    std::vector<float> source(40 * 64);
    for (float& v : source)
        v = std::uniform_real_distribution<float>(-1.0f, 2.0f)(random);
    source[7] = -0.0f;
    source[300] = 3e38f;
    source[301] = -3e38f;
    source[900] = 1e-40f;
    const auto plain = [](const float* in, std::size_t stride, uint32_t n, uint32_t lanes, double radius, bool wrap) {
        std::vector<double> prefix(std::size_t(n + 1) * lanes, 0.0);
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t l = 0; l < lanes; ++l)
                prefix[std::size_t(j + 1) * lanes + l] = prefix[std::size_t(j) * lanes + l] + in[j * stride + l];
        // F(t) at t = whole + fraction as periods, index and weight.
        const auto point = [&](int64_t whole, double fraction, double& periods, uint32_t& index, double& weight) {
            periods = 0.0;
            weight = fraction;
            if (wrap) {
                int64_t k = whole / int64_t(n), m = whole - k * int64_t(n);
                if (m < 0)
                    m += n, --k;
                periods = double(k), index = uint32_t(m);
            } else if (whole < 0) {
                index = 0, weight = double(whole) + fraction;
            } else if (whole >= int64_t(n)) {
                index = n - 1, weight = double(whole - int64_t(n) + 1) + fraction;
            } else {
                index = uint32_t(whole);
            }
        };
        std::vector<float> out(std::size_t(n) * lanes);
        const double lowFloor = std::floor(-radius), highFloor = std::floor(1.0 + radius);
        for (uint32_t i = 0; i < n; ++i) {
            double pa, wa, pb, wb;
            uint32_t ia, ib;
            point(int64_t(i) + int64_t(lowFloor), -radius - lowFloor, pa, ia, wa);
            point(int64_t(i) + int64_t(highFloor), 1.0 + radius - highFloor, pb, ib, wb);
            for (uint32_t l = 0; l < lanes; ++l) {
                const double area = (pb - pa) * prefix[std::size_t(n) * lanes + l] +
                                    (prefix[std::size_t(ib) * lanes + l] - prefix[std::size_t(ia) * lanes + l]) +
                                    wb * in[ib * stride + l] - wa * in[ia * stride + l];
                out[std::size_t(i) * lanes + l] = static_cast<float>(area * (1.0 / (2.0 * radius + 1.0)));
            }
        }
        return out;
    };
    const bool avx2 = hostSimdLevel() == SimdLevel::Avx2;
    for (uint32_t lanes : {1u, 3u, 4u, 32u})
        for (uint32_t n : {1u, 2u, 5u, 40u})
            for (double radius : {1e-6, 0.3, 2.5, 7.0, 61.75})
                for (bool wrap : {false, true}) {
                    // Rows one lane block apart (the horizontal pass) and further apart (a strip).
                    for (std::size_t stride : {std::size_t(lanes), std::size_t(64)}) {
                        const std::vector<float> expected = plain(source.data(), stride, n, lanes, radius, wrap);
                        std::vector<double> prefix(std::size_t(n + 1) * lanes);
                        for (SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2}) {
                            if (level == SimdLevel::Avx2 && !avx2)
                                continue;
                            std::vector<float> out(expected.size());
                            boxMeanAxis(level)(source.data(), stride, n, lanes, radius, wrap, prefix.data(), out.data(),
                                               lanes);
                            ASSERT_TRUE(sameBits(expected, out))
                                << (level == SimdLevel::Avx2 ? "AVX2 " : "SSE2 ") << lanes << " lanes, n " << n
                                << ", radius " << radius << (wrap ? ", wrapped" : ", clamped") << ", stride " << stride;
                        }
                    }
                }
}

// RGBA8 shuffles: the AVX2 groups plus the baseline's tail against the baseline over the whole
// row, for routings from each input, both, repeated lanes and zeros, at widths around the
// groups; the bytes past the row stay untouched.
TEST(SimdRows, ByteShufflesOfAvx2GiveTheBytesOfSse2)
{
    if (hostSimdLevel() != SimdLevel::Avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    const std::vector<std::array<uint8_t, 4>> selectorSets = {{0, 1, 2, 3}, {4, 5, 6, 7}, {7, 0, 5, 2},
                                                              {3, 3, 3, 3}, {8, 1, 9, 6}, {8, 8, 8, 8}};
    constexpr uint32_t maxWidth = 35;
    std::vector<uint8_t> first(4 * maxWidth), second(4 * maxWidth);
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = uint8_t(i * 167u + 3);
        second[i] = uint8_t(i * 91u + 200);
    }
    for (const auto& selectors : selectorSets) {
        ChannelRouting routing;
        for (uint32_t k = 0; k < 4; ++k) {
            routing.source[k] = selectors[k] < 4 ? 0 : (selectors[k] < 8 ? 1 : 2);
            routing.lane[k] = selectors[k] & 3u;
        }
        for (const uint32_t width : {1u, 7u, 8u, 9u, 16u, 23u, maxWidth}) {
            std::vector<uint8_t> bySse2(4 * maxWidth + 4, 0xAB), byAvx2(bySse2);
            shuffleBytesRow(first.data(), second.data(), bySse2.data(), width, routing);
            const uint32_t done = shuffleByteGroupsAvx2(first.data(), second.data(), byAvx2.data(), width, routing);
            EXPECT_EQ(done, width & ~7u);
            shuffleBytesRow(first.data() + 4 * done, second.data() + 4 * done, byAvx2.data() + 4 * done, width - done,
                            routing);
            EXPECT_EQ(bySse2, byAvx2) << "selectors " << int(selectors[0]) << "," << int(selectors[1]) << ","
                                      << int(selectors[2]) << "," << int(selectors[3]) << " width " << width;
        }
    }
}

// RGBA8 table lookups of AVX2 (gathers) and AVX-512 (VBMI) against the baseline: tables of
// distinct bytes per channel (a byte looked up in another channel's table, or in the wrong half,
// shows), every index in each channel, rows starting off the register boundary, at widths around
// the 16 texels of an AVX-512 register and the 32 of an AVX2 iteration; the bytes past the row
// stay untouched.
void expectByteTableLookupsOfSse2(SimdLevel level)
{
    if (hostSimdLevel(level) != level)
        GTEST_SKIP() << "the processor lacks this instruction set";
    const ByteTableRow lookUp = byteTableRow(level);
    std::vector<uint8_t> tables(4 * 256);
    for (std::size_t i = 0; i < tables.size(); ++i)
        tables[i] = uint8_t(i * 73u + (i >> 8) * 29u + 5u);
    constexpr uint32_t maxWidth = 300;
    std::vector<uint8_t> in(4 * maxWidth + 1);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t((i / 4) * 7u + (i % 4) * 50u);
    for (const uint32_t offset : {0u, 1u})
        for (const uint32_t width : {1u, 3u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 257u, maxWidth - 1}) {
            std::vector<uint8_t> bySse2(4 * maxWidth + 7, 0xAB), byLevel(bySse2);
            lookUpByteTablesSse2(in.data() + offset, bySse2.data() + offset, tables.data(), width);
            lookUp(in.data() + offset, byLevel.data() + offset, tables.data(), width);
            EXPECT_EQ(bySse2, byLevel) << "width " << width << " offset " << offset;
        }
}

TEST(SimdRows, ByteTableLookupsOfAvx2GiveTheBytesOfSse2)
{
    expectByteTableLookupsOfSse2(SimdLevel::Avx2);
}

TEST(SimdRows, ByteTableLookupsOfAvx512GiveTheBytesOfSse2)
{
    expectByteTableLookupsOfSse2(SimdLevel::Avx512Vbmi);
}

// Two Gray16 inputs into RGBA8 groups against each texel read as (v, v, v, 255) of its 8-bit
// code, for routings from each input, both, gray alphas and zeros, with codes at both ends,
// at widths around the groups; the bytes past the groups stay untouched.
TEST(SimdRows, GrayShufflesOfAvx2GiveTheBytesOfTheTexels)
{
    if (hostSimdLevel() < SimdLevel::Avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    const std::vector<std::array<uint8_t, 4>> selectorSets = {{0, 1, 2, 3}, {4, 5, 6, 7}, {7, 0, 5, 2}, {8, 3, 9, 4}};
    constexpr uint32_t maxWidth = 35;
    std::vector<uint16_t> first(maxWidth), second(maxWidth);
    for (uint32_t x = 0; x < maxWidth; ++x) {
        first[x] = uint16_t(x * 1931u + (x == 3 ? 65535u : 0u));
        second[x] = uint16_t(65535u - x * 2053u);
    }
    for (const auto& selectors : selectorSets) {
        ChannelRouting routing;
        for (uint32_t k = 0; k < 4; ++k) {
            routing.source[k] = selectors[k] < 4 ? 0 : (selectors[k] < 8 ? 1 : 2);
            routing.lane[k] = selectors[k] & 3u;
        }
        for (const uint32_t width : {7u, 8u, 9u, 23u, maxWidth}) {
            std::vector<uint8_t> expected(4 * maxWidth + 4, 0xAB), byAvx2(expected);
            const uint32_t done = shuffleGray16GroupsAvx2(first.data(), second.data(), byAvx2.data(), width, routing);
            EXPECT_EQ(done, width & ~7u);
            for (uint32_t x = 0; x < done; ++x)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t n = routing.source[k];
                    const uint32_t code = n == 2 ? 0 : eightBitOfGray16(n == 0 ? first[x] : second[x]);
                    expected[4 * x + k] = uint8_t(n < 2 && routing.lane[k] == 3 ? 255 : code);
                }
            EXPECT_EQ(expected, byAvx2) << "selectors " << int(selectors[0]) << "," << int(selectors[1]) << ","
                                        << int(selectors[2]) << "," << int(selectors[3]) << " width " << width;
        }
    }
}

// RGBA8 gray-level lookups: the AVX2 groups plus the plain tail against the plain loop, with
// every level from 0 to 765 (alpha must not count), at widths around the groups of eight; the
// bytes past the row stay untouched.
TEST(SimdRows, GrayLevelLookupsOfAvx2GiveTheBytesOfThePlainLoop)
{
    if (hostSimdLevel() < SimdLevel::Avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    std::vector<uint8_t> texels(766 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 37u + (i >> 8));
    constexpr uint32_t maxWidth = 800;
    std::vector<uint8_t> in(4 * maxWidth);
    for (uint32_t x = 0; x < maxWidth; ++x) {
        // Levels 0..765 in turn: r, g, b filled in that order, alpha anything.
        const uint32_t level = x % 766;
        in[4 * x] = uint8_t(std::min(level, 255u));
        in[4 * x + 1] = uint8_t(std::min(level - in[4 * x], 255u));
        in[4 * x + 2] = uint8_t(level - in[4 * x] - in[4 * x + 1]);
        in[4 * x + 3] = uint8_t(x * 53u);
    }
    for (const uint32_t width : {1u, 7u, 8u, 9u, 23u, maxWidth}) {
        std::vector<uint8_t> plain(4 * maxWidth + 4, 0xAB), byAvx2(plain);
        copyLevelTexelsRow(in.data(), plain.data(), texels.data(), width);
        const uint32_t done = copyLevelTexelGroupsAvx2(in.data(), byAvx2.data(), texels.data(), width);
        EXPECT_EQ(done, width & ~7u);
        copyLevelTexelsRow(in.data() + 4 * done, byAvx2.data() + 4 * done, texels.data(), width - done);
        EXPECT_EQ(plain, byAvx2) << "width " << width;
    }
}

// Grayscale conversion groups of integer rows (AVX2 and AVX-512) against the per-texel formula
// on codes read as code / max: every RGBA8 code in every channel and Gray16 codes spread over
// the range with both ends, weights with a negative and an
// alpha weight, with and without flattening, at widths around the groups; nothing past the
// groups is written.
void expectGrayscaleGroupsOfTheFormula(SimdLevel level, const GrayscaleGroups& groups, uint32_t lanes)
{
    if (hostSimdLevel(level) != level)
        GTEST_SKIP() << "the processor lacks this instruction set";
    constexpr uint32_t maxWidth = 300;
    std::vector<uint8_t> rgba(4 * maxWidth);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t((i / 4) * 7u + (i % 4) * 50u);
    std::vector<uint16_t> codes(maxWidth);
    for (uint32_t x = 0; x < maxWidth; ++x)
        codes[x] = uint16_t(x * 219u + (x % 3 == 0 ? 65535u - x : 0u));
    codes[5] = 65535;
    for (const bool flatten : {false, true})
        for (const uint32_t width : {lanes - 1, lanes, lanes + 1, 3 * lanes - 1, maxWidth}) {
            const GrayWeights weights{{0.3f, -0.59f, 0.11f, 0.25f}, flatten, 0.4f};
            std::vector<float> expected(maxWidth + 1, -7.0f), fromRgba(expected), fromGray(expected);
            const uint32_t done = width - width % lanes;
            EXPECT_EQ(groups.rgba8(rgba.data(), fromRgba.data(), width, weights), done);
            for (uint32_t x = 0; x < done; ++x) {
                const uint8_t* t = &rgba[4 * x];
                expected[x] = weights(t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f);
            }
            EXPECT_TRUE(sameBits(expected, fromRgba)) << "RGBA8, width " << width << " flatten " << flatten;
            EXPECT_EQ(groups.gray16(codes.data(), fromGray.data(), width, weights), done);
            for (uint32_t x = 0; x < done; ++x) {
                const float v = codes[x] / 65535.0f;
                expected[x] = weights(v, v, v, 1.0f);
            }
            EXPECT_TRUE(sameBits(expected, fromGray)) << "Gray16, width " << width << " flatten " << flatten;
        }
}

TEST(SimdRows, GrayscaleGroupsOfAvx2GiveTheBitsOfThePerTexelFormula)
{
    expectGrayscaleGroupsOfTheFormula(SimdLevel::Avx2, grayscaleGroupsAvx2(), 8);
}

TEST(SimdRows, GrayscaleGroupsOfAvx512GiveTheBitsOfThePerTexelFormula)
{
    expectGrayscaleGroupsOfTheFormula(SimdLevel::Avx512, grayscaleGroupsAvx512(), 16);
}

} // namespace
} // namespace QuelmEngineTest
