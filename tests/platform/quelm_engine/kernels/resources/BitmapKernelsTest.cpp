/*
 * Checks how raw and JPEG bitmap data become node images, and how those images are stretched to a
 * requested size. The raw tests build small byte buffers by hand and compare the storage format
 * and texels that come out, while the stretch test compares against a reference implementation.
 * The JPEG tests wrap resource files in length-prefixed records, then split each record into
 * streams, read the size and decode, with damaged records expected to fail at a known stage with a
 * known message.
 */
#include "platform/quelm_engine/src/kernels/resources/BitmapDecode.h"
#include "platform/quelm_engine/src/kernels/resources/JpegDecode.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"
#include "tests/platform/quelm_engine/reference/ResourceReference.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::fromEngine;

// Appends the value's bytes in the host's order. T decides how many bytes are written, so integer
// literals need an explicit type: append(bytes, 65535) would deduce int and add four bytes where
// append<uint16_t> adds two.
template <typename T>
void append(std::vector<uint8_t>& bytes, T value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

TEST(BitmapDecode, RawFormats)
{
    // Two pixels of every raw format: what they store as and read back as.
    const uint16_t halfOne = 0x3C00, halfQuarter = 0x3400, halfTwo = 0x4000, halfMinusHalf = 0xB800;
    // One raw format code with the bytes of two pixels side by side, the storage they must decode
    // to, and the RGBA each pixel must read back as.
    struct Case {
        uint32_t code;
        std::vector<uint8_t> bytes;
        StorageFormat storage;
        Texel first;
        Texel second;
    };
    std::vector<Case> cases;
    // One byte per pixel, widened to 16 bits: 51 / 255 = 0.2, which is 13107 / 65535 in Gray16.
    // Gray reads back repeated over red, green and blue, with alpha 1.
    cases.push_back({1, {0, 51}, StorageFormat::Gray16, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}});
    cases.push_back({2, {255, 0, 51, 0, 0, 255}, StorageFormat::RGBA8, {1, 0, 0.2f, 1}, {0, 0, 1, 1}});
    // The second pixel has alpha 0 but keeps its colour, so decoding must not multiply colour by
    // alpha.
    cases.push_back({3, {255, 0, 51, 102, 1, 2, 3, 0}, StorageFormat::RGBA8, {1, 0, 0.2f, 0.4f}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 0}});
    {
        Case c{5, {}, StorageFormat::Gray16, {1, 1, 1, 1}, {32768 / 65535.0f, 32768 / 65535.0f, 32768 / 65535.0f, 1}};
        append<uint16_t>(c.bytes, 65535);
        append<uint16_t>(c.bytes, 32768);
        cases.push_back(c);
    }
    {
        // Three 16-bit channels per pixel go to float storage, and the alpha that the bytes lack
        // reads as 1. 13107 / 65535 is 0.2.
        Case c{6, {}, StorageFormat::RGBAF32, {1, 0, 13107 / 65535.0f, 1}, {0, 0, 0, 1}};
        for (uint16_t v : {65535, 0, 13107, 0, 0, 0})
            append<uint16_t>(c.bytes, v);
        cases.push_back(c);
    }
    {
        Case c{7, {}, StorageFormat::RGBAF32, {1, 0, 0, 0}, {0, 1, 0, 1}};
        for (uint16_t v : {65535, 0, 0, 0, 0, 65535, 0, 65535})
            append<uint16_t>(c.bytes, v);
        cases.push_back(c);
    }
    {
        Case c{17, {}, StorageFormat::GrayF32, {2, 2, 2, 1}, {-0.5f, -0.5f, -0.5f, 1}};
        // Half floats lie outside [0, 1] here, and must survive unclamped: 0x4000 is 2 and 0xB800
        // is -0.5.
        append(c.bytes, halfTwo);
        append(c.bytes, halfMinusHalf);
        cases.push_back(c);
    }
    {
        Case c{18, {}, StorageFormat::RGBAF32, {1, 0.25f, 2, 1}, {-0.5f, 1, 1, 1}};
        for (uint16_t v : {halfOne, halfQuarter, halfTwo, halfMinusHalf, halfOne, halfOne})
            append(c.bytes, v);
        cases.push_back(c);
    }
    {
        Case c{19, {}, StorageFormat::RGBAF32, {1, 0.25f, 2, -0.5f}, {0, 0, 0, 1}};
        // The zeros are cast because a braced list in a range-for must have a single element type;
        // a plain 0 would be an int among uint16_t values and would not compile.
        for (uint16_t v : {halfOne, halfQuarter, halfTwo, halfMinusHalf, uint16_t(0), uint16_t(0), uint16_t(0), halfOne})
            append(c.bytes, v);
        cases.push_back(c);
    }
    {
        Case c{33, {}, StorageFormat::GrayF32, {-3.5f, -3.5f, -3.5f, 1}, {7, 7, 7, 1}};
        append(c.bytes, -3.5f);
        append(c.bytes, 7.0f);
        cases.push_back(c);
    }
    {
        Case c{34, {}, StorageFormat::RGBAF32, {0.5f, -1, 9, 1}, {0, 0, 0, 1}};
        for (float v : {0.5f, -1.0f, 9.0f, 0.0f, 0.0f, 0.0f})
            append(c.bytes, v);
        cases.push_back(c);
    }
    {
        Case c{35, {}, StorageFormat::RGBAF32, {0.5f, -1, 9, 0.25f}, {1, 2, 3, 4}};
        for (float v : {0.5f, -1.0f, 9.0f, 0.25f, 1.0f, 2.0f, 3.0f, 4.0f})
            append(c.bytes, v);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.code);
        // Each case holds exactly two pixels, so this ties the reported pixel size to the
        // hand-built bytes before the decoder reads them. Code 35, for example, has 8 floats, 32
        // bytes in all, and must report 16.
        ASSERT_EQ(rawFormatBytes(c.code) * 2, c.bytes.size());
        const std::optional<NodeImage> image = decodeRawBitmap(c.bytes.data(), 2, 1, c.code);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format(), c.storage);
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(image->texel(0, 0)[k], c.first[k]) << "channel " << k;
            EXPECT_FLOAT_EQ(image->texel(1, 0)[k], c.second[k]) << "channel " << k;
        }
    }
    // Unknown codes report a size of 0 bytes, and decoding with one returns no image.
    for (const uint32_t unknown : {0u, 4u, 8u, 9u, 20u, 36u, 64u})
        EXPECT_EQ(rawFormatBytes(unknown), 0u) << unknown;
    EXPECT_FALSE(decodeRawBitmap(cases[0].bytes.data(), 1, 1, 8));
}

