// The row loops of each instruction set against each other on the same inputs: AVX2 must give
// the bits of the SSE2 baseline. Skipped on processors without AVX2.
#include "platform/quelm_engine/src/kernels/FxMapShapeRows.h"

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
TEST(SimdRows, FxMapShapeRowsOfAvx2GiveTheBitsOfSse2)
{
    if (hostSimdLevel() != SimdLevel::Avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    const FxShapeRowDrawers& sse2 = fxShapeRowDrawers(SimdLevel::Sse2);
    const FxShapeRowDrawers& avx2 = fxShapeRowDrawers(SimdLevel::Avx2);
    std::mt19937 random(11);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f};
    for (uint32_t shape = 0; shape < 17; ++shape)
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
                    row.out = bySse2.data();
                    sse2.at[colour][max][shape](row);
                    row.out = byAvx2.data();
                    avx2.at[colour][max][shape](row);
                    ASSERT_TRUE(sameBits(bySse2, byAvx2))
                        << "shape " << shape << " channels " << channels << " max " << max << " count " << count;
                    // Texels past the row stay as they were.
                    EXPECT_EQ(0, std::memcmp(bySse2.data() + count * channels, canvas.data() + count * channels,
                                             8 * sizeof(float)));
                }
}

} // namespace
} // namespace QuelmEngineTest
