#include "image/surfaces/HalfFloat.h"
#include "linker/records/BitmapFillers.h"
#include "linker/records/GradientFiller.h"
#include "support/RecordHarness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace RecordTest {

namespace {

std::vector<uint8_t> fillerBytes(Detail::PieceFillBase* filler)
{
    Detail::Piece piece;
    piece.setFiller(filler);
    std::vector<uint8_t> bytes = pieceBytes(piece);
    EXPECT_EQ(bytes.size(), piece.length) << "a filler writes the size it announces";
    return bytes;
}

template <typename T>
std::vector<uint8_t> fillerSamples(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

std::vector<uint8_t> convertPixels(const std::vector<uint8_t>& source, uint32_t from, uint32_t to, uint64_t pixels)
{
    return fillerBytes(new Detail::DecodeBitmapConvert(source.data(), from, to, pixels));
}

} // namespace

TEST(RecordFillers, OldGradientKeysGainOrDropTheirExtraField)
{
    struct GradientCase
    {
        const char* name;
        bool colour;
        uint32_t mode;
        uint32_t keys;
        std::vector<uint8_t> source;
        std::vector<uint8_t> expected;
    };
    const std::vector<GradientCase> cases = {
        {"colour 16-bit with extra: 6 source bytes then two zero bytes", true, 0, 3,
         {1, 0, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 0, 12, 13, 14, 15},
         {1, 0, 2, 3, 4, 5, 0, 0, 6, 0, 7, 8, 9, 10, 0, 0, 11, 0, 12, 13, 14, 15, 0, 0}},
        {"gray 16-bit without extra: two source bytes skipped per key", false, 1, 2,
         {1, 0, 2, 3, 0xEE, 0xEE, 4, 0, 5, 6, 0xEE, 0xEE},
         {1, 0, 2, 3, 4, 0, 5, 6}},
        {"gray 32-bit with extra: a zero word added", false, 2, 1,
         {1, 0, 0, 0, 2, 0, 0, 0},
         {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
        {"gray 32-bit without extra: one source word skipped per key", false, 3, 2,
         {1, 0, 0, 0, 2, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 3, 0, 0, 0, 4, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE},
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}},
        {"colour 32-bit without extra: five words kept", true, 3, 1,
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE},
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}},
        {"no keys", true, 2, 0, {}, {}},
    };
    for (const GradientCase& c : cases) {
        ASSERT_EQ(c.source.size(), c.keys * Detail::DecodePreV8GradientData::sourceKeySize(c.colour, c.mode)) << c.name;
        EXPECT_EQ(fillerBytes(new Detail::DecodePreV8GradientData(c.source.data(), c.colour, c.mode, c.keys)), c.expected)
            << c.name;
    }
    const uint8_t keys[8] = {};
    const Detail::DecodePreV8GradientData a(keys, false, 0, 1);
    const Detail::DecodePreV8GradientData b(keys, false, 0, 1);
    EXPECT_FALSE(a.equals(b)) << "gradient pieces are never merged";
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a.hash(), Detail::DecodePreV8GradientData(keys, false, 1, 1).hash());
}

TEST(RecordFillers, HalfFloatsRoundToNearestWithTiesAway)
{
    const float subnormalStep = std::ldexp(1.0f, -24);
    const struct
    {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},     {-0.0f, 0x8000},      {65504.0f, 0x7BFF},          {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00}, {-1.0e9f, 0xFC00},    {subnormalStep, 0x0001},     {std::ldexp(1.0f, -25), 0x0001},
        {std::ldexp(1.0f, -26), 0x0000},          {-std::ldexp(1.0f, -26), 0x8000}, {1.0f + std::ldexp(1.0f, -11), 0x3C01},
        {std::numeric_limits<float>::infinity(), 0x7C00}, {-std::numeric_limits<float>::quiet_NaN(), 0xFE00},
        {std::bit_cast<float>(0x7F800001u), 0x7E00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zelk::Maths::floatToHalf(c.value), c.half) << c.value;
}

