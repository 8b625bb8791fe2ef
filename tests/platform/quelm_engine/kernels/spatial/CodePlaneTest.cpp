/*
 * Checks that sampling integer texels where they are stored agrees bit for bit with sampling a
 * float copy of the same image. Both planes come from one random image and go through samplePlane
 * with the same coordinates, filter and addressing, so a difference can only come from how the
 * texels are read. A second test pins down which images CodePlane::of refuses.
 */
#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;

// An integer store sampled in place gives the bits of its float copy, for every filter and
// tiling, inside and outside the image: the random-access kernels' results do not change.
TEST(CodePlane, SamplesTheBitsOfTheFloatCopy)
{
    for (const StorageFormat format : {StorageFormat::RGBA8, StorageFormat::Gray16}) {
        const NodeImage image = randomImage(13, 7, format, 5);
        const uint32_t channels = image.channels();
        const auto codes = CodePlane::of(image, channels);
        ASSERT_TRUE(codes) << storageFormatName(format);
        const FloatPlane floats = loadPlane(image, channels);
        // The generator sits outside the filter and tiling loops, so each combination gets fresh
        // coordinates, while the fixed seed repeats them on every run. The range reaches 1.5 image
        // lengths past both edges.
        std::mt19937 random(9);
        std::uniform_real_distribution<double> coordinate(-1.5, 2.5);
        for (const SampleFilter filter : {SampleFilter::Nearest, SampleFilter::Bilinear})
            for (uint32_t tiling = 0; tiling < 4; ++tiling)
                for (int i = 0; i < 500; ++i) {
                    const double u = coordinate(random), v = coordinate(random);
                    float fromCodes[4] = {}, fromFloats[4] = {};
                    const SampleAddressing addressing = SampleAddressing::fromTilingMode(tiling);
                    samplePlane(*codes, u, v, filter, addressing, fromCodes);
                    samplePlane(floats, u, v, filter, addressing, fromFloats);
                    // Comparing bit patterns also tells +0 from -0, which == on floats would not.
                    for (uint32_t c = 0; c < channels; ++c)
                        ASSERT_EQ(std::bit_cast<uint32_t>(fromCodes[c]), std::bit_cast<uint32_t>(fromFloats[c]))
                            << storageFormatName(format) << " at (" << u << ", " << v << ") tiling " << tiling;
                }
    }
}

TEST(CodePlane, OnlyIntegerStoresInTheirOwnChannelCount)
{
    EXPECT_FALSE(CodePlane::of(randomImage(4, 4, StorageFormat::RGBA8, 1), 1));
    EXPECT_FALSE(CodePlane::of(randomImage(4, 4, StorageFormat::Gray16, 1), 4));
    // Float stores are refused even in their own channel count; the integer stores above fail for
    // the count alone.
    EXPECT_FALSE(CodePlane::of(randomImage(4, 4, StorageFormat::RGBAF32, 1), 4));
    EXPECT_FALSE(CodePlane::of(randomImage(4, 4, StorageFormat::GrayF32, 1), 1));
}

} // namespace
} // namespace QuelmEngineTest
