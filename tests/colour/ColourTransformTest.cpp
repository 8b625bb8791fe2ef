/*
 * Pins exact results of the half-float conversions, of applying a colour transform to image memory
 * and of the thumbnail byte tables. The transform tests hand a FunctionTransform to the code under
 * test, which calls it back with float RGBA pixels; the test then reads the recorded calls and
 * working pixels as well as the bytes written back. Images are changed in place, so a later step
 * in a test starts from what an earlier one left unless it declares new data.
 */
#include "ColourTestSupport.h"

#include "colour/ColorSpaceTransform.h"
#include "colour/ThumbnailTransform.h"
#include "image/surfaces/HalfFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

using namespace Zelk::ColorManagement;
using VornikTest::FunctionTransform;

TEST(HalfFloat, EdgeValuesBothWays)
{
    // Ties show the rounding: 1 + 2^-11 lies halfway between codes 0x3C00 and 0x3C01 and takes the
    // higher, where rounding to even would take the lower. In the same way 2^-25, half the
    // smallest half, becomes 0x0001, and 65520, halfway between 65504 and 65536, becomes infinity.
    const struct
    {
        float value;
        uint16_t half;
    } toHalf[] = {
        {0.0f, 0x0000}, {-0.0f, 0x8000}, {1.0f, 0x3C00}, {-2.0f, 0xC000}, {0.1f, 0x2E66},
        {std::ldexp(1.0f, -14), 0x0400}, {INFINITY, 0x7C00}, {-INFINITY, 0xFC00}, {NAN, 0x7E00},
        {-NAN, 0xFE00}, {1000000.0f, 0x7C00}, {1.0f + std::ldexp(1.0f, -11), 0x3C01}, // tie away from zero
        {std::ldexp(1.0f, -25), 0x0001}, {std::ldexp(1.0f, -26), 0x0000}, {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF}, {65520.0f, 0x7C00}, {-std::ldexp(1.0f, -30), 0x8000},
    };
    for (const auto& c : toHalf)
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
    EXPECT_EQ(floatToHalf(std::bit_cast<float>(0x7F800001u)), 0x7E00) << "payload dropped";

    EXPECT_EQ(halfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(halfToFloat(0xFC00), -INFINITY);
    // Compared as bits because -0.0f == 0.0f would hide a lost sign, and a NaN equals nothing,
    // itself included.
    EXPECT_EQ(std::bit_cast<uint32_t>(halfToFloat(0x8000)), 0x80000000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(halfToFloat(0x7E01)), 0x7FC02000u) << "payload kept";
    // Every finite half survives the round trip.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // Codes with all exponent bits set are infinities and NaNs; the NaNs cannot all round-trip
        // because floatToHalf drops their payload.
        if ((h & 0x7C00) != 0x7C00) {
            ASSERT_EQ(floatToHalf(halfToFloat(uint16_t(h))), h) << h;
        }
    }
}

