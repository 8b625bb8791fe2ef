#include "image/ProcessorFeatures.h"
#include "image/png/PngRowFilter.h"
#include "image/png/PngRowFilterChoice.h"
#include "image/png/RgbOfRgbaAvx2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace Zelk::Image::Codec;

std::size_t weightOf(const std::vector<uint8_t>& filtered)
{
    std::size_t sum = 0;
    for (std::size_t i = 1; i < filtered.size(); ++i)
        sum += filtered[i] < 128 ? filtered[i] : 256u - filtered[i];
    return sum;
}

// The writer's two choices (None/Sub/Paeth, all five) are made in one pass over the row, in
// lanes of 16 bytes and, where the processor has AVX2, of 32: each must be the row of the
// first filter of least weight when every filter is applied alone. Rows around the lane widths, pixels of 1 to 8 bytes, with
// and without a row above; noise, flat rows (every weight 0: None wins the tie) and ramps
// (Sub and Paeth win).
TEST(PngRowFilterTest, ChoicesInOnePassAreTheFirstLeastWeightOfEachFilterAlone)
{
    const unsigned singles[] = {PngFilterNone, PngFilterSub, PngFilterUp, PngFilterAvg, PngFilterPaeth};
    const unsigned choices[] = {PngFilterNone | PngFilterSub | PngFilterPaeth, PngFilterAll};
    const bool avx2 = __builtin_cpu_supports("avx2");
    uint32_t noise = 2463534242u;
    const auto next = [&noise] {
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        return noise;
    };
    for (const unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u})
        for (const std::size_t width : {1u, 2u, 5u, 8u, 11u, 16u, 33u, 100u})
            for (const int pattern : {0, 1, 2})
                for (const bool above : {false, true}) {
                    const std::size_t rowBytes = width * bpp;
                    std::vector<uint8_t> row(rowBytes), prev(rowBytes);
                    for (std::size_t i = 0; i < rowBytes; ++i) {
                        const uint32_t v = next();
                        row[i] = pattern == 0 ? uint8_t(v) : pattern == 1 ? 7 : uint8_t(i * 3 + (v & 1));
                        prev[i] = pattern == 0 ? uint8_t(v >> 8) : pattern == 1 ? 7 : uint8_t(i * 3 + 1);
                    }
                    const uint8_t* up = above ? prev.data() : nullptr;
                    std::vector<std::vector<uint8_t>> alone;
                    for (const unsigned mask : singles) {
                        alone.emplace_back(rowBytes + 1);
                        filterPngRow(row.data(), up, rowBytes, bpp, mask, alone.back().data());
                    }
                    for (const unsigned mask : choices) {
                        SCOPED_TRACE(testing::Message() << "bpp " << bpp << ", width " << width << ", pattern "
                                                        << pattern << (above ? "" : ", first row") << ", mask "
                                                        << mask);
                        std::size_t best = 0;
                        bool chosen = false;
                        for (std::size_t k = 0; k < alone.size(); ++k)
                            if ((mask & singles[k]) &&
                                (!chosen || weightOf(alone[k]) < weightOf(alone[best]))) {
                                best = k;
                                chosen = true;
                            }
                        std::vector<uint8_t> out(rowBytes + 1, 0xEE);
                        filterPngRow(row.data(), up, rowBytes, bpp, mask, out.data());
                        EXPECT_EQ(out, alone[best]) << "expected filter " << best;
                        const std::vector<uint8_t> zeros(rowBytes, 0);
                        const uint8_t* const above = up ? up : zeros.data();
                        std::vector<uint8_t> sse2(rowBytes + 1, 0xEE);
                        ASSERT_TRUE(choosePngFilterSse2(row.data(), above, rowBytes, bpp, mask, sse2.data()));
                        EXPECT_EQ(sse2, alone[best]) << "SSE2, expected filter " << best;
                        if (avx2) {
                            std::vector<uint8_t> wide(rowBytes + 1, 0xEE);
                            ASSERT_TRUE(choosePngFilterAvx2(row.data(), above, rowBytes, bpp, mask, wide.data()));
                            EXPECT_EQ(wide, alone[best]) << "AVX2, expected filter " << best;
                        }
                    }
                }
}

// The codecs' own AVX2 check (cpuid and the system's saved registers) answers as the compiler's.
TEST(PngRowFilterTest, TheCodecsAvx2CheckAnswersAsTheCompilers)
{
    EXPECT_EQ(processorHasAvx2(), __builtin_cpu_supports("avx2") != 0);
}

// Opaque RGBA rows are written as RGB eight pixels a step, each step's store running four
// bytes past its twelve: every width up to a few steps, the bytes after the row untouched.
TEST(PngRowFilterTest, RgbOfRgbaRowsKeepThreeBytesOfEachPixelAndNothingPastTheRow)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2";
    for (uint32_t width = 0; width <= 40; ++width) {
        std::vector<uint8_t> in(std::size_t(width) * 4);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = uint8_t(i * 7 + 1);
        std::vector<uint8_t> out(std::size_t(width) * 3 + 16, 0xEE), expected(out.size(), 0xEE);
        for (uint32_t x = 0; x < width; ++x)
            for (unsigned c = 0; c < 3; ++c)
                expected[3 * x + c] = in[4 * x + c];
        rgbOfRgbaAvx2(in.data(), out.data(), width);
        EXPECT_EQ(out, expected) << "width " << width;
    }
}

} // namespace
