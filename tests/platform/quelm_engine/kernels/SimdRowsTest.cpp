// The row loops of each instruction set against each other on the same inputs: AVX2 must give
// the bits of the SSE2 baseline (whose own tests compare it with the scalar loops). Skipped on
// processors without AVX2.
#include "platform/quelm_engine/src/kernels/FxMapShapeRows.h"
#include "platform/quelm_engine/src/kernels/HslRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Every shape, channel count and blending over rows of every length up to two chunks, crossing
// the pattern square's edges at odd steps, with negative and non-finite colours and canvases.
// The AVX2 drawers test the steps themselves and get the whole row; the SSE2 ones get the
// steps that pass the pattern square's test, as the rasteriser trims them.
TEST(SimdRows, FxMapShapeRowsOfAvx2GiveTheBitsOfSse2)
{
    if (hostSimdLevel() != SimdLevel::Avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    const FxShapeRowDrawers& sse2 = fxShapeRowDrawers(SimdLevel::Sse2);
    const FxShapeRowDrawers& avx2 = fxShapeRowDrawers(SimdLevel::Avx2);
    std::mt19937 random(11);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f};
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
                    FxShapeRow row{};
                    row.u0 = uniform(-1.3f, 0.2f);
                    row.ux = uniform(0.001f, 2.4f / float(count));
                    row.v0 = uniform(-1.1f, 1.1f);
                    row.vx = uniform(-1.0f, 1.0f) / float(count);
                    row.first = uint32_t(random() % 50);
                    row.count = count;
                    row.variation = uniform(0.0f, 1.0f);
                    row.invPixel = uniform(1.0f, 400.0f);
                    row.colour = colours;
                    std::vector<float> canvas(std::size_t(count) * channels + 8);
                    for (float& v : canvas)
                        v = uniform(-1.0f, 2.0f);
                    if (count % 11 == 0)
                        canvas[count % canvas.size()] = specials[count % 3];
                    std::vector<float> bySse2 = canvas, byAvx2 = canvas;
                    ASSERT_TRUE(avx2.testsSteps && !sse2.testsSteps);
                    row.out = byAvx2.data();
                    avx2.at[colour][max][shape](row);
                    const auto passes = [&](uint32_t k) {
                        const float i = float(row.first + k);
                        return std::fabs(row.u0 + i * row.ux) <= 1.0f && std::fabs(row.v0 + i * row.vx) <= 1.0f;
                    };
                    uint32_t begin = 0, end = count;
                    while (begin < end && !passes(begin))
                        ++begin;
                    while (end > begin && !passes(end - 1))
                        --end;
                    if (begin < end) {
                        FxShapeRow exact = row;
                        exact.first = row.first + begin;
                        exact.count = end - begin;
                        exact.out = bySse2.data() + std::size_t(begin) * channels;
                        sse2.at[colour][max][shape](exact);
                    }
                    ASSERT_TRUE(sameBits(bySse2, byAvx2))
                        << "shape " << shape << " channels " << channels << " max " << max << " count " << count;
                    // Texels past the row stay as they were.
                    EXPECT_EQ(0, std::memcmp(bySse2.data() + count * channels, canvas.data() + count * channels,
                                             8 * sizeof(float)));
                }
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

} // namespace
} // namespace QuelmEngineTest