TEST(ColourTransform, ApplyToImagePaths)
{
    // A no-op transform is never applied.
    FunctionTransform noOp({}, true);
    unsigned char byte = 5;
    noOp.applyToImage(1, 1, Gray8, Straight, 1, &byte);
    parallelApplyTransform(1, 1, Gray8, Straight, 1, &byte, noOp);
    EXPECT_TRUE(noOp.calls.empty());

    // Float RGBA with straight alpha goes to the transform as it is, in one call.
    float image[2][4] = {{-1.0f, 2.5f, NAN, 3.0f}, {0, 0, 0, 0}};
    FunctionTransform direct;
    direct.applyToImage(1, 2, RGBA32F, Straight, 16, reinterpret_cast<unsigned char*>(image));
    ASSERT_EQ(direct.calls.size(), 1u);
    EXPECT_EQ(direct.calls[0].height, 2u);
    EXPECT_EQ(direct.calls[0].stride, 16);
    // The same address means that the transform works in the caller's memory, without a copy.
    EXPECT_EQ(direct.calls[0].pixels, &image[0][0]);
    // Values below 0 and above 1 arrive unclamped; the third component is left out because a NaN
    // never equals itself.
    EXPECT_EQ(direct.seen[0], -1.0f);
    EXPECT_EQ(direct.seen[1], 2.5f);

    // Premultiplied float RGBA is converted row by row.
    FunctionTransform rows;
    rows.applyToImage(1, 2, RGBA32F, Premultiplied, 16, reinterpret_cast<unsigned char*>(image));
    ASSERT_EQ(rows.calls.size(), 2u);
    EXPECT_TRUE(rows.calls[1].height == 1 && rows.calls[1].stride == 16 && rows.calls[1].width == 1);

    // parallelApplyTransform: height 0 calls nothing, height 1 one band.
    FunctionTransform bands;
    parallelApplyTransform(1, 0, RGBA32F, Straight, 16, reinterpret_cast<unsigned char*>(image), bands);
    EXPECT_TRUE(bands.calls.empty());
    parallelApplyTransform(1, 1, RGBA32F, Straight, 16, reinterpret_cast<unsigned char*>(image), bands);
    ASSERT_EQ(bands.calls.size(), 1u);
    EXPECT_EQ(bands.calls[0].height, 1u);

    // Many bands cover every row once.
    std::vector<unsigned char> tall(300, 7);
    FunctionTransform zeroing([](float* p) { p[0] = 0; });
    parallelApplyTransform(1, 300, Gray8, Straight, 1, tall.data(), zeroing);
    EXPECT_EQ(tall, std::vector<unsigned char>(300, 0));
    // Gray8 is passed on one row at a time, so the count is 300 however the rows are divided into
    // bands.
    EXPECT_EQ(zeroing.calls.size(), 300u);
    // A band's failure reaches the caller.
    FunctionTransform failing;
    // Call 0 belongs to whichever band gets the transform's mutex first, so the test does not
    // depend on scheduling.
    failing.throwOnCall = 0;
    EXPECT_THROW(parallelApplyTransform(1, 300, Gray8, Straight, 1, tall.data(), failing), std::runtime_error);
}

