// The engine's decoding of carried PNG files: headers it takes and refuses, damaged streams.
// That its pixels are the cook's is checked end to end (EngineRender.CarriedPngFiles...).
#include "image/png/Adler32.h"
#include "image/png/Adler32Avx2.h"
#include "platform/quelm_engine/src/kernels/resources/PngDecode.h"
#include "tests/platform/quelm_engine/PngTestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;

// 2 x 2 RGB: row 0 unfiltered, row 1 Up.
const std::vector<uint8_t> rgbRows = {0, 10, 20, 30, 40, 50, 60, 2, 1, 2, 3, 4, 5, 6};

TEST(PngDecode, HeadersOfOtherLayoutsAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool taken;
    };
    const std::vector<uint8_t> whole = pngFile(2, 2, 8, 2, 0, rgbRows);
    const std::vector<Case> cases = {
        {"8-bit RGB", whole, true},
        {"16-bit", pngFile(2, 2, 16, 2, 0, rgbRows), false},
        {"palette", pngFile(2, 2, 8, 3, 0, rgbRows), false},
        {"interlaced", pngFile(2, 2, 8, 2, 1, rgbRows), false},
        {"no width", pngFile(0, 2, 8, 2, 0, rgbRows), false},
        {"wider than an image", pngFile(70000, 2, 8, 2, 0, rgbRows), false},
        {"cut inside the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 30), false},
    };
    for (const Case& c : cases) {
        PngFile file;
        std::string error;
        EXPECT_EQ(readPngHeader(c.file.data(), c.file.size(), file, error), c.taken) << c.name;
        EXPECT_EQ(error.empty(), c.taken) << c.name;
    }
}

TEST(PngDecode, RowsExpandToRgba8AndDamagedStreamsFail)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> raw;
        std::function<void(std::vector<uint8_t>&)> editStream;
        bool decodes;
    };
    std::vector<uint8_t> badFilter = rgbRows;
    badFilter[7] = 5;
    std::vector<uint8_t> longer = rgbRows;
    longer.push_back(0);
    const auto flipChecksum = [](std::vector<uint8_t>& stream) { stream.back() ^= 1; };
    const auto appendByte = [](std::vector<uint8_t>& stream) { stream.push_back(0); };
    const auto presetDictionary = [](std::vector<uint8_t>& stream) {
        stream[1] = uint8_t(stream[1] | 0x20);
        stream[1] = uint8_t(stream[1] - (stream[0] << 8 | stream[1]) % 31);
    };
    const std::vector<Case> cases = {
        {"whole", rgbRows, {}, true},
        {"filter type 5", badFilter, {}, false},
        {"a row short", std::vector<uint8_t>(rgbRows.begin(), rgbRows.begin() + 7), {}, false},
        {"a byte past the rows", longer, {}, false},
        {"checksum altered", rgbRows, flipChecksum, false},
        {"a byte after the stream", rgbRows, appendByte, false},
        {"a preset dictionary", rgbRows, presetDictionary, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = pngFile(2, 2, 8, 2, 0, c.raw, c.editStream);
        PngFile file;
        std::string error;
        ASSERT_TRUE(readPngHeader(bytes.data(), bytes.size(), file, error)) << c.name;
        std::optional<NodeImage> out = NodeImage::create(2, 2, StorageFormat::RGBA8);
        ASSERT_TRUE(out);
        EXPECT_EQ(decodePngInto(file, *out, error), c.decodes) << c.name;
        if (!c.decodes)
            continue;
        const std::vector<uint8_t> expected = {10, 20, 30, 255, 40, 50, 60, 255, 11, 22, 33, 255, 44, 55, 66, 255};
        EXPECT_EQ(std::memcmp(out->row(0), expected.data(), 8), 0);
        EXPECT_EQ(std::memcmp(out->row(1), expected.data() + 8, 8), 0);
    }
    // A grey file into Gray16: v x 257, as the linker widens stored 8-bit grey (a float mean
    // of v / 255 over three channels, truncated, is one less for 11 of the 256 codes, 253
    // among them).
    {
        const std::vector<uint8_t> greyRows = {0, 0, 1, 1, 128, 127, 0, 254, 255, 0, 3, 253, 0, 2, 9};
        const std::vector<uint8_t> bytes = pngFile(2, 5, 8, 0, 0, greyRows);
        PngFile file;
        std::string error;
        ASSERT_TRUE(readPngHeader(bytes.data(), bytes.size(), file, error));
        std::optional<NodeImage> grey = NodeImage::create(2, 5, StorageFormat::Gray16);
        ASSERT_TRUE(decodePngInto(file, *grey, error)) << error;
        const uint8_t values[10] = {0, 1, 128, 255, 254, 255, 3, 253, 2, 9};
        for (int i = 0; i < 10; ++i) {
            const uint16_t expected = uint16_t(values[i] * 257);
            uint16_t stored = 0;
            std::memcpy(&stored, grey->row(uint32_t(i / 2)) + 2 * (i % 2), 2);
            EXPECT_EQ(stored, expected) << int(values[i]);
        }
    }
    // An image of another size or storage than the file's is not written.
    const std::vector<uint8_t> bytes = pngFile(2, 2, 8, 2, 0, rgbRows);
    PngFile file;
    std::string error;
    ASSERT_TRUE(readPngHeader(bytes.data(), bytes.size(), file, error));
    std::optional<NodeImage> wide = NodeImage::create(4, 2, StorageFormat::RGBA8);
    std::optional<NodeImage> gray = NodeImage::create(2, 2, StorageFormat::Gray16);
    EXPECT_FALSE(decodePngInto(file, *wide, error));
    EXPECT_FALSE(decodePngInto(file, *gray, error));
}

