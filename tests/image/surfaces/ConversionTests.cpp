/*
 * Checks float/half conversion and Surface::convert by comparing results with exact component
 * values. Most conversion tests pass literals through convertValues, which builds a one-row
 * surface, converts it with an empty dither mask and reads the row back as a vector. The remaining
 * tests build their own surfaces to cover strides, bottom-up rows, single-channel extraction,
 * dithering and rows long enough for block-wise processing. Expected values are literals, except
 * where a reference is computed beside the result or two conversions are compared with each other.
 */
#include "image/CpuFeatures.h"
#include "image/surfaces/HalfFloat.h"
#include "image/surfaces/Surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Zelk::Surfaces;
using Zelk::Maths::floatToHalf;

namespace {

// A 1-pixel-high surface holding the given components.
template <typename T>
Surface row(SurfaceFormat format, const std::vector<T>& values)
{
    // The number of values must be a multiple of the channel count: the division drops a
    // remainder, but the copy below still writes every value.
    const uint32_t width = uint32_t(values.size() / getChannelCount(format));
    Surface s(SurfaceDesc(width, 1, format), 64);
    std::memcpy(s.pixels, values.data(), values.size() * sizeof(T));
    return s;
}

// Reads row 0 only, so a taller surface yields just its top row. T has to match the component type
// of the surface's format, since the bytes are reinterpreted and not converted.
template <typename T>
std::vector<T> components(const Surface& s)
{
    const T* p = reinterpret_cast<const T*>(s.pixels);
    return std::vector<T>(p, p + s.desc.width * getChannelCount(s.desc.pixelFormat));
}

template <typename Out, typename In>
std::vector<Out> convertValues(SurfaceFormat from, const std::vector<In>& values, SurfaceFormat to)
{
    Surface source = row(from, values);
    Surface target;
    source.convert(target, to, DitherMask());
    // A mismatch is reported without stopping, and components then sizes its result by the format
    // the target really has.
    EXPECT_EQ(target.desc.pixelFormat, to);
    return components<Out>(target);
}

} // namespace

TEST(HalfFloatTest, RoundingSaturationAndExactWidening)
{
    EXPECT_EQ(floatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(floatToHalf(-2.0f), 0xC000);
    // 65520 lies halfway between 65504, the largest finite half, and 65536, so it is the smallest
    // float that rounds to infinity.
    EXPECT_EQ(floatToHalf(65520.0f), 0x7C00);
    EXPECT_EQ(floatToHalf(std::numeric_limits<float>::infinity()), 0x7C00);
    EXPECT_EQ(floatToHalf(std::numeric_limits<float>::quiet_NaN()), 0x7E00);
    EXPECT_EQ(floatToHalf(5.9604645e-8f), 0x0001); // smallest denormal
    // Every half survives half -> float -> half unchanged.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // All exponent bits set with a nonzero mantissa means NaN. The two infinities, 0x7C00 and
        // 0xFC00, have a zero mantissa and stay in the check.
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF))
            continue; // NaN payloads collapse to one NaN
        ASSERT_EQ(floatToHalf(halfToFloat(uint16_t(h))), h) << std::hex << h;
    }
    EXPECT_TRUE(Zelk::Maths::getCpuFeatureFlags() & Zelk::Maths::CPU_COMPUTED);
}

