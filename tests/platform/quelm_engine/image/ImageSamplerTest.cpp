/*
 * Checks sampleImage on small images whose results can be worked out by hand. One test walks a
 * gray fixture through nearest and bilinear reads at and beyond the edges, with tiling chosen per
 * axis. The other samples a colour image at its texel centres, where filtering must give back the
 * stored texel in each tiling mode.
 */
#include "platform/quelm_engine/src/image/ImageSampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Vornik::QuelmCpu;

// 4 x 2 gray: row 0 = 0.0 0.2 0.4 0.8, row 1 = 1.0 everywhere.
NodeImage samplerFixture()
{
    // Row 0 has four distinct values, so a result names the column it came from; the constant row
    // 1 shows up as a pull towards 1.
    auto image = NodeImage::create(4, 2, StorageFormat::GrayF32);
    const float row0[] = {0.0f, 0.2f, 0.4f, 0.8f};
    for (uint32_t x = 0; x < 4; ++x) {
        image->setChannel(x, 0, 0, row0[x]);
        image->setChannel(x, 1, 0, 1.0f);
    }
    return std::move(*image);
}

TEST(QuelmImageSampler, EdgesWrapOrClampPerAxis)
{
    const NodeImage image = samplerFixture();
    constexpr auto N = SampleFilter::Nearest;
    constexpr auto B = SampleFilter::Bilinear;
    // In texels, v = 0.25 is 0.25 * 2 = 0.5, the centre of row 0, so row 1 does not mix in.
    // Nearest at u = 2.3 tiled: floor(9.2) = 9, which wraps to column 1, 0.2. Bilinear at u = 0
    // lies halfway between columns -1 and 0: tiled that is (0.8 + 0.0) / 2 = 0.4, clamped it is
    // 0.0.
    const struct {
        double u, v;
        SampleFilter filter;
        uint32_t tiling; // 1 horizontal, 2 vertical, 3 both
        float expected;
    } cases[] = {
        // Nearest: floor(q size), then wrap or clamp.
        {0.0, 0.25, N, 0, 0.0f},
        {0.999, 0.25, N, 0, 0.8f},
        {1.0, 0.25, N, 0, 0.8f},
        {1.0, 0.25, N, 1, 0.0f},
        {-0.01, 0.25, N, 0, 0.0f},
        {-0.01, 0.25, N, 1, 0.8f},
        {2.3, 0.25, N, 1, 0.2f},
        {-0.01, 0.25, N, 2, 0.0f}, // vertical tiling leaves x clamped
        {0.375, 1.0, N, 2, 0.2f},
        // Bilinear: between texel centres.
        {0.125, 0.25, B, 0, 0.0f},
        {0.125, 0.25, B, 3, 0.0f},
        {0.25, 0.25, B, 0, 0.1f},
        {0.0, 0.25, B, 0, 0.0f},
        {0.0, 0.25, B, 1, 0.4f},
        {1.0, 0.25, B, 0, 0.8f},
        {1.0, 0.25, B, 1, 0.4f},
        {0.9375, 0.25, B, 1, 0.6f}, // 3/4 of texel 3, 1/4 of texel 0
        {0.9375, 0.25, B, 0, 0.8f},
        {0.375, 0.0, B, 0, 0.2f},
        {0.375, 0.0, B, 2, 0.6f},
        {0.0, 0.0, B, 1, 0.4f},
        {0.0, 0.0, B, 2, 0.5f},
        {0.0, 0.0, B, 3, 0.7f}, // (0.0 + 0.8 + 1.0 + 1.0) / 4
        // Coordinates that are not finite read as 0.
        {NAN, 0.25, N, 0, 0.0f},
        {INFINITY, 0.25, B, 1, 0.4f},
    };
    for (const auto& c : cases) {
        const Texel t = sampleImage(image, c.u, c.v, c.filter, SampleAddressing::fromTilingMode(c.tiling));
        SCOPED_TRACE(testing::Message() << "(" << c.u << ", " << c.v << ") "
                                        << (c.filter == N ? "nearest" : "bilinear") << " tiling " << c.tiling);
        EXPECT_NEAR(t[0], c.expected, 1e-6f);
        EXPECT_EQ(t[1], t[0]);
        EXPECT_EQ(t[2], t[0]);
        EXPECT_EQ(t[3], 1.0f) << "gray reads as opaque colour";
    }
}

TEST(QuelmImageSampler, BilinearIsExactAtTexelCentresOfColourImages)
{
    // Unequal odd sides, so mixing up width and height gives wrong texels.
    auto image = NodeImage::create(3, 5, StorageFormat::RGBA8);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            image->setTexel(x, y, {x / 2.0f, y / 4.0f, (x + y) / 6.0f, 1.0f - x / 2.0f});
    for (uint32_t tiling = 0; tiling < 4; ++tiling)
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 3; ++x) {
                // (x + 0.5) / 3 * 3 - 0.5 is x again, so the neighbour's weight is 0 up to
                // rounding and the tiling mode cannot matter, even at the edges.
                const Texel got = sampleImage(*image, (x + 0.5) / 3, (y + 0.5) / 5, SampleFilter::Bilinear,
                                              SampleAddressing::fromTilingMode(tiling));
                // Read back rather than recomputed, because RGBA8 has rounded the value: 0.5 is
                // kept as 128 / 255.
                const Texel want = image->texel(x, y);
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(got[c], want[c], 1e-6f) << x << "," << y << " tiling " << tiling;
            }
}

} // namespace
