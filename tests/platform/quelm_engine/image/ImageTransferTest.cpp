/*
 * Checks the way pixels enter and leave the engine: importImage turns a caller's QuelmImage_ into
 * a NodeImage, and exportImage writes one out in a requested format and channel order. Round trips
 * must return the same bytes, including integer codes that pass through a wider store. Further
 * tests pin the conversion between gray and colour, the rounding of out-of-range and non-finite
 * values, and the refusal of bad descriptors.
 */
#include "platform/quelm_engine/src/image/ImageTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace Vornik::QuelmCpu;

// Component bit patterns worth keeping through a round trip, per encoding: ends of the
// range, neighbours of the midpoint, half denormals and infinities, float extremes.
std::vector<uint8_t> transferComponentPattern(ComponentKind kind, std::size_t count)
{
    static const uint8_t u8[] = {0, 1, 127, 128, 254, 255, 77};
    static const uint16_t u16[] = {0, 1, 32767, 32768, 65534, 65535, 4097};
    static const uint16_t half[] = {0x0000, 0x8000, 0x0001, 0x3C00, 0x7BFF, 0x7C00, 0xFC00, 0x3555, 0xB801};
    const float inf = std::numeric_limits<float>::infinity();
    const float f32[] = {0.0f, -1.5f, 1e-30f, 2.5f, inf, -inf, 1e30f, 0.1f};
    std::vector<uint8_t> bytes;
    // Appends the value's bytes in the machine's own order, which is how the pixel buffers are
    // read.
    auto append = [&bytes](const auto& value) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof value);
    };
    // count is in components, not bytes, so the result is count times the component size. The
    // tables repeat as needed; those with 7 or 9 entries share no factor with 4 channels, so their
    // values move from channel to channel along the pixels.
    for (std::size_t i = 0; i < count; ++i) {
        switch (kind) {
        case ComponentKind::Unorm8: append(u8[i % std::size(u8)]); break;
        case ComponentKind::Unorm16: append(u16[i % std::size(u16)]); break;
        case ComponentKind::Half: append(half[i % std::size(half)]); break;
        case ComponentKind::Float32: append(f32[i % std::size(f32)]); break;
        }
    }
    return bytes;
}

// Describes a tightly packed image with a single mip level; the remaining fields are zero. Only
// the pointer is stored, so the buffer must live until importImage has read it.
QuelmImage_ transferImage(void* pixels, uint16_t width, uint16_t height, uint8_t format, uint8_t order)
{
    QuelmImage_ image{};
    image.pixels = pixels;
    image.width = width;
    image.height = height;
    image.pixelFormat = format;
    image.channelOrder = order;
    image.mipmapCount = 1;
    return image;
}