TEST(RecordFillers, BitmapConversionsPerPair)
{
    const float third = ((1.0f + 0.0f) + 0.0f) / 3.0f;
    const struct
    {
        const char* name;
        uint32_t from;
        uint32_t to;
        std::vector<uint8_t> source;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"gray8 to gray16 repeats the byte", 1, 5, {128, 255}, {0x80, 0x80, 0xFF, 0xFF}},
        {"gray8 to RGBA8", 1, 3, {7}, {7, 7, 7, 255}},
        {"RGB8 to RGBA8", 2, 3, {1, 2, 3}, {1, 2, 3, 255}},
        {"RGB16 to RGBA16", 6, 7, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 0xFF, 0xFF}},
        {"RGB half to RGBA half", 18, 19, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 0x00, 0x3C}},
        {"RGB float to RGBA float", 34, 35, fillerSamples<float>({0.25f, 0.5f, 2.0f}),
         fillerSamples<float>({0.25f, 0.5f, 2.0f, 1.0f})},
        {"RGBA16 to RGBA float by the constant 0x37800080", 7, 35, fillerSamples<uint16_t>({65535, 0, 1, 32768}),
         fillerSamples<float>({65535.0f * std::bit_cast<float>(0x37800080u), 0.0f, std::bit_cast<float>(0x37800080u),
                               32768.0f * std::bit_cast<float>(0x37800080u)})},
        {"RGBA8 red to gray8 is a third", 3, 1, {255, 0, 0, 255, 255, 255, 255, 9}, {85, 255}},
        {"RGBA float clamped to RGBA8, negative alpha is 0", 35, 3, fillerSamples<float>({2.0f, -1.0f, 0.5f, -0.5f}),
         {255, 0, 127, 0}},
        {"RGBA8 to gray float is not clamped and averages", 3, 33, {255, 0, 0, 0}, fillerSamples<float>({third})},
        {"RGB8 to RGBA16 through floats", 2, 7, {255, 0, 51}, fillerSamples<uint16_t>({65535, 0, 13107, 65535})},
        {"gray16 to RGBA half", 5, 19, fillerSamples<uint16_t>({65535}), fillerSamples<uint16_t>({0x3C00, 0x3C00, 0x3C00, 0x3C00})},
        {"half infinities and NaN survive a round trip", 17, 19, fillerSamples<uint16_t>({0x7C00, 0xFC00, 0x7E01}),
         fillerSamples<uint16_t>({0x7C00, 0x7C00, 0x7C00, 0x3C00, 0xFC00, 0xFC00, 0xFC00, 0x3C00, 0x7E00, 0x7E00,
                                  0x7E00, 0x3C00})},
        {"RGBA half over 1 to gray half is not clamped", 19, 17, fillerSamples<uint16_t>({0x4000, 0x4000, 0x4000, 0x3C00}),
         fillerSamples<uint16_t>({0x4000})},
        {"gray float to gray16 clamps", 33, 5, fillerSamples<float>({-3.0f, 7.0f}), fillerSamples<uint16_t>({0, 65535})},
        {"an unknown source code gives zeros", 4, 3, {9, 9, 9, 9}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const uint64_t pixels = c.expected.size() / Detail::BitmapFormat::bytesPerPixel(c.to);
        EXPECT_EQ(convertPixels(c.source, c.from, c.to, pixels), c.expected) << c.name;
    }
}

TEST(RecordFillers, BitmapFillersAreEqualByIdentityAndJpegIsPassedOn)
{
    const uint8_t pixels[16] = {};
    const Detail::DecodeBitmapConvert toFloat(pixels, 3, 35, 1);
    const Detail::DecodeBitmapConvert sameTarget(pixels, 1, 35, 4);
    const Detail::DecodeBitmapConvert otherTarget(pixels, 3, 7, 1);
    EXPECT_TRUE(toFloat.equals(sameTarget)) << "identity is the source and the destination format";
    EXPECT_EQ(toFloat.hash(), sameTarget.hash());
    EXPECT_FALSE(toFloat.equals(otherTarget));
    EXPECT_EQ(toFloat.size(), 16u);
    EXPECT_EQ(otherTarget.size(), 8u);

    const uint8_t data[5] = {1, 2, 3, 4, 5};
    const uint8_t extra[2] = {8, 9};
    const Detail::DecodeBitmapJpeg single(data, 5, nullptr, 0);
    EXPECT_FALSE(single.equals(toFloat));
    EXPECT_FALSE(toFloat.equals(single));
    EXPECT_TRUE(single.equals(Detail::DecodeBitmapJpeg(data, 3, nullptr, 0)));
    EXPECT_EQ(fillerBytes(new Detail::DecodeBitmapJpeg(data, 5, nullptr, 0)),
              (std::vector<uint8_t>{5, 0, 0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(fillerBytes(new Detail::DecodeBitmapJpeg(data, 5, extra, 2)),
              (std::vector<uint8_t>{5, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 8, 9}));
}

TEST(RecordFillers, JpegPixelCountScansForTheFirst8BitBaselineFrame)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> stream;
        uint64_t pixels;
    } cases[] = {
        {"baseline frame", {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0x01, 0x00, 0x00, 0x20, 3, 0, 0, 0, 0}, 256 * 32},
        {"12-bit frame skipped, then none", {0xFF, 0xC0, 0, 17, 12, 0, 4, 0, 4, 3, 0, 0, 0, 0, 0, 0}, 0},
        {"0xFF 0xC0 0xFF is a fill, not a frame", {0xFF, 0xC0, 0xFF, 0xC0, 0, 17, 8, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0}, 6},
        {"frame within the last ten bytes is not read", {0, 0, 0, 0, 0, 0, 0xFF, 0xC0, 0, 17, 8, 0, 2, 0, 3, 0}, 0},
        {"shorter than ten bytes", {0xFF, 0xC0, 0, 17, 8, 0, 2, 0, 3}, 0},
        {"no frame marker", std::vector<uint8_t>(40, 0x11), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detail::jpegPixelCount(c.stream.data(), c.stream.size()), c.pixels) << c.name;
}

} // namespace RecordTest