TEST(ConversionTest, ChannelAndSwizzleRules)
{
    // The expected greys fit an equally weighted, rounded mean: (10+20+30)/3 = 20 and 1/3 gives 0,
    // while {1, 1, 0} at the end of this test gives 2/3, which rounds to 1. Usual luma weights
    // would turn the first pixel into 18.
    EXPECT_EQ(convertValues<uint8_t>(PF_RGB8, std::vector<uint8_t>{10, 20, 30, 255, 255, 255, 1, 0, 0}, PF_LUM8),
              (std::vector<uint8_t>{20, 255, 0}));
    // Widening multiplies by 257, so that 255 reaches 65535: red 10 becomes 2570. The source has
    // no alpha, so the target's is filled with full scale.
    EXPECT_EQ(convertValues<uint16_t>(PF_BGR8, std::vector<uint8_t>{30, 20, 10}, PF_RGBA16),
              (std::vector<uint16_t>{2570, 5140, 7710, 65535}));
    EXPECT_EQ(convertValues<uint8_t>(PF_RGBA8, std::vector<uint8_t>{1, 2, 3, 4}, PF_BGR8),
              (std::vector<uint8_t>{3, 2, 1}));
    EXPECT_EQ(convertValues<uint8_t>(PF_RGB8, std::vector<uint8_t>{1, 2, 3}, PF_BGR8), (std::vector<uint8_t>{3, 2, 1}));
    EXPECT_EQ(convertValues<uint8_t>(PF_BGRA8, std::vector<uint8_t>{1, 2, 3, 4}, PF_RGB8),
              (std::vector<uint8_t>{3, 2, 1}));
    // Narrowing rounds to the nearest byte: 0x1000 / 257 is 15.94, giving 0x10. Blue comes first
    // in the target, hence the reversed order.
    EXPECT_EQ(convertValues<uint8_t>(PF_RGB16, std::vector<uint16_t>{0x1000, 0x2000, 0x3000}, PF_BGRA8),
              (std::vector<uint8_t>{0x30, 0x20, 0x10, 255}));
    EXPECT_EQ(convertValues<uint8_t>(PF_LUMALPHA8, std::vector<uint8_t>{7, 9}, PF_BGRA8),
              (std::vector<uint8_t>{7, 7, 7, 9}));
    EXPECT_EQ(convertValues<float>(PF_LUM8, std::vector<uint8_t>{255}, PF_LUMALPHA32F), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(convertValues<uint16_t>(PF_RGB16, std::vector<uint16_t>{1, 1, 0}, PF_LUM16), (std::vector<uint16_t>{1}));
}

TEST(ConversionTest, ComponentRules)
{
    // 32768 / 257 is just above 127.5 and rounds to 128. Going back gives 128 * 257 = 32896, so
    // narrowing and widening again need not restore the 16-bit value.
    EXPECT_EQ(convertValues<uint8_t>(PF_LUM16, std::vector<uint16_t>{0x8000}, PF_LUM8), (std::vector<uint8_t>{128}));
    EXPECT_EQ(convertValues<uint16_t>(PF_LUM8, std::vector<uint8_t>{128}, PF_LUM16), (std::vector<uint16_t>{32896}));
    // In order: 0.5, the largest half below 1, -1, NaN and zero. Negatives clamp to 0 and a half
    // NaN becomes full scale. For 16 bits, 0x3BFF is (1 - 1/2048) * 65536 = 65504; a factor of
    // 65535 would give 65503.
    const std::vector<uint16_t> halves{0x3800, 0x3BFF, 0xBC00, 0x7E00, 0x0000};
    EXPECT_EQ(convertValues<uint8_t>(PF_LUM16F, halves, PF_LUM8), (std::vector<uint8_t>{128, 255, 0, 255, 0}));
    EXPECT_EQ(convertValues<uint16_t>(PF_LUM16F, halves, PF_LUM16),
              (std::vector<uint16_t>{32768, 65504, 0, 65535, 0}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN in a 32-bit float source becomes 0, unlike the half NaN above, which becomes 255.
    EXPECT_EQ(convertValues<uint8_t>(PF_LUM32F, std::vector<float>{0.5f, 1.5f, -0.1f, nan}, PF_LUM8),
              (std::vector<uint8_t>{128, 255, 0, 0}));
    // 1/65535 is below 2^-14, the smallest normal half, and is expected as zero and not as a
    // denormal.
    EXPECT_EQ(convertValues<uint16_t>(PF_LUM16, std::vector<uint16_t>{1, 65535}, PF_LUM16F),
              (std::vector<uint16_t>{0, 0x3C00}));
    EXPECT_EQ(convertValues<uint16_t>(PF_LUM8, std::vector<uint8_t>{255}, PF_LUM16F), (std::vector<uint16_t>{0x3C00}));
    EXPECT_EQ(convertValues<float>(PF_LUM16F, std::vector<uint16_t>{0x3555}, PF_LUM32F),
              (std::vector<float>{halfToFloat(0x3555)}));
}

// The loop relies on the format values running without gaps from PF_LUM8 to PF_RGBA32F.
TEST(ConversionTest, EveryFormatPairRoundTripsThroughItsWidestForm)
{
    // Any format converted to RGBA float and back reproduces an opaque mid-grey exactly.
    for (uint32_t f = PF_LUM8; f <= PF_RGBA32F; ++f) {
        const auto format = SurfaceFormat(f);
        Surface s(SurfaceDesc(3, 2, format), 64);
        s.fill(0.5f, 0.5f, 0.5f, 1.0f);
        Surface wide, back;
        s.convert(wide, PF_RGBA32F, DitherMask());
        wide.convert(back, format, DitherMask());
        ASSERT_EQ(back.desc.pixelFormat, format);
        // Rows are compared one at a time over getRowSize bytes, so neither padding nor a
        // different stride can affect the result.
        for (uint32_t y = 0; y < 2; ++y)
            EXPECT_EQ(std::memcmp(back.row(y), s.row(y), s.getRowSize()), 0) << surfaceFormatName(format);
    }
}

TEST(ConversionTest, StridedViewsAndBottomUpSources)
{
    Surface big(SurfaceDesc(1024, 2, PF_RGBA8), 64);
    big.fill(1.0f, 0.0f, 0.0f, 1.0f);
    // The view's own rows take 5 * 4 = 20 bytes, yet it keeps the parent's stride of 1024 * 4.
    // Conversion must step by the stride and not by the width.
    Surface view = big.subSurface(0, 0, 5, 2);
    EXPECT_EQ(view.desc.stride, 4096);
    Surface out;
    view.convert(out, PF_RGBA32F, DitherMask());
    EXPECT_EQ(components<float>(out), (std::vector<float>{1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}));

    Surface flipped = big.subSurface(0, 0, 2, 2);
    // The mark goes into row 1, which the flip turns into row 0. The converted surface must keep
    // both the bottom-up direction and the logical row order.
    flipped.row(1)[0] = 7;
    flipped.flipVertically();
    Surface converted;
    flipped.convert(converted, PF_RGB8, DitherMask());
    EXPECT_LT(converted.desc.stride, 0);
    EXPECT_EQ(converted.row(0)[0], 7);
}

TEST(ConversionTest, ExtractAndCopyChannels)
{
    Surface bgra = row(PF_BGRA8, std::vector<uint8_t>{1, 2, 3, 4});
    Surface red;
    // The channel index counts in red, green, blue order, not in memory order: channel 0 of the
    // BGRA bytes {1, 2, 3, 4} is the 3.
    bgra.extractChannel(red, 0);
    EXPECT_EQ(red.desc.pixelFormat, PF_LUM8);
    EXPECT_EQ(red.desc.alphaFormat, AF_OPAQUE);
    EXPECT_EQ(red.pixels[0], 3);

    Surface rgb16 = row(PF_RGB16, std::vector<uint16_t>{10, 20, 30});
    Surface last;
    // An index past the last channel selects the last one, here blue.
    rgb16.extractChannel(last, 7);
    EXPECT_EQ(last.desc.pixelFormat, PF_LUM16);
    EXPECT_EQ(components<uint16_t>(last), std::vector<uint16_t>{30});
}

TEST(ConversionTest, DitheringIsDeterministicAndPreservesMeans)
{
    // Neighbouring pixels differ by 0.001 * 255 = 0.255 of a byte step, so most values fall
    // between two bytes and leave an error to diffuse.
    Surface ramp(SurfaceDesc(64, 16, PF_LUM32F), 64);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            reinterpret_cast<float*>(ramp.row(y))[x] = 0.3f + 0.001f * float(x);
    DitherMask all;
    all.set();
    Surface a, b, plain, noMask;
    ramp.convert(a, PF_LUM8, all);
    ramp.convert(b, PF_LUM8, all);
    ramp.convert(plain, PF_LUM8, DitherMask());
    EXPECT_EQ(std::memcmp(a.pixels, b.pixels, a.getByteSize()), 0);
    EXPECT_NE(std::memcmp(a.pixels, plain.pixels, a.getByteSize()), 0);
    // Error diffusion keeps the average of the source within half a step.
    double source = 0.0, dithered = 0.0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            source += reinterpret_cast<float*>(ramp.row(y))[x] * 255.0;
            dithered += a.row(y)[x];
        }
    EXPECT_NEAR(dithered / 1024.0, source / 1024.0, 0.5);

    // Pairs that do not lower precision ignore the mask.
    Surface bytes = row(PF_LUM8, std::vector<uint8_t>{1, 2, 3});
    Surface wideA, wideB;
    bytes.convert(wideA, PF_LUM16, all);
    bytes.convert(wideB, PF_LUM16, DitherMask());
    EXPECT_EQ(components<uint16_t>(wideA), components<uint16_t>(wideB));
}

TEST(ConversionTest, VectorBlocksMatchTheScalarRule)
{
    // Rows long enough for whole vector blocks plus a scalar tail, with the awkward values.
    std::vector<float> values;
    // NaN, infinities and values next to a clamp or a rounding tie, such as 0.5/255, where adding
    // 0.5 lands on a whole number. The 53 values are not a multiple of 4, 8 or 16, so a tail
    // remains. The generated values can exceed 1 too: i = 30 gives 100/97 - 0.02, about 1.011.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity(), -0.0f, 1.0f, 1.0000001f, 0.5f / 255.0f,
                              1.5f / 255.0f, 254.5f / 255.0f, 0.99999994f};
    for (int i = 0; i < 53; ++i)
        values.push_back(i < 10 ? specials[i] : float(i * 37 % 101) / 97.0f - 0.02f);
    Surface source = row(PF_LUM32F, values);
    Surface out;
    source.convert(out, PF_LUM8, DitherMask());
    for (size_t i = 0; i < values.size(); ++i) {
        // The comparison is false for NaN, which therefore becomes 0. Testing for values below
        // zero instead would let NaN through to the integer cast, which is undefined for it.
        float x = values[i] > 0.0f ? values[i] : 0.0f;
        x = x < 1.0f ? x : 1.0f;
        EXPECT_EQ(out.pixels[i], uint8_t(int(x * 255.0f + 0.5f))) << i;
    }
}