// The image data cut into chunks of any size, the checksum split among them too: the inflater
// reads ahead past a chunk's end and past the stream's, so a cut anywhere decodes alike, and a
// byte after the checksum or a checksum cut short fails wherever the chunks end.
TEST(PngDecode, ImageDataCutIntoChunksAnywhereDecodesAlike)
{
    const uint32_t width = 16, height = 8;
    const std::vector<uint8_t> raw = noiseRgbaRows(width, height, 3);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> stream(size);
    ASSERT_EQ(compress2(stream.data(), &size, raw.data(), uLong(raw.size()), 6), Z_OK);
    stream.resize(size);
    const std::vector<uint8_t> whole = pngFile(width, height, 8, 6, 0, raw);
    PngFile file;
    std::string error;
    ASSERT_TRUE(readPngHeader(whole.data(), whole.size(), file, error));
    std::optional<NodeImage> expected = NodeImage::create(width, height, StorageFormat::RGBA8);
    ASSERT_TRUE(expected && decodePngInto(file, *expected, error)) << error;
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        bool decodes;
    };
    std::vector<uint8_t> extra = stream, short_ = stream;
    extra.push_back(0);
    short_.pop_back();
    for (const Case& c : {Case{"whole", stream, true}, Case{"a byte after", extra, false},
                          Case{"checksum short", short_, false}})
        for (std::size_t chunk : {1u, 2u, 3u, 4u, 5u, 7u, 9u, 64u, 100000u}) {
            std::vector<uint8_t> bytes(whole.begin(), whole.begin() + 33); // signature and header
            for (std::size_t at = 0; at < c.stream.size(); at += chunk) {
                const std::size_t end = std::min(c.stream.size(), at + chunk);
                appendChunk(bytes, "IDAT", std::vector<uint8_t>(c.stream.begin() + std::ptrdiff_t(at),
                                                                c.stream.begin() + std::ptrdiff_t(end)));
            }
            appendChunk(bytes, "IEND", {});
            ASSERT_TRUE(readPngHeader(bytes.data(), bytes.size(), file, error));
            std::optional<NodeImage> out = NodeImage::create(width, height, StorageFormat::RGBA8);
            ASSERT_TRUE(out);
            EXPECT_EQ(decodePngInto(file, *out, error), c.decodes) << c.name << ", chunks of " << chunk;
            if (c.decodes) {
                for (uint32_t y = 0; y < height; ++y)
                    EXPECT_EQ(std::memcmp(out->row(y), expected->row(y), out->rowBytes()), 0) << chunk << " row " << y;
            }
        }
}

TEST(PngDecode, TheBytesItSaysItPassedAreNeverReadAgain)
{
    // 256 x 4096 RGBA noise (4 MiB of rows, about four bands): after each band the decode
    // names how far into the file it will not read again. Zeroing every byte it named as it
    // names it (as giving the pages back does) leaves the same pixels.
    const uint32_t width = 256, height = 4096;
    const std::vector<uint8_t> original = pngFile(width, height, 8, 6, 0, noiseRgbaRows(width, height, 7));
    std::vector<uint8_t> bytes = original;
    PngFile file;
    std::string error;
    ASSERT_TRUE(readPngHeader(bytes.data(), bytes.size(), file, error));
    std::optional<NodeImage> whole = NodeImage::create(width, height, StorageFormat::RGBA8);
    std::optional<NodeImage> passedOver = NodeImage::create(width, height, StorageFormat::RGBA8);
    ASSERT_TRUE(whole && passedOver);
    ASSERT_TRUE(decodePngInto(file, *whole, error)) << error;
    std::vector<std::size_t> heard;
    ASSERT_TRUE(decodePngInto(file, *passedOver, error, [&](std::size_t passed) {
        heard.push_back(passed);
        std::fill(bytes.begin(), bytes.begin() + std::ptrdiff_t(passed), uint8_t(0));
    })) << error;
    ASSERT_GE(heard.size(), 3u);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_GT(heard.back(), original.size() * 3 / 4) << "the last band passes most of the file";
    EXPECT_LE(heard.back(), original.size());
    for (uint32_t y = 0; y < height; ++y)
        ASSERT_EQ(std::memcmp(whole->row(y), passedOver->row(y), whole->rowBytes()), 0) << "row " << y;
}

// The sums of every length around the vector steps (SSE2's and AVX2's) and the reduction
// blocks, from several starting values, are zlib's.
TEST(Adler32, AgreesWithZlib)
{
    std::mt19937 random(11);
    std::vector<uint8_t> bytes(3 * 5552 + 40);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    std::vector<uint8_t> ones(bytes.size(), 0xFF);
    for (const std::vector<uint8_t>* data : {&bytes, &ones})
        for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 5535u, 5536u, 5537u, 5552u, 11072u, 11104u,
                                 16696u})
            for (uint32_t start : {1u, 0xFFF0FFF0u, 0x12345678u % 65521u}) {
                const uLong expected = adler32(start, data->data(), uInt(size));
                EXPECT_EQ(Zelk::Image::Codec::adler32Update(start, data->data(), size), uint32_t(expected)) << size << " from " << start;
                if (__builtin_cpu_supports("avx2")) {
                    EXPECT_EQ(Zelk::Image::Codec::adler32UpdateAvx2(start, data->data(), size), uint32_t(expected))
                        << "AVX2, " << size << " from " << start;
                }
            }
}

} // namespace
} // namespace QuelmEngineTest
