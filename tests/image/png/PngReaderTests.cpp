#include "tests/image/CodecTestSupport.h"

#include "image/png/PngReader.h"
#include "image/codecs/SurfaceCodecOptions.h"
#include "tests/support/TestPaths.h"

#include <QBuffer>
#include <QDirIterator>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;

namespace {

struct Decoded
{
    std::shared_ptr<Surface> surface;
    SurfaceCodecOptions options;
};

Decoded load(const QByteArray& file, bool throughFreeImage)
{
    Decoded result;
    if (throughFreeImage)
        result.options.setValue("png_read_through_freeimage", true);
    QByteArray bytes = file;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    result.surface = ImageTest::codecManager()->load(&device, "png", &result.options);
    result.options.values.remove("png_read_through_freeimage");
    return result;
}

// Our reader's result against FreeImage's: the same description (FreeImage's rows run
// upwards, ours downwards), rows and codec options.
void expectSameAsFreeImage(const QByteArray& file, const std::string& name)
{
    SCOPED_TRACE(name);
    const Decoded ours = load(file, false);
    const Decoded reference = load(file, true);
    ASSERT_EQ(bool(ours.surface), bool(reference.surface));
    if (!ours.surface)
        return;
    SurfaceDesc flipped = reference.surface->desc;
    flipped.stride = -flipped.stride;
    const SurfaceDesc& desc = ours.surface->desc;
    EXPECT_TRUE(desc == reference.surface->desc || desc == flipped)
        << surfaceFormatName(desc.pixelFormat) << " " << desc.stride << " " << desc.alphaFormat << " vs "
        << surfaceFormatName(flipped.pixelFormat) << " " << flipped.stride << " " << flipped.alphaFormat;
    for (uint32_t y = 0; y < desc.height && desc.width == reference.surface->desc.width; ++y)
        ASSERT_EQ(std::memcmp(ours.surface->row(y), reference.surface->row(y), ours.surface->getRowSize()), 0)
            << "row " << y;
    EXPECT_EQ(ours.options.values, reference.options.values);
}

bool oursTakes(const QByteArray& file)
{
    std::shared_ptr<Surface> surface;
    return readPng(reinterpret_cast<const unsigned char*>(file.constData()), size_t(file.size()), surface, nullptr);
}

// Whether the file's rows read in bands of `band` rows, all of them, and end as readPng
// checks the file.
bool rowsTake(const QByteArray& file, uint32_t band = 3)
{
    const std::unique_ptr<PngSurfaceRows> rows =
        PngSurfaceRows::open(reinterpret_cast<const unsigned char*>(file.constData()), size_t(file.size()));
    if (!rows)
        return false;
    SurfaceDesc desc = rows->desc();
    desc.height = band;
    const Surface into(desc, 64);
    for (uint32_t first = 0; first < rows->desc().height; first += band)
        if (!rows->read(into, std::min(band, rows->desc().height - first)))
            return false;
    return rows->finish();
}

void appendChunk(QByteArray& file, const char* type, const QByteArray& body)
{
    const auto be32 = [&file](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.append(char(v >> shift));
    };
    be32(uint32_t(body.size()));
    const QByteArray typed = QByteArray(type, 4) + body;
    file.append(typed);
    be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

struct PngFileLayout
{
    const char* name;
    int colourType;
    int bitDepth;
    bool transparency; // a tRNS chunk (palette images)
    bool opaque = false; // every alpha value the largest (the rows unfiltered)
};

// A non-interlaced file of random samples whose rows cycle through the five filters, its
// image data split over several chunks.
QByteArray makePng(const PngFileLayout& layout, uint32_t width, uint32_t height, unsigned seed,
                   const QByteArray& extraChunks = {})
{
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    const size_t bpp = size_t(channels[layout.colourType]) * (layout.bitDepth / 8);
    const size_t rowBytes = bpp * width;
    std::mt19937 random(seed);
    const int paletteSize = 37;
    std::vector<unsigned char> raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(uint8_t(y % 5));
        for (size_t i = 0; i < rowBytes; ++i)
            raw.push_back(uint8_t(layout.colourType == 3 ? random() % paletteSize : random() % 256));
    }
    // Palette indices must stay below the palette's size after unfiltering, and alpha stay
    // opaque: those rows are written unfiltered.
    const size_t sampleBytes = size_t(layout.bitDepth / 8);
    for (uint32_t y = 0; y < height && (layout.colourType == 3 || layout.opaque); ++y) {
        unsigned char* row = raw.data() + y * (rowBytes + 1);
        row[0] = 0;
        for (size_t x = 0; x < width && layout.opaque; ++x)
            std::memset(row + 1 + (x + 1) * bpp - sampleBytes, 0xFF, sampleBytes);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6);

    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char(v >> shift));
    header.append(char(layout.bitDepth)).append(char(layout.colourType)).append(3, '\0');
    appendChunk(file, "IHDR", header);
    file.append(extraChunks);
    if (layout.colourType == 3) {
        QByteArray palette, alpha;
        for (int i = 0; i < paletteSize; ++i) {
            palette.append(char(random())).append(char(random())).append(char(random()));
            alpha.append(char(random()));
        }
        appendChunk(file, "PLTE", palette);
        if (layout.transparency)
            appendChunk(file, "tRNS", alpha.left(20));
    }
    const size_t part = packedSize / 3 + 1;
    for (size_t at = 0; at < packedSize; at += part)
        appendChunk(file, "IDAT",
                    QByteArray(reinterpret_cast<const char*>(packed.data() + at), int(std::min(part, packedSize - at))));
    appendChunk(file, "IEND", {});
    return file;
}