TEST(QuelmImageTransfer, EveryInterfaceFormatRoundTripsThroughItsStorage)
{
    // The store may be wider than the format but must give each code back. Gray8 fits Gray16
    // exactly because 65535 = 255 * 257: code 77 becomes 19789 and scales back to 77. A 16-bit
    // code survives in a 32-bit float, whose significand has 24 bits.
    const struct {
        uint8_t format;
        uint8_t order;
        StorageFormat storage;
    } cases[] = {
        {QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA, StorageFormat::RGBA8},
        {QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_BGRA, StorageFormat::RGBA8},
        {QuelmPixelFormat_Gray8, 0, StorageFormat::Gray16},
        {QuelmPixelFormat_RGBA16, QUELM_CHANNEL_ORDER_RGBA, StorageFormat::RGBAF32},
        {QuelmPixelFormat_Gray16, 0, StorageFormat::Gray16},
        {QuelmPixelFormat_RGBA32F, QUELM_CHANNEL_ORDER_RGBA, StorageFormat::RGBAF32},
        {QuelmPixelFormat_Gray32F, 0, StorageFormat::GrayF32},
        {QuelmPixelFormat_RGBA16F, QUELM_CHANNEL_ORDER_BGRA, StorageFormat::RGBAF32},
        {QuelmPixelFormat_Gray16F, 0, StorageFormat::GrayF32},
        {0x44, QUELM_CHANNEL_ORDER_RGBA, StorageFormat::RGBAF32}, // colour codes with bit 0x04
        {0x0C | 0x80, 0, StorageFormat::Gray16},                  // bits outside the mask ignored
    };
    const uint16_t width = 5, height = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << int(c.format) << " order 0x" << int(c.order));
        const auto info = describePixelFormat(c.format);
        ASSERT_TRUE(info);
        // 5 * 3 pixels make 15 components for gray and 60 for colour, enough to go through each
        // table at least once.
        std::vector<uint8_t> source =
            transferComponentPattern(info->kind, std::size_t(width) * height * info->channels());
        std::string error;
        const auto image = importImage(transferImage(source.data(), width, height, c.format, c.order), error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->format(), c.storage);
        // The filler makes bytes that exportImage leaves unwritten visible, and the size check
        // below must pass before whole buffers are compared.
        std::vector<uint8_t> back(exportedBytes(*image, *info), 0xCD);
        ASSERT_EQ(back.size(), source.size());
        ASSERT_TRUE(exportImage(*image, c.format, c.order, back.data(), error)) << error;
        // Comparing bytes instead of numbers also tells the half value 0x8000, negative zero, from
        // 0x0000.
        EXPECT_EQ(back, source);
    }
}

TEST(QuelmImageTransfer, ChannelOrderPlacesEachChannel)
{
    // Four different values, so any swapped pair of channels changes the result. In BGRA order the
    // first byte, 10, is blue and the third, 30, is red.
    uint8_t bgra[4] = {10, 20, 30, 40};
    std::string error;
    const auto image = importImage(transferImage(bgra, 1, 1, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_BGRA), error);
    ASSERT_TRUE(image) << error;
    const Texel t = image->texel(0, 0);
    EXPECT_FLOAT_EQ(t[0], 30 / 255.0f);
    EXPECT_FLOAT_EQ(t[1], 20 / 255.0f);
    EXPECT_FLOAT_EQ(t[2], 10 / 255.0f);
    EXPECT_FLOAT_EQ(t[3], 40 / 255.0f);
    // Exporting in the other order shows that the image keeps channels by meaning, not by their
    // place in the source.
    uint8_t rgba[4] = {};
    ASSERT_TRUE(exportImage(*image, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA, rgba, error));
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
}

// Every stored code comes out as it is kept, whether the rows are copied (the delivered
// encoding and order are the store's) or converted (another channel order).
TEST(QuelmImageTransfer, EveryIntegerCodeIsDeliveredUnchanged)
{
    std::string error;
    std::vector<uint8_t> codes8(256 * 4 * 3);
    // 7 is odd, so each run of 256 bytes holds each code once. A channel sees only a quarter of
    // the codes per run; the added i / 256 shifts the next run by one, so over the 12 runs each
    // channel meets all 256.
    for (std::size_t i = 0; i < codes8.size(); ++i)
        codes8[i] = uint8_t(i * 7 + i / 256);
    const auto colour = importImage(transferImage(codes8.data(), 256, 3, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA), error);
    ASSERT_TRUE(colour) << error;
    std::vector<uint8_t> copied(codes8.size()), converted(codes8.size());
    ASSERT_TRUE(exportImage(*colour, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA, copied.data(), error));
    ASSERT_TRUE(exportImage(*colour, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_BGRA, converted.data(), error));
    EXPECT_EQ(copied, codes8);
    // Swapping bytes 0 and 2 of each pixel undoes the BGRA order, so both exports can be held
    // against the same source.
    for (std::size_t p = 0; p < converted.size(); p += 4)
        std::swap(converted[p], converted[p + 2]);
    EXPECT_EQ(converted, codes8);

    // 256 * 256 pixels hold each 16-bit code exactly once.
    std::vector<uint16_t> codes16(65536);
    for (std::size_t i = 0; i < codes16.size(); ++i)
        codes16[i] = uint16_t(i);
    const auto gray = importImage(transferImage(codes16.data(), 256, 256, QuelmPixelFormat_Gray16, 0), error);
    ASSERT_TRUE(gray) << error;
    std::vector<uint16_t> gray16(codes16.size());
    ASSERT_TRUE(exportImage(*gray, QuelmPixelFormat_Gray16, 0, gray16.data(), error));
    EXPECT_EQ(gray16, codes16);
    std::vector<uint16_t> rgba16(codes16.size() * 4); // converted: gray v as (v, v, v, 1)
    // Asking a gray store for colour rules out a plain row copy, so here the codes go through the
    // conversion.
    ASSERT_TRUE(exportImage(*gray, QuelmPixelFormat_RGBA16, QUELM_CHANNEL_ORDER_RGBA, rgba16.data(), error));
    for (std::size_t i = 0; i < codes16.size(); ++i)
        ASSERT_EQ(rgba16[4 * i], codes16[i]) << i;
}