TEST(BitmapDecode, Gray16KeepsItsStoredValues)
{
    // The node image keeps the full 16-bit range; only native samplers rescale to 32767.
    std::vector<uint8_t> bytes;
    for (uint16_t v : {0, 1, 32767, 32768, 65534, 65535})
        append<uint16_t>(bytes, v);
    const std::optional<NodeImage> image = decodeRawBitmap(bytes.data(), 3, 2, cpuBitmapFormat(false, 0));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->format(), StorageFormat::Gray16);
    // One comparison starting at row 0 covers both rows, 2 x 6 = 12 bytes, which relies on the
    // rows lying back to back without padding.
    EXPECT_EQ(std::memcmp(image->row(0), bytes.data(), bytes.size()), 0);
    NodeImage out = *NodeImage::create(3, 2, StorageFormat::Gray16);
    // A bilinear stretch to the same size must change nothing, not even by one step at 1 or 65534,
    // next to the ends of the range.
    resizeInto(*image, ResizeMethod::StretchBilinear, out);
    EXPECT_EQ(std::memcmp(out.row(0), bytes.data(), bytes.size()), 0);
}

TEST(BitmapDecode, CpuFormatsByDepth)
{
    // Indexed by depth, 0 to 3. The values are the raw format codes of the RawFormats test: gray
    // goes from 16-bit to float at depth 2, colour from 8-bit RGBA to float RGBA already at depth
    // 1.
    const uint32_t gray[] = {5, 5, 33, 33};
    const uint32_t color[] = {3, 35, 35, 35};
    for (uint32_t depth = 0; depth < 4; ++depth) {
        EXPECT_EQ(cpuBitmapFormat(false, depth), gray[depth]);
        EXPECT_EQ(cpuBitmapFormat(true, depth), color[depth]);
    }
}