const PngFileLayout PngFileLayouts[] = {
    {"grey8", 0, 8, false},
    {"grey16", 0, 16, false},
    {"grey_alpha8", 4, 8, false},
    {"grey_alpha16", 4, 16, false},
    {"rgb8", 2, 8, false},
    {"rgb16", 2, 16, false},
    {"rgba8", 6, 8, false},
    {"rgba16", 6, 16, false},
    {"palette", 3, 8, false},
    {"palette_trns", 3, 8, true},
    {"opaque_rgba8", 6, 8, false, true},
    {"opaque_grey_alpha8", 4, 8, false, true},
    {"opaque_rgba16", 6, 16, false, true},
};

} // namespace

TEST(PngReaderTest, DecodesEveryLayoutAsFreeImageDoes)
{
    for (const PngFileLayout& layout : PngFileLayouts) {
        // Odd widths pad FreeImage's rows; 1 x 1 has no pixel to the left or above.
        for (const auto& [width, height] : {std::pair{37u, 23u}, std::pair{1u, 1u}, std::pair{64u, 3u}}) {
            const QByteArray file = makePng(layout, width, height, width * 7 + height);
            const std::string name = std::string(layout.name) + " " + std::to_string(width) + "x" + std::to_string(height);
            EXPECT_TRUE(oursTakes(file)) << name;
            expectSameAsFreeImage(file, name);
        }
    }
}

// Rows read in bands are readPng's rows, in its surface's format, row length and (once the
// rows are finished) alpha format, whatever the band.
TEST(PngReaderTest, RowsInBandsAreTheWholeDecodesRows)
{
    for (const PngFileLayout& layout : PngFileLayouts) {
        for (const auto& [width, height] : {std::pair{37u, 23u}, std::pair{1u, 1u}, std::pair{64u, 3u}}) {
            const QByteArray file = makePng(layout, width, height, width * 7 + height);
            const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
            std::shared_ptr<Surface> whole;
            ASSERT_TRUE(readPng(bytes, size_t(file.size()), whole, nullptr));
            for (const uint32_t band : {1u, 7u, height}) {
                SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(width) + "x" + std::to_string(height) +
                             " in bands of " + std::to_string(band));
                const std::unique_ptr<PngSurfaceRows> rows = PngSurfaceRows::open(bytes, size_t(file.size()));
                ASSERT_TRUE(rows);
                EXPECT_EQ(rows->desc().pixelFormat, whole->desc.pixelFormat);
                EXPECT_EQ(rows->desc().stride, whole->desc.stride);
                SurfaceDesc bandDesc = rows->desc();
                bandDesc.height = height;
                const Surface read(bandDesc, 64);
                for (uint32_t first = 0; first < height; first += band)
                    ASSERT_TRUE(rows->read(read.subSurface(0, first, int(width), 1), std::min(band, height - first)));
                EXPECT_FALSE(rows->read(read, 1)); // past the last row
                ASSERT_TRUE(rows->finish());
                EXPECT_EQ(rows->desc().alphaFormat, whole->desc.alphaFormat);
                EXPECT_TRUE(ImageTest::samePixels(read, *whole));
            }
        }
    }
    const PngFileLayout rgba{"rgba8", 6, 8, false};
    EXPECT_FALSE(rowsTake(makePng(rgba, 9, 7, 3).left(40))); // the header's chunk alone
}

TEST(PngReaderTest, FilesOfTheTestDataDecodeAsThroughFreeImage)
{
    QDirIterator files(QString::fromStdString(VornikTest::dataDir()), {"*.png", "*.PNG"}, QDir::Files,
                       QDirIterator::Subdirectories);
    int taken = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QByteArray file = ImageTest::readAll(path);
        taken += oursTakes(file);
        expectSameAsFreeImage(file, path.toStdString());
    }
    EXPECT_GT(taken, 40);
}