TEST(ColourTransform, WhatTheTransformSeesAndWhatIsWrittenBack)
{
    const FunctionTransform identity;
    // All 256 codes survive an 8-bit round trip; 16 bits truncate 257 to 256.
    std::vector<unsigned char> codes(256 * 4);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<unsigned char>(i / 4);
    std::vector<unsigned char> copy = codes;
    identity.applyToImage(256, 1, RGBA8, Straight, 1024, copy.data());
    EXPECT_EQ(copy, codes);
    uint16_t sixteen[3] = {257, 0, 65535};
    identity.applyToImage(1, 1, RGB16, Straight, 6, reinterpret_cast<unsigned char*>(sixteen));
    EXPECT_EQ(sixteen[0], 256);
    EXPECT_EQ(sixteen[2], 65535);

    const struct
    {
        const char* name;
        PixelFormat format;
        AlphaMode alpha;
        std::vector<double> pixels;
        std::vector<float> seen; // working pixels the transform received
    } cases[] = {
        {"BGR reaches the transform as RGB", BGR8, Straight, {10, 20, 30},
         {30 * (1.0f / 255), 20 * (1.0f / 255), 10 * (1.0f / 255), 1}},
        {"grey and alpha", GrayAlpha32F, Straight, {0.2, 0.5, 0.8, 1.0}, {0.2f, 0.2f, 0.2f, 0.5f, 0.8f, 0.8f, 0.8f, 1}},
        {"floats floored and clamped", RGBA32F, Premultiplied, {-0.5, INFINITY, NAN, 2.0},
         {0, FLT_MAX, 0, 1}},
        {"premultiplied alpha 0 keeps the colour", RGBA8, Premultiplied, {200, 0, 0, 0},
         {200 * (1.0f / 255), 0, 0, 0}},
        {"formats without alpha read alpha 1", RGB8, Premultiplied, {255, 0, 0}, {1, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = VornikTest::encodePixels(c.format, c.pixels);
        FunctionTransform seeing;
        // The width follows from the byte count: the four components of the GrayAlpha32F case are
        // 16 bytes, at 8 per pixel, so 2 pixels.
        seeing.applyToImage(uint32_t(bytes.size() / bytesPerPixel(c.format)), 1, c.format, c.alpha,
                            int64_t(bytes.size()), bytes.data());
        // An exact comparison, so the expected values repeat the multiplication by 1.0f / 255;
        // dividing by 255 can differ in the last bit.
        EXPECT_EQ(seeing.seen, c.seen);
    }

    // Results: 1.7 stays in floats and saturates in bytes; a NaN is full scale in 8 bits.
    FunctionTransform bright([](float* p) { p[0] = 1.7f, p[1] = NAN, p[2] = -3.0f; });
    float floats[3] = {0, 0, 0};
    bright.applyToImage(1, 1, RGB32F, Straight, 12, reinterpret_cast<unsigned char*>(floats));
    EXPECT_EQ(floats[0], 1.7f);
    EXPECT_TRUE(std::isnan(floats[1]));
    EXPECT_EQ(floats[2], -3.0f);
    unsigned char bytes[3] = {0, 0, 0};
    bright.applyToImage(1, 1, RGB8, Straight, 3, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[2], 0);

    // The premultiplied output multiplies by the alpha the transform left; alpha 0 gives 0.
    FunctionTransform clearing([](float* p) { p[3] = 0; });
    // The stored alpha is 0 already, so the colour reaches the transform unscaled, and the zeros
    // expected below come from the multiplication on output.
    unsigned char rgba[4] = {200, 100, 50, 0};
    clearing.applyToImage(1, 1, RGBA8, Premultiplied, 4, rgba);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[2], 0);

    // Format 19: untouched, no call.
    unsigned char other[4] = {1, 2, 3, 4};
    FunctionTransform never;
    never.applyToImage(1, 1, PixelFormat(19), Straight, 4, other);
    EXPECT_EQ(other[0], 1);
    EXPECT_TRUE(never.calls.empty());
}

TEST(ThumbnailTransform, TablesAndTheBytesTheyMap)
{
    const ThumbnailTransform fromNoOp(*makeNoOpTransform());
    EXPECT_EQ(fromNoOp.table(), nullptr);
    unsigned char pixel[4] = {1, 2, 3, 4};
    fromNoOp.apply(1, 1, RGBA8, 4, pixel);
    EXPECT_EQ(pixel[0], 1);

    // The FunctionTransform is a temporary that is gone after this statement, so the table has to
    // be built in the constructor.
    const ThumbnailTransform identity(FunctionTransform{});
    ASSERT_NE(identity.table(), nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(identity.table()[i], i);

    // Only red is changed, yet the same table later maps green and blue bytes: its entries come
    // from the first lane of the transform's result.
    const ThumbnailTransform invert(FunctionTransform([](float* p) { p[0] = 1.0f - p[0]; }));
    const unsigned char* t = invert.table();
    EXPECT_EQ(t[0], 255);
    // Which bytes go through the table depends on the format: BGRA8Alias maps bytes 1 to 3 and
    // keeps byte 0, while BGRA8 and RGBA16 are left as they are.
    const struct
    {
        PixelFormat format;
        std::vector<unsigned char> expected;
    } cases[] = {
        {Gray8, {t[10], 20, 30, 40, 50, 60, 70, 80}},
        {RGB8, {t[10], t[20], t[30], 40, 50, 60, 70, 80}},
        {RGBA8, {t[10], t[20], t[30], 40, 50, 60, 70, 80}},
        {BGRA8Alias, {10, t[20], t[30], t[40], 50, 60, 70, 80}},
        {BGRA8, {10, 20, 30, 40, 50, 60, 70, 80}},
        {RGBA16, {10, 20, 30, 40, 50, 60, 70, 80}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> image = {10, 20, 30, 40, 50, 60, 70, 80};
        // For the 8-bit formats the buffer is longer than the one pixel, so a write beyond it
        // shows in the comparison.
        invert.apply(1, 1, c.format, 5, image.data());
        EXPECT_EQ(image, c.expected) << c.format;
    }
}
