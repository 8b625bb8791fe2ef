// Our Targa and Radiance readers (image/decoders) against FreeImage's loaders they replace: the
// same surfaces for every file of the test data FreeImage reads safely, the regression files
// FreeImage's loaders overran their buffers on, and every cut file refused.
#include "tests/image/CodecTestSupport.h"
#include "tests/image/FreeImageReference.h"

#include "image/codecs/SurfaceCodecOptions.h"
#include "image/decoders/RadianceReader.h"
#include "image/decoders/TargaReader.h"
#include "tests/support/TestPaths.h"

#include <QDirIterator>

#include <gtest/gtest.h>


using namespace Zelk::Surfaces;
using namespace Zelk::Image;

namespace {

using ImageTest::loadImage;
using ImageTest::CodecRead;

QByteArray imageFixture(const char* relative)
{
    return ImageTest::readAll(QString::fromStdString(VornikTest::dataDir()) + "/image/fuzz/" + relative);
}

std::optional<std::string> readerVerdict(const QByteArray& file, bool targa)
{
    Checks::DecodedImage image;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
    return targa ? Checks::readTarga(bytes, std::size_t(file.size()), image)
                 : Checks::readRadiance(bytes, std::size_t(file.size()), image);
}

// FreeImage's loaders that faulted on files our checks pass: run-length 15- and 16-bit
// Targa pixels, and Radiance header lines that fill its 256-byte line buffer.
bool freeImageFaultsOn(const QByteArray& file, bool targa)
{
    if (targa)
        return file.size() > 16 && uchar(file[2]) >= 9 && (file[16] == 15 || file[16] == 16);
    for (const QByteArray& line : file.left(file.indexOf("\n\n") + 1).split('\n'))
        if (line.size() + 1 >= 256)
            return true;
    return false;
}

} // namespace

TEST(TargaRadianceReaderTest, FilesOfTheTestDataDecodeAsThroughFreeImage)
{
    QDirIterator files(QString::fromStdString(VornikTest::dataDir()), {"*.tga", "*.hdr"}, QDir::Files,
                       QDirIterator::Subdirectories);
    int compared = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        SCOPED_TRACE(path.toStdString());
        const bool targa = path.endsWith(".tga");
        const QByteArray file = ImageTest::readAll(path);
        const CodecRead ours = loadImage(file, targa ? "tga" : "hdr", false);
        EXPECT_EQ(bool(ours.surface), !readerVerdict(file, targa));
        // A file our checks refuse never reaches FreeImage.
        if (!ours.surface || freeImageFaultsOn(file, targa))
            continue;
        const CodecRead reference = loadImage(file, targa ? "tga" : "hdr", true);
        // FreeImage's run-length Targa loader reads ahead past the end of the file, which the
        // FreeImage codec takes for a cut file: the old path refused every run-length Targa.
        if (!reference.surface && targa && uchar(file[2]) >= 9)
            continue;
        ImageTest::expectSameSurface(ours, reference);
        ++compared;
    }
    EXPECT_GE(compared, 15);
}

// The formats FreeImage's bitmaps give, through the colour-type table of the codec.
TEST(TargaRadianceReaderTest, LayoutsGiveFreeImagesFormats)
{
    const struct
    {
        const char* file;
        SurfaceFormat format;
        AlphaFormat alpha;
    } cases[] = {
        {"tga/layout-grey8.tga", PF_LUM8, AF_OPAQUE},
        {"tga/layout-mapped-grey-ramp.tga", PF_LUM8, AF_OPAQUE},
        {"tga/layout-mapped24.tga", PF_BGRA8, AF_OPAQUE},
        {"tga/layout-mapped32.tga", PF_BGRA8, AF_STRAIGHT},
        {"tga/layout-bgra32.tga", PF_BGRA8, AF_STRAIGHT},
        {"tga/layout-bgra32-opaque.tga", PF_BGRA8, AF_OPAQUE},
        {"tga/layout-rgb16.tga", PF_BGRA8, AF_OPAQUE},
        {"hdr/layout-run-length.hdr", PF_RGBA32F, AF_OPAQUE},
    };
    for (const auto& c : cases) {
        const CodecRead decoded = loadImage(imageFixture(c.file), QByteArray(c.file).endsWith(".tga") ? "tga" : "hdr", false);
        ASSERT_TRUE(decoded.surface) << c.file;
        EXPECT_EQ(decoded.surface->desc.pixelFormat, c.format) << c.file;
        EXPECT_EQ(decoded.surface->desc.alphaFormat, c.alpha) << c.file;
    }
}

// Run-length packets that cross rows and end with the file: the first packet's pixel (0x1252,
// widened 5 to 8 bits as v * 255 / 31) lands at the file's origin corner.
TEST(TargaRadianceReaderTest, RunLength16BitPacketsAcrossRowsDecode)
{
    for (const auto& [file, row] : {std::pair{"tga/regression-rle15-packets-cross-rows.tga", 37u},
                                    std::pair{"tga/regression-rle16-packets-cross-rows-top-left.tga", 0u}}) {
        const CodecRead decoded = loadImage(imageFixture(file), "tga", false);
        ASSERT_TRUE(decoded.surface) << file;
        ASSERT_EQ(decoded.surface->desc.height, 38u);
        const unsigned char* pixel = decoded.surface->row(row);
        EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{148, 148, 32, 255})) << file;
    }
}

// The 256-byte comment line FreeImage's header reader overran is read like any other.
TEST(TargaRadianceReaderTest, LongHeaderLinesDecode)
{
    const CodecRead longLine = loadImage(imageFixture("hdr/regression-comment-line-256-bytes.hdr"), "hdr", false);
    const CodecRead plain = loadImage(imageFixture("hdr/layout-flat.hdr"), "hdr", false);
    ASSERT_TRUE(longLine.surface && plain.surface);
    EXPECT_TRUE(ImageTest::samePixels(*longLine.surface, *plain.surface));
}

// Every fixture cut short is refused by the reader (none has bytes after its pixels), and
// damaged files say why.
TEST(TargaRadianceReaderTest, CutAndDamagedFilesAreRefused)
{
    QDirIterator files(QString::fromStdString(VornikTest::dataDir()) + "/image/fuzz", {"layout-*", "regression-rle1*-cross-rows*"},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const bool targa = path.endsWith(".tga");
        if (!targa && !path.endsWith(".hdr"))
            continue;
        const QByteArray file = ImageTest::readAll(path);
        ASSERT_EQ(readerVerdict(file, targa), std::nullopt) << path.toStdString();
        for (qsizetype keep = 0; keep < file.size(); ++keep)
            EXPECT_NE(readerVerdict(file.left(keep), targa), std::nullopt) << path.toStdString() << " cut to " << keep;
    }
    EXPECT_EQ(readerVerdict(imageFixture("hdr/regression-xyze-pixels.hdr"), false),
              "Radiance header without FORMAT=32-bit_rle_rgbe or its resolution");
    EXPECT_EQ(readerVerdict(imageFixture("hdr/regression-cut-run-length-line.hdr"), false), "damaged Radiance scan lines");
}
