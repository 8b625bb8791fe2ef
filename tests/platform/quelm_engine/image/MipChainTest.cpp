/*
 * Checks how a mip chain is sized, filled and picked from, against level sizes and means worked
 * out by hand or summed from the base image. Each test creates a NodeImage, moves it into
 * MipChain::build and reads the finished levels. The move means that whatever a test needs from
 * the base, such as its channel sums, has to be gathered before the build. One-row and 2 x 2 bases
 * keep the expected means short enough to follow on paper.
 */
#include "platform/quelm_engine/src/image/MipChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace Vornik::QuelmCpu;

NodeImage grayRow(const std::vector<float>& values, StorageFormat format = StorageFormat::GrayF32)
{
    auto image = NodeImage::create(static_cast<uint32_t>(values.size()), 1, format);
    for (uint32_t x = 0; x < values.size(); ++x)
        image->setChannel(x, 0, 0, values[x]);
    return std::move(*image);
}

TEST(QuelmMipChain, SizesHalveDownToOne)
{
    // Each side is halved rounding down but never drops below 1, so 5x3 gives 2x1 and then 1x1,
    // while 8x2 goes on halving its width after the height has reached 1.
    const struct {
        uint32_t width, height;
        std::vector<std::pair<uint32_t, uint32_t>> levels;
    } cases[] = {
        {1, 1, {{1, 1}}},
        {8, 8, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {8, 2, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {1, 4, {{1, 4}, {1, 2}, {1, 1}}},
        {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(MipChain::levelCountFor(c.width, c.height), c.levels.size());
        const auto chain = MipChain::build(std::move(*NodeImage::create(c.width, c.height, StorageFormat::RGBA8)));
        ASSERT_TRUE(chain);
        // The count must match before the loop, because the loop indexes the chain by the expected
        // number of levels.
        ASSERT_EQ(chain->levelCount(), c.levels.size());
        for (std::size_t k = 0; k < c.levels.size(); ++k) {
            EXPECT_EQ(chain->level(k).width(), c.levels[k].first) << "level " << k;
            EXPECT_EQ(chain->level(k).height(), c.levels[k].second) << "level " << k;
            EXPECT_EQ(chain->level(k).format(), StorageFormat::RGBA8);
        }
    }
}

// With power-of-two sides each box covers equally many texels, so averaging averages keeps the
// overall mean: 16x4, 8x2, 4x1, 2x1, 1x1. Odd sides would weight texels unevenly.
TEST(QuelmMipChain, BoxMeansKeepTheMeanOfPowerOfTwoImages)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 2.0f); // float stores keep any value
    auto base = NodeImage::create(16, 4, StorageFormat::RGBAF32);
    double sum[4] = {};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                const float v = unit(random);
                base->setChannel(x, y, c, v);
                sum[c] += v;
            }
    const auto chain = MipChain::build(std::move(*base));
    ASSERT_TRUE(chain);
    for (std::size_t k = 0; k < chain->levelCount(); ++k) {
        const NodeImage& level = chain->level(k);
        for (uint32_t c = 0; c < 4; ++c) {
            double levelSum = 0;
            for (uint32_t y = 0; y < level.height(); ++y)
                for (uint32_t x = 0; x < level.width(); ++x)
                    levelSum += level.channel(x, y, c);
            // The base holds 16 * 4 = 64 texels, hence the division by 64. The sums are doubles so
            // that adding them up contributes almost nothing to the error.
            EXPECT_NEAR(levelSum / (level.width() * level.height()), sum[c] / 64, 1e-6) << "level " << k;
        }
    }
}

TEST(QuelmMipChain, OddTexelsFoldIntoTheLastBox)
{
    const auto three = MipChain::build(grayRow({0.0f, 0.3f, 0.6f}));
    EXPECT_NEAR(three->level(1).channel(0, 0, 0), 0.3f, 1e-7);

    const auto five = MipChain::build(grayRow({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    EXPECT_NEAR(five->level(1).channel(0, 0, 0), 0.15f, 1e-7);
    EXPECT_NEAR(five->level(1).channel(1, 0, 0), 0.4f, 1e-7); // (0.3 + 0.4 + 0.5) / 3
    // Level 2 averages the two level 1 texels, (0.15 + 0.4) / 2 = 0.275. The plain mean of the
    // five values is 0.3, so the mean is not kept for odd widths.
    EXPECT_NEAR(five->level(2).channel(0, 0, 0), 0.275f, 1e-7);
}

TEST(QuelmMipChain, IntegerStoresRoundTheExactMeanHalfUp)
{
    const struct {
        StorageFormat format;
        uint32_t max;
        uint32_t quad[4];
        uint32_t mean;
    } cases[] = {
        {StorageFormat::RGBA8, 255, {0, 1, 0, 1}, 1},       // 0.5 up
        {StorageFormat::RGBA8, 255, {0, 0, 0, 1}, 0},       // 0.25 down
        {StorageFormat::RGBA8, 255, {255, 255, 255, 254}, 255},
        {StorageFormat::RGBA8, 255, {0, 255, 0, 255}, 128}, // 127.5
        {StorageFormat::Gray16, 65535, {0, 1, 1, 1}, 1},
        {StorageFormat::Gray16, 65535, {65535, 0, 0, 0}, 16384}, // 16383.75
        {StorageFormat::Gray16, 65535, {2, 3, 0, 0}, 1},         // 1.25
    };
    for (const auto& c : cases) {
        auto base = NodeImage::create(2, 2, c.format);
        // Index i runs over the 2 x 2 texels row by row, and code / max is the value that stores
        // as exactly that code. All channels get the same quad, so each must give the same mean.
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t ch = 0; ch < base->channels(); ++ch)
                base->setChannel(i % 2, i / 2, ch, float(c.quad[i]) / float(c.max));
        const auto chain = MipChain::build(std::move(*base));
        for (uint32_t ch = 0; ch < chain->level(1).channels(); ++ch)
            EXPECT_EQ(std::lround(chain->level(1).channel(0, 0, ch) * float(c.max)), c.mean)
                << storageFormatName(c.format) << " " << c.quad[0] << " " << c.quad[1] << " " << c.quad[2] << " "
                << c.quad[3];
    }
}

TEST(QuelmMipChain, NearestLevelRoundsAndClamps)
{
    const auto chain = MipChain::build(std::move(*NodeImage::create(8, 8, StorageFormat::GrayF32))); // 8, 4, 2, 1
    const struct {
        float level;
        uint32_t width;
    } cases[] = {{-1.0f, 8}, {0.0f, 8}, {0.49f, 8}, {0.5f, 4}, {1.7f, 2}, {3.0f, 1}, {100.0f, 1}, {NAN, 8}};
    // Rounding to the nearest index sends 0.49 to level 0 and 0.5 to level 1. Values below 0 or
    // past the last level stop at the ends, and NaN falls back to level 0.
    for (const auto& c : cases)
        EXPECT_EQ(chain->nearestLevel(c.level).width(), c.width) << c.level;
}

} // namespace