// Files it does not decode exactly as FreeImage go to FreeImage unchanged: a gamma chunk,
// resolution and description metadata, a damaged chunk, a cut file.
TEST(PngReaderTest, LeavesOtherFilesToFreeImage)
{
    const PngFileLayout rgba = {"rgba8", 6, 8, false};
    QByteArray gamma, physical, described, compressedText;
    appendChunk(gamma, "gAMA", QByteArray("\x00\x00\xB1\x8F", 4));
    appendChunk(physical, "pHYs", QByteArray("\x00\x00\x0E\xC4\x00\x00\x0B\x12\x01", 9));
    appendChunk(described, "iTXt", QByteArray("Description\0\0\0\0\0a \xC3\xA9t\xC3\xA9", 23));
    appendChunk(described, "tEXt", QByteArray("Author\0someone", 14));
    appendChunk(compressedText, "zTXt", QByteArray("Description\0\0x\x9C\x03\x00\x00\x00\x00\x01", 21));

    const QByteArray withGamma = makePng(rgba, 9, 7, 1, gamma);
    EXPECT_FALSE(oursTakes(withGamma));
    EXPECT_TRUE(load(withGamma, false).surface);
    EXPECT_FALSE(oursTakes(makePng(rgba, 9, 7, 1, compressedText)));

    for (const QByteArray& metadata : {physical, described}) {
        const QByteArray file = makePng(rgba, 9, 7, 2, metadata);
        EXPECT_TRUE(oursTakes(file));
        expectSameAsFreeImage(file, "metadata");
    }
    EXPECT_EQ(load(makePng(rgba, 9, 7, 2, described), false).options.value("Description").toString(),
              QString::fromUtf8("a \xC3\xA9t\xC3\xA9"));

    const QByteArray good = makePng(rgba, 9, 7, 3);
    QByteArray damagedData = good;
    damagedData[damagedData.indexOf("IDAT") + 6] ^= 0x10; // the CRC no longer matches
    for (const auto& [name, file] : {std::pair{"damaged", damagedData}, std::pair{"cut", good.left(good.size() - 20)},
                                     std::pair{"no end", good.left(good.size() - 12)}}) {
        EXPECT_FALSE(oursTakes(file)) << name;
        expectSameAsFreeImage(file, name);
    }
}

// A palette of greys is a grey image to FreeImage when it rises from black (8-bit grey,
// opaque whatever its tRNS), opaque colour when it falls from white, and colour with straight
// alpha only when it is no grey ramp at all.
TEST(PngReaderTest, GreyPalettesDecodeAsFreeImageDoes)
{
    const struct
    {
        const char* file;
        SurfaceFormat format;
        AlphaFormat alpha;
    } cases[] = {
        {"regression-grey-palette-ramp.png", PF_LUM8, AF_OPAQUE},
        {"regression-grey-palette-ramp-trns.png", PF_LUM8, AF_OPAQUE},
        {"regression-grey-palette-falling-trns.png", PF_BGRA8, AF_OPAQUE},
        {"grey-palette-short-ramp-trns.png", PF_LUM8, AF_OPAQUE},
        {"grey-palette-one-falling-entry.png", PF_BGRA8, AF_OPAQUE},
        {"grey-palette-not-a-ramp.png", PF_BGRA8, AF_STRAIGHT},
    };
    for (const auto& c : cases) {
        const QByteArray file =
            ImageTest::readAll(QString::fromStdString(VornikTest::dataDir()) + "/image/fuzz/png/" + c.file);
        EXPECT_TRUE(oursTakes(file)) << c.file;
        const Decoded decoded = load(file, false);
        ASSERT_TRUE(decoded.surface) << c.file;
        EXPECT_EQ(decoded.surface->desc.pixelFormat, c.format) << c.file;
        EXPECT_EQ(decoded.surface->desc.alphaFormat, c.alpha) << c.file;
        expectSameAsFreeImage(file, c.file);
    }
}

// Image data that zlib refuses (a literal/length code libdeflate would take) is not decoded
// by us, and FreeImage refuses it too.
TEST(PngReaderTest, ImageDataZlibRefusesIsRefused)
{
    const QByteArray file = ImageTest::readAll(QString::fromStdString(VornikTest::dataDir()) +
                                               "/image/fuzz/png/regression-invalid-deflate-code.png");
    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(oursTakes(file));
    EXPECT_FALSE(load(file, false).surface);
}