TEST(BitmapDecode, StretchMatchesReference)
{
    for (const StorageFormat format : allStorageFormats()) {
        for (const StorageFormat sourceFormat : {StorageFormat::RGBA8, StorageFormat::GrayF32, StorageFormat::RGBAF32}) {
            for (const TestSize size : comparisonSizes()) {
                for (const bool nearest : {false, true}) {
                    SCOPED_TRACE(testing::Message() << storageFormatName(sourceFormat) << " -> " << storageFormatName(format)
                                                    << " " << size.width << "x" << size.height << (nearest ? " nearest" : " bilinear"));
                    // The source is larger by a different ratio on each axis, so swapped axes or a
                    // shared scale would show. A 64 x 64 output, for instance, reads from 129 x
                    // 68.
                    const NodeImage source = randomImage(size.width * 2 + 1, size.height + 4, sourceFormat, 9);
                    NodeImage out = *NodeImage::create(size.width, size.height, format);
                    resizeInto(source, nearest ? ResizeMethod::StretchNearest : ResizeMethod::StretchBilinear, out);
                    // The reference is given the output's channel count, so gray and colour
                    // outputs are each compared with a result of their own layout.
                    EXPECT_TRUE(matchesReference(out,
                                                 QuelmReference::referenceStretch(fromEngine(source), size.width, size.height,
                                                                                  out.channels(), nearest),
                                                 Tolerance::spatial()));
                }
            }
        }
    }
}