TEST(QuelmImageTransfer, GrayAndColourConvertByTheCookersRules)
{
    auto colour = NodeImage::create(1, 1, StorageFormat::RGBAF32);
    // The channels differ so that the plain mean, 1.5 / 3 = 0.5, cannot be confused with a
    // weighted luminance or with a single channel.
    colour->setTexel(0, 0, {0.2f, 0.4f, 0.9f, 0.25f});
    auto gray = NodeImage::create(1, 1, StorageFormat::Gray16);
    gray->setChannel(0, 0, 0, 0.25f);
    std::string error;

    float grayOut = 0;
    ASSERT_TRUE(exportImage(*colour, QuelmPixelFormat_Gray32F, 0, &grayOut, error));
    EXPECT_FLOAT_EQ(grayOut, 0.5f); // (r + g + b) / 3, alpha ignored
    uint8_t gray8 = 0;
    ASSERT_TRUE(exportImage(*colour, QuelmPixelFormat_Gray8, 0, &gray8, error));
    // 0.5 * 255 = 127.5, and the half rounds up.
    EXPECT_EQ(gray8, 128);

    uint8_t rgba[4] = {};
    ASSERT_TRUE(exportImage(*gray, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA, rgba, error));
    // 0.25 is kept in Gray16 as 16384; 16384 / 65535 * 255 is about 63.75, which rounds to 64.
    // Alpha is not copied from the gray value but set to opaque.
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{64, 64, 64, 255}));
}