// The zlib stream's header and trailer are read as zlib reads them: a file whose stream zlib
// refuses (a header check, method, window or preset dictionary it does not take, an Adler-32
// that does not match, a trailer cut short) is refused by us and by FreeImage, one it takes
// (a smaller window that still holds every distance) decodes as through FreeImage, and bytes
// after the trailer, which libpng passes over, are left to FreeImage.
TEST(PngReaderTest, ZlibHeaderAndTrailerAsZlibReadsThem)
{
    const PngFileLayout rgba{"rgba8", 6, 8, false};
    const QByteArray original = makePng(rgba, 40, 9, 5);
    // The file as it stands up to its first IDAT chunk, and its image data joined.
    QByteArray head, stream;
    for (int at = 8; at + 12 <= original.size();) {
        const uint32_t length = uint32_t(uchar(original[at])) << 24 | uint32_t(uchar(original[at + 1])) << 16 |
                                uint32_t(uchar(original[at + 2])) << 8 | uchar(original[at + 3]);
        const QByteArray type = original.mid(at + 4, 4);
        if (type == "IDAT")
            stream += original.mid(at + 8, int(length));
        else if (stream.isEmpty())
            head += original.mid(at, int(length) + 12);
        at += int(length) + 12;
    }
    // A header of method and window code with its check bits set right (and the dictionary flag).
    const auto header = [](unsigned method, unsigned windowCode, bool dictionary) {
        unsigned cmf = windowCode << 4 | method, flags = dictionary ? 0x20u : 0u;
        flags |= 31 - (cmf << 8 | flags) % 31;
        return QByteArray(1, char(cmf)) + QByteArray(1, char(flags));
    };
    const QByteArray body = stream.mid(2);
    const struct {
        const char* name;
        QByteArray stream;
        bool ours, loads;
    } cases[] = {
        {"as written", stream, true, true},
        {"header check off by one", QByteArray(1, stream[0]) + QByteArray(1, char(stream[1] ^ 1)) + body, false, false},
        {"method 7", header(7, 7, false) + body, false, false},
        {"window of 64 KiB", header(8, 8, false) + body, false, false},
        {"preset dictionary", header(8, 7, true) + body, false, false},
        {"window of 1 KiB holding the distances", header(8, 2, false) + body, true, true},
        {"Adler-32 changed", stream.left(stream.size() - 1) + char(stream.back() ^ 1), false, false},
        {"trailer cut short", stream.left(stream.size() - 1), false, false},
        {"a byte after the trailer", stream + '\0', false, true},
    };
    for (const auto& c : cases) {
        QByteArray file = QByteArray("\x89PNG\r\n\x1a\n", 8).append(head);
        appendChunk(file, "IDAT", c.stream);
        appendChunk(file, "IEND", {});
        EXPECT_EQ(oursTakes(file), c.ours) << c.name;
        EXPECT_EQ(rowsTake(file), c.ours) << c.name;
        expectSameAsFreeImage(file, c.name);
        EXPECT_EQ(bool(load(file, false).surface), c.loads) << c.name;
    }
}

// pngLayout answers for exactly the files readPng decodes itself, with their header.
TEST(PngReaderTest, LayoutIsGivenForTheFilesOurReaderTakes)
{
    const auto layoutOf = [](const QByteArray& file) {
        return pngLayout(reinterpret_cast<const unsigned char*>(file.constData()), size_t(file.size()));
    };
    for (const PngFileLayout& layout : PngFileLayouts) {
        const std::optional<PngLayout> found = layoutOf(makePng(layout, 37, 23, 5));
        ASSERT_TRUE(found) << layout.name;
        EXPECT_EQ(found->width, 37u) << layout.name;
        EXPECT_EQ(found->height, 23u) << layout.name;
        EXPECT_EQ(found->bitDepth, unsigned(layout.bitDepth)) << layout.name;
        EXPECT_EQ(found->colourType, unsigned(layout.colourType)) << layout.name;
    }
    const PngFileLayout rgba = {"rgba8", 6, 8, false};
    QByteArray gamma;
    appendChunk(gamma, "gAMA", QByteArray("\x00\x00\xB1\x8F", 4));
    QByteArray damaged = makePng(rgba, 9, 7, 3);
    damaged[damaged.indexOf("IDAT") + 6] ^= 0x10;
    const QByteArray good = makePng(rgba, 9, 7, 3);
    for (const auto& [name, file] : {std::pair{"gamma", makePng(rgba, 9, 7, 1, gamma)}, std::pair{"damaged", damaged},
                                     std::pair{"no end", good.left(good.size() - 12)},
                                     std::pair{"not a PNG", QByteArray("GIF89a")}}) {
        EXPECT_FALSE(oursTakes(file)) << name;
        EXPECT_FALSE(layoutOf(file)) << name;
    }
}