// A file that cannot be opened gives an empty vector rather than an error, which is why callers
// assert that the result is not empty.
std::vector<uint8_t> readResource(const char* name)
{
    std::ifstream file(VornikTest::dataDir() + "/engine/resources/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Lays out a record as the colour length, the alpha length if there is an alpha stream, then the
// colour bytes and the alpha bytes. Without alpha the second length is left out, not written as 0,
// so the reader has to be told which layout it gets.
std::vector<uint8_t> jpegRecord(const std::vector<uint8_t>& color, const std::vector<uint8_t>* alpha)
{
    std::vector<uint8_t> record;
    append<uint32_t>(record, static_cast<uint32_t>(color.size()));
    if (alpha)
        append<uint32_t>(record, static_cast<uint32_t>(alpha->size()));
    record.insert(record.end(), color.begin(), color.end());
    if (alpha)
        record.insert(record.end(), alpha->begin(), alpha->end());
    return record;
}

// A 16 x 8 JPEG: left half (200, 40, 40), right half (40, 60, 220); its alpha stream is 255
// in the top four rows and 64 below.
TEST(JpegDecode, DecodesColourAndMergesAlpha)
{
    const std::vector<uint8_t> color = readResource("bitmap-halves.jpg");
    const std::vector<uint8_t> alpha = readResource("bitmap-alpha.jpg");
    ASSERT_FALSE(color.empty());
    ASSERT_FALSE(alpha.empty());
    for (const bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha ? "with alpha" : "without alpha");
        const std::vector<uint8_t> record = jpegRecord(color, withAlpha ? &alpha : nullptr);
        JpegStreams streams;
        std::string error;
        ASSERT_TRUE(splitJpegRecord(record.data(), record.size(), withAlpha, streams, error)) << error;
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(readJpegSize(streams, width, height, error)) << error;
        EXPECT_EQ(width, 16u);
        EXPECT_EQ(height, 8u);
        const std::optional<NodeImage> image = decodeJpeg(streams, error);
        ASSERT_TRUE(image) << error;
        ASSERT_EQ(image->format(), StorageFormat::RGBA8);
        // The two samples lie in opposite halves and on opposite sides of the alpha edge, away
        // from both boundaries, so one pair checks colour and alpha together.
        const Texel left = image->texel(3, 1);
        const Texel right = image->texel(12, 6);
        // JPEG is lossy, so each channel may be off by 4 codes: a stored 200 may read as 196 to
        // 204.
        const float step = 4 / 255.0f;
        EXPECT_NEAR(left[0], 200 / 255.0f, step);
        EXPECT_NEAR(left[1], 40 / 255.0f, step);
        EXPECT_NEAR(left[2], 40 / 255.0f, step);
        EXPECT_NEAR(right[0], 40 / 255.0f, step);
        EXPECT_NEAR(right[1], 60 / 255.0f, step);
        EXPECT_NEAR(right[2], 220 / 255.0f, step);
        // Without an alpha stream the tolerance drops to 0: alpha must then be exactly 1.
        EXPECT_NEAR(left[3], 1.0f, withAlpha ? step : 0.0f);
        EXPECT_NEAR(right[3], withAlpha ? 64 / 255.0f : 1.0f, withAlpha ? 2 * step : 0.0f);
    }
}

TEST(JpegDecode, DamagedRecordsAreRefused)
{
    const std::vector<uint8_t> color = readResource("bitmap-halves.jpg");
    const std::vector<uint8_t> smallAlpha = readResource("bitmap-alpha-8x8.jpg");
    ASSERT_FALSE(color.empty());
    std::vector<uint8_t> garbage(64, 0x5A);
    std::vector<uint8_t> lengthPast = jpegRecord(color, nullptr);
    // Raises the low byte of the colour length, so the record claims one byte more than it holds.
    // This needs a colour file whose size does not end in byte 0xFF, as that would wrap to 0 and
    // shorten the length instead.
    lengthPast[0] = static_cast<uint8_t>(lengthPast[0] + 1);
    const std::vector<uint8_t> mismatched = jpegRecord(color, &smallAlpha);
    const std::vector<uint8_t> notJpeg = jpegRecord(garbage, nullptr);
    const std::vector<uint8_t> empty = jpegRecord({}, nullptr);
    const struct {
        const char* name;
        // A reference member can also hold the temporary vector in the list below: brace
        // initialisation of the aggregate extends its life to that of the array.
        const std::vector<uint8_t>& record;
        bool withAlpha;
        // Tells at which stage the record fails: false when splitting already refuses it, true
        // when the lengths add up and only the streams are bad. An empty stream belongs to the
        // second kind, since a length of 0 fits its record.
        bool splits;
        const char* message;
    } cases[] = {
        {"length past the record", lengthPast, false, false, "run past"},
        {"alpha lengths missing", std::vector<uint8_t>{1, 0, 0, 0}, true, false, "shorter"},
        {"alpha of another size", mismatched, true, true, "alpha JPEG stream is 8 x 8"},
        {"not a JPEG", notJpeg, false, true, "colour JPEG stream cannot be read"},
        {"empty stream", empty, false, true, "empty"},
    };
    for (const auto& c : cases) {
        JpegStreams streams;
        std::string error;
        const bool split = splitJpegRecord(c.record.data(), c.record.size(), c.withAlpha, streams, error);
        EXPECT_EQ(split, c.splits) << c.name;
        if (split) {
            uint32_t width = 0, height = 0;
            // Reading the size must fail as well as decoding, so a caller that asks for the size
            // first learns of the damage, including alpha dimensions that differ from the
            // colour's.
            EXPECT_FALSE(readJpegSize(streams, width, height, error)) << c.name;
            EXPECT_FALSE(decodeJpeg(streams, error)) << c.name;
        }
        // The text is checked after the last call made, so for records that split it is the
        // message left once decodeJpeg has failed.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(JpegDecode, GrayJpegReadsAsGrayColour)
{
    // The alpha file serves as the colour stream here. Its top rows are 255, so the sample in row
    // 0 must be near 1, with the three colour channels exactly equal and alpha exactly 1.
    const std::vector<uint8_t> gray = readResource("bitmap-alpha.jpg");
    const std::vector<uint8_t> record = jpegRecord(gray, nullptr);
    JpegStreams streams;
    std::string error;
    ASSERT_TRUE(splitJpegRecord(record.data(), record.size(), false, streams, error));
    const std::optional<NodeImage> image = decodeJpeg(streams, error);
    ASSERT_TRUE(image) << error;
    const Texel top = image->texel(5, 0);
    EXPECT_NEAR(top[0], 1.0f, 4 / 255.0f);
    EXPECT_EQ(top[0], top[1]);
    EXPECT_EQ(top[1], top[2]);
    EXPECT_EQ(top[3], 1.0f);
}

} // namespace
} // namespace QuelmEngineTest
