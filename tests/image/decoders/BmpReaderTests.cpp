// Our reader of BMP files of the later info headers and of run-length ones
// (image/decoders/BmpReader), which the system's FreeImage refuses: a file of the 40-byte header
// that FreeImage reads, given a longer header and nothing else changed, decodes through ours to
// the surface FreeImage gives the original, for every pixel layout; alpha comes from an alpha
// mask; damaged files are refused.
#include "tests/image/CodecTestSupport.h"
#include "tests/image/FreeImageReference.h"

#include "image/decoders/BmpReader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

using namespace Zelk::Surfaces;
using namespace Zelk::Image;

namespace {

using ImageTest::CodecRead;
using ImageTest::loadImage;

QByteArray le16(uint32_t v)
{
    return QByteArray(1, char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

QByteArray le32(uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

struct Layout
{
    const char* name;
    uint32_t bits;
    uint32_t compression;
    std::vector<uint32_t> palette; // blue | green << 8 | red << 16 words
    std::vector<uint32_t> masks;   // red, green, blue (compression 3)
    QByteArray pixels;             // the stored rows or runs
    bool topDown = false;
};

constexpr uint32_t kWidth = 5, kHeight = 3;

// The rows of a 5 x 3 image of `bits` a pixel, each value a pattern of x and y (its bits outside
// `mask` cleared, those of `set` set), padded to four bytes.
QByteArray patternRows(uint32_t bits, uint32_t mask = 0xFFFFFFFFu, uint32_t set = 0)
{
    QByteArray rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
        QByteArray row((kWidth * bits + 31) / 32 * 4, '\0');
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t value =
                ((((x * 7 + y * 3 + 1) * 0x01234567u) & mask) | set) & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
            const std::size_t bit = std::size_t(x) * bits;
            if (bits < 8)
                row[qsizetype(bit / 8)] = char(uchar(row[qsizetype(bit / 8)]) | value << (8 - bits - bit % 8));
            else
                for (uint32_t b = 0; b < bits / 8; ++b)
                    row[qsizetype(bit / 8 + b)] = char(value >> (8 * b));
        }
        rows += row;
    }
    return rows;
}

// A BMP file of the 40-byte info header, or of that header widened to `infoSize` bytes: its
// masks moved into it, the rest of the widening zero.
QByteArray bmpFile(const Layout& layout, uint32_t infoSize = 40)
{
    QByteArray info = le32(infoSize) + le32(kWidth) + le32(layout.topDown ? uint32_t(-int32_t(kHeight)) : kHeight) +
                      le16(1) + le16(layout.bits) + le32(layout.compression) + le32(uint32_t(layout.pixels.size())) +
                      le32(3780) + le32(3780) + le32(uint32_t(layout.palette.size())) + le32(0);
    QByteArray masks;
    for (const uint32_t mask : layout.masks)
        masks += le32(mask);
    if (infoSize > 40)
        info += masks.leftJustified(qsizetype(infoSize) - 40, '\0');
    else
        info += masks;
    QByteArray palette;
    for (const uint32_t entry : layout.palette)
        palette += le32(entry);
    const uint32_t offset = uint32_t(14 + info.size() + palette.size());
    return "BM" + le32(offset + uint32_t(layout.pixels.size())) + le32(0) + le32(offset) + info + palette +
           layout.pixels;
}

std::vector<uint32_t> colours(unsigned count)
{
    std::vector<uint32_t> entries;
    for (unsigned i = 0; i < count; ++i)
        entries.push_back((i * 0x3F1E07u + 0x102030u) & 0xFFFFFF);
    return entries;
}

std::vector<uint32_t> greyRamp()
{
    std::vector<uint32_t> entries;
    for (uint32_t i = 0; i < 256; ++i)
        entries.push_back(i * 0x010101u);
    return entries;
}

} // namespace

TEST(BmpReaderTest, LaterHeadersDecodeAsFreeImageDecodesTheFortyByteOne)
{
    // Runs of 8 bits: two of index 1, three stored, end of row; a row of 7s; a move of two
    // columns, three 5s, end of image. Of 4 bits: alternating 1, 2; five stored; four, one.
    const QByteArray runs8("\x02\x01\x00\x03\x02\x03\x04\x00\x00\x00\x05\x07\x00\x00\x00\x02\x02\x00\x03\x05\x00\x01",
                           22);
    const QByteArray runs4("\x05\x12\x00\x00\x00\x05\x34\x56\x70\x00\x00\x00\x04\x9A\x01\xB0\x00\x01", 18);
    const Layout layouts[] = {
        {"24 bits", 24, 0, {}, {}, patternRows(24)},
        {"24 bits, top row first", 24, 0, {}, {}, patternRows(24), true},
        {"8 bits of a palette of ten", 8, 0, colours(10), {}, patternRows(8, 0x7)},
        {"8 bits of a grey ramp", 8, 0, greyRamp(), {}, patternRows(8)},
        {"4 bits", 4, 0, colours(16), {}, patternRows(4)},
        {"1 bit", 1, 0, colours(2), {}, patternRows(1)},
        {"16 bits, 5-5-5", 16, 0, {}, {}, patternRows(16, 0x7FFF)},
        {"16 bits, 5-6-5 masks", 16, 3, {}, {0xF800, 0x07E0, 0x001F}, patternRows(16)},
        // FreeImage takes the fourth byte for alpha, which a later header without an alpha mask
        // leaves unused: the two agree where it is 255.
        {"32 bits, the fourth byte unused", 32, 0, {}, {}, patternRows(32, 0xFFFFFFFFu, 0xFF000000u)},
        {"32 bits of masks",
         32,
         3,
         {},
         {0x00FF0000, 0x0000FF00, 0x000000FF},
         patternRows(32, 0xFFFFFFFFu, 0xFF000000u)},
        {"8-bit runs", 8, 1, colours(8), {}, runs8},
        {"4-bit runs", 4, 2, colours(16), {}, runs4},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const CodecRead reference = loadImage(bmpFile(layout), "bmp", true);
        ASSERT_TRUE(reference.surface);
        for (const uint32_t infoSize : {52u, 56u, 64u, 108u, 124u}) {
            SCOPED_TRACE(infoSize);
            ImageTest::expectSameSurface(loadImage(bmpFile(layout, infoSize), "bmp", false), reference);
        }
    }
}

// ImageMagick's run-length files close every row, the last one too, before the end of image:
// FreeImage refuses those of the 40-byte header, which our reader decodes as FreeImage decodes
// the same runs without that last end of row.
TEST(BmpReaderTest, RunsClosingTheirLastRowDecodeOfEveryHeader)
{
    const QByteArray rows("\x05\x01\x00\x00\x05\x02\x00\x00\x02\x03\x03\x04", 12);
    const Layout closed{"closed", 8, 1, colours(8), {}, rows + QByteArray("\x00\x00\x00\x01", 4)};
    const Layout open{"open", 8, 1, colours(8), {}, rows + QByteArray("\x00\x01", 2)};
    const CodecRead reference = loadImage(bmpFile(open), "bmp", true);
    ASSERT_TRUE(reference.surface);
    for (const uint32_t infoSize : {40u, 124u}) {
        SCOPED_TRACE(infoSize);
        ImageTest::expectSameSurface(loadImage(bmpFile(closed, infoSize), "bmp", false), reference);
    }
}

// ImageMagick's default BMP of an image with alpha: the V5 header, 32 bits, an alpha mask.
// Without an alpha mask the fourth byte is unused, and the image opaque whatever it holds.
TEST(BmpReaderTest, AnAlphaMaskGivesStraightAlphaAndNoneOpaque)
{
    const auto pixel = [](uint32_t alpha) { return le32(0x20 | 0x40 << 8 | 0x80 << 16 | alpha << 24); };
    Layout layout{"alpha", 32, 3, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, QByteArray()};
    for (uint32_t i = 0; i < kWidth * kHeight; ++i)
        layout.pixels += pixel(i == 0 ? 0x7F : 0xFF);
    const CodecRead decoded = loadImage(bmpFile(layout, 124), "bmp", false);
    ASSERT_TRUE(decoded.surface);
    EXPECT_EQ(decoded.surface->desc.pixelFormat, PF_BGRA8);
    EXPECT_EQ(decoded.surface->desc.alphaFormat, AF_STRAIGHT);
    // The file's first pixel is its bottom row's first.
    const unsigned char* bottom = decoded.surface->row(kHeight - 1);
    EXPECT_EQ(std::vector<int>(bottom, bottom + 8), (std::vector<int>{0x20, 0x40, 0x80, 0x7F, 0x20, 0x40, 0x80, 0xFF}));

    layout.masks.pop_back();
    const CodecRead unmasked = loadImage(bmpFile(layout, 124), "bmp", false);
    ASSERT_TRUE(unmasked.surface);
    EXPECT_EQ(unmasked.surface->desc.alphaFormat, AF_OPAQUE);
    EXPECT_EQ(unmasked.surface->row(kHeight - 1)[3], 0xFF);
}

// A V5 header's embedded colour profile, placed from the header's start, is the image's; one
// past the file's end is refused.
TEST(BmpReaderTest, AnEmbeddedColourProfileIsKept)
{
    const QByteArray profile(96, 'p');
    QByteArray file = bmpFile({"", 24, 0, {}, {}, patternRows(24)}, 124);
    file.replace(14 + 56, 4, le32(0x4D424544)); // "MBED"
    file.replace(14 + 112, 4, le32(uint32_t(file.size() - 14)));
    file.replace(14 + 116, 4, le32(uint32_t(profile.size())));
    const CodecRead decoded = loadImage(file + profile, "bmp", false);
    ASSERT_TRUE(decoded.surface);
    EXPECT_EQ(decoded.options.getICCProfile(), profile);

    Checks::DecodedImage image;
    const QByteArray cut = file + profile.left(10);
    EXPECT_EQ(Checks::readBmp(reinterpret_cast<const unsigned char*>(cut.constData()), std::size_t(cut.size()), image),
              "BMP colour profile beyond the end of the file");
}

// Runs that leave the image or the file are refused.
TEST(BmpReaderTest, DamagedFilesAreRefused)
{
    const struct
    {
        const char* name;
        QByteArray file;
        const char* reason;
    } cases[] = {
        {"a run past the row's end", bmpFile({"", 8, 1, colours(8), {}, QByteArray("\x09\x01\x00\x01", 4)}, 124),
         "BMP runs beyond the image or the end of the file"},
        {"runs without an end", bmpFile({"", 8, 1, colours(8), {}, QByteArray("\x02\x01", 2)}, 124),
         "BMP runs beyond the image or the end of the file"},
        {"a pixel after a move below the image",
         bmpFile({"", 4, 2, colours(16), {}, QByteArray("\x00\x02\x00\x09\x01\x11\x00\x01", 8)}, 124),
         "BMP runs beyond the image or the end of the file"},
    };
    for (const auto& c : cases) {
        Checks::DecodedImage image;
        const std::optional<std::string> reason = Checks::readBmp(
            reinterpret_cast<const unsigned char*>(c.file.constData()), std::size_t(c.file.size()), image);
        EXPECT_EQ(reason.value_or(""), c.reason) << c.name;
    }
}