TEST(QuelmImageTransfer, OutputQuantisationClampsRoundsAndKeepsNonFiniteValuesSafe)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The integer columns clamp to 0..1 first, with NaN going to 0; the half column keeps sign,
    // range and infinities. 1 + 2^-11 lies midway between 0x3C00 and 0x3C01 and goes to the even
    // 0x3C00; 1 + 3 * 2^-11 lies between 0x3C01 and 0x3C02 and goes to 0x3C02. 65520 is midway
    // between the largest half, 65504, and 65536, so it becomes infinity.
    const struct {
        float value;
        uint8_t u8;
        uint16_t u16;
        uint16_t half;
    } cases[] = {
        {-0.5f, 0, 0, 0xB800},
        {1.5f, 255, 65535, 0x3E00},
        {nan, 0, 0, 0x7E00},
        {inf, 255, 65535, 0x7C00},
        {-inf, 0, 0, 0xFC00},
        {0.5f, 128, 32768, 0x3800},                // 127.5 and 32767.5: halves round up
        {1.0f + 0.00048828125f, 255, 65535, 0x3C00}, // half tie to even: down
        {1.0f + 3 * 0.00048828125f, 255, 65535, 0x3C02}, // half tie to even: up
        {65520.0f, 255, 65535, 0x7C00},            // above the half range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto image = NodeImage::create(1, 1, StorageFormat::RGBAF32);
        image->setTexel(0, 0, {c.value, c.value, c.value, c.value});
        std::string error;
        uint8_t u8[4];
        uint16_t u16[4], half[4];
        float f32[4];
        ASSERT_TRUE(exportImage(*image, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA, u8, error));
        ASSERT_TRUE(exportImage(*image, QuelmPixelFormat_RGBA16, QUELM_CHANNEL_ORDER_RGBA, u16, error));
        ASSERT_TRUE(exportImage(*image, QuelmPixelFormat_RGBA16F, QUELM_CHANNEL_ORDER_RGBA, half, error));
        ASSERT_TRUE(exportImage(*image, QuelmPixelFormat_RGBA32F, QUELM_CHANNEL_ORDER_RGBA, f32, error));
        EXPECT_EQ(u8[0], c.u8);
        EXPECT_EQ(u16[0], c.u16);
        // Any NaN will do: exponent bits all set and a nonzero mantissa. The table's 0x7E00 is not
        // compared.
        if (std::isnan(c.value))
            EXPECT_TRUE((half[0] & 0x7C00) == 0x7C00 && (half[0] & 0x03FF) != 0);
        else
            EXPECT_EQ(half[0], c.half);
        // Compared as bits, since NaN is not equal to itself and EXPECT_EQ would fail for that
        // row.
        EXPECT_EQ(std::memcmp(&f32[0], &c.value, 4), 0) << "float formats keep the value";

        // Integer stores quantise the same way when written.
        auto stored = NodeImage::create(1, 1, StorageFormat::RGBA8);
        // Quantisation happens on the write, so the read gives the rounded code back: 0.5 returns
        // as 128 / 255, and NaN as 0.
        stored->setChannel(0, 0, 0, c.value);
        EXPECT_EQ(stored->channel(0, 0, 0), c.u8 / 255.0f);
    }
}

TEST(QuelmImageTransfer, RefusesWhatItCannotRead)
{
    // 64 bytes are more than a 2 x 2 image needs in the formats used here (RGBA16F takes 32), so a
    // refusal comes from the descriptor and not from a short buffer.
    uint8_t pixels[64] = {};
    const struct {
        QuelmImage_ image;
        const char* message;
    } imports[] = {
        {transferImage(nullptr, 2, 2, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA), "no pixels"},
        {transferImage(pixels, 0, 2, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA), "no pixels"},
        {transferImage(pixels, 2, 2, 0x08, 0), "unknown pixel format 0x08"},
        {transferImage(pixels, 2, 2, QuelmPixelFormat_RGBA8, 0), "not a permutation"},
        {transferImage(pixels, 2, 2, QuelmPixelFormat_RGBA16F, 0xE5), "not a permutation"},
    };
    for (const auto& c : imports) {
        std::string error;
        // A refused import yields an empty result and a reason in error. The reason is matched as
        // a substring, so text around these phrases may change but the phrases themselves may not.
        EXPECT_FALSE(importImage(c.image, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A valid image, so each refusal below is due to the one bad argument: an unknown format, a
    // bad channel order, a null destination.
    auto image = NodeImage::create(2, 2, StorageFormat::RGBA8);
    std::string error;
    EXPECT_FALSE(exportImage(*image, 0x48, 0, pixels, error));
    EXPECT_FALSE(exportImage(*image, QuelmPixelFormat_RGBA8, 0x00, pixels, error));
    EXPECT_FALSE(exportImage(*image, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA, nullptr, error));

    // Sizes are checked before anything is allocated.
    EXPECT_FALSE(NodeImage::create(0, 4, StorageFormat::GrayF32));
    EXPECT_FALSE(NodeImage::create(4, 0, StorageFormat::GrayF32));
    EXPECT_FALSE(NodeImage::create(NodeImage::maxSide + 1, 1, StorageFormat::RGBA8));
    // 16 is four channels of four bytes. The cast comes before the multiplication so that the
    // product is formed in 64 bits.
    EXPECT_EQ(NodeImage::byteSize(NodeImage::maxSide, NodeImage::maxSide, StorageFormat::RGBAF32),
              uint64_t(NodeImage::maxSide) * NodeImage::maxSide * 16);
}

} // namespace
