// The formats our readers took over from FreeImage's loaders (JPEG through libjpeg-turbo, WebP
// through libwebp, GIF through giflib) against FreeImage's decoding of the same bytes: every file of the test data
// in such a format, found by its signature, gives the same success or failure and, decoded, the
// same format, alpha, rows, resolution, ICC profile and description. (Targa and Radiance have
// their own comparison, which knows the files FreeImage's loaders fault on.)
#include "tests/image/CodecTestSupport.h"
#include "tests/image/FreeImageReference.h"

#include "image/decoders/DecodeBudget.h"
#include "image/decoders/ImageFileCheck.h"
#include "tests/support/TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <map>

using namespace Zelk::Image;

namespace {

struct MovedFormat
{
    Checks::ImageFileKind kind;
    const char* suffix;
    int atLeast; // files of the test data in the format
};

const MovedFormat movedFormats[] = {
    {Checks::ImageFileKind::Jpeg, "jpg", 15},
    {Checks::ImageFileKind::WebP, "webp", 8},
    {Checks::ImageFileKind::Gif, "gif", 10},
};

// The files of the test data by the format their signature names.
std::map<Checks::ImageFileKind, QStringList> testDataBySignature()
{
    std::map<Checks::ImageFileKind, QStringList> files;
    QDirIterator it(QString::fromStdString(VornikTest::dataDir()), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(16);
        files[Checks::kindFromSignature(reinterpret_cast<const unsigned char*>(head.constData()),
                                        std::size_t(head.size()))]
            .append(path);
    }
    return files;
}

} // namespace

TEST(ReaderDifferentialTest, FilesOfTheTestDataDecodeAsThroughFreeImage)
{
    // Within a lowered budget: the test data holds legal files of nearly 2 GiB of pixels, which
    // each way counts by its own buffers.
    qputenv(Checks::kDecodeBudgetVariable, "256");
    const auto restore = qScopeGuard([] { qunsetenv(Checks::kDecodeBudgetVariable); });
    const auto files = testDataBySignature();
    for (const MovedFormat& format : movedFormats) {
        int compared = 0;
        const auto found = files.find(format.kind);
        for (const QString& path : found == files.end() ? QStringList() : found->second) {
            SCOPED_TRACE(path.toStdString());
            const QByteArray file = ImageTest::readAll(path);
            const ImageTest::CodecRead ours = ImageTest::loadImage(file, format.suffix, false);
            const ImageTest::CodecRead reference = ImageTest::loadImage(file, format.suffix, true);
            ASSERT_EQ(bool(ours.surface), bool(reference.surface));
            if (ours.surface)
                ImageTest::expectSameSurface(ours, reference);
            ++compared;
        }
        EXPECT_GE(compared, format.atLeast) << format.suffix;
    }
}

namespace {

QByteArray bigOrLittle16(uint32_t v, bool little)
{
    const char low = char(v & 0xFF), high = char((v >> 8) & 0xFF);
    return little ? QByteArray().append(low).append(high) : QByteArray().append(high).append(low);
}

QByteArray bigOrLittle32(uint32_t v, bool little)
{
    return little ? bigOrLittle16(v & 0xFFFF, true) + bigOrLittle16(v >> 16, true)
                  : bigOrLittle16(v >> 16, false) + bigOrLittle16(v & 0xFFFF, false);
}

// `jpeg` with an Exif segment after its JFIF one whose first directory holds only the
// orientation, of the given type (3 short, 4 long), its count of values and the directory's
// count of entries as given.
QByteArray withOrientation(const QByteArray& jpeg, uint32_t orientation, bool little, uint32_t type, uint32_t count = 1,
                           uint32_t entries = 1)
{
    QByteArray tiff = QByteArray(little ? "II" : "MM") + bigOrLittle16(42, little) + bigOrLittle32(8, little) +
                      bigOrLittle16(entries, little) + bigOrLittle16(274, little) + bigOrLittle16(type, little) +
                      bigOrLittle32(count, little) +
                      (type == 3 ? bigOrLittle16(orientation, little) + bigOrLittle16(0, little)
                                 : bigOrLittle32(orientation, little)) +
                      bigOrLittle32(0, little);
    const QByteArray data = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray segment = QByteArray("\xFF\xE1") + bigOrLittle16(uint32_t(data.size()) + 2, false) + data;
    const int afterJfif = 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
    return jpeg.left(afterJfif) + segment + jpeg.mid(afterJfif);
}

} // namespace

// The codec turns JPEG files upright by their Exif orientation as FreeImage does, whatever the
// byte order and width of the tag (FreeImage reads a long's low half); out-of-range values leave
// the image as stored. The fixture
// is 23 x 17 with 2 x 2 chroma subsampling, so that a swapped side or a mirrored axis shows.
TEST(ReaderDifferentialTest, ExifOrientationsTurnAsThroughFreeImage)
{
    const QByteArray jpeg =
        ImageTest::readAll(QString::fromStdString(VornikTest::dataDir()) + "/image/fuzz/jpg/layout-ycc420.jpg");
    ASSERT_FALSE(jpeg.isEmpty());
    for (uint32_t orientation : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 0x10006u})
        for (const auto& [little, type] : {std::pair{true, 3u}, std::pair{false, 3u}, std::pair{false, 4u}}) {
            SCOPED_TRACE(std::to_string(orientation) + (little ? " little" : " big") + " type " + std::to_string(type));
            if (type == 3 && orientation > 0xFFFF)
                continue;
            const QByteArray file = withOrientation(jpeg, orientation, little, type);
            const ImageTest::CodecRead ours = ImageTest::loadImage(file, "jpg", false);
            const ImageTest::CodecRead reference = ImageTest::loadImage(file, "jpg", true);
            ImageTest::expectSameSurface(ours, reference);
            // The quarter turns swap the sides: both paths read the tag (of a long, its low half).
            const bool quarterTurn = (orientation & 0xFFFF) >= 5 && (orientation & 0xFFFF) <= 8;
            EXPECT_EQ(ours.surface->desc.width, quarterTurn ? 17u : 23u);
        }
    // Directories and values that do not fit the segment are not read: more entries than the
    // segment holds, values past it (more than fit in the entry), none. FreeImage is not given
    // these: it reads past the segment, and past its empty copy of a tag of no value. The image
    // comes out as FreeImage reads the file without the Exif segment.
    const ImageTest::CodecRead stored = ImageTest::loadImage(jpeg, "jpg", true);
    const struct
    {
        const char* name;
        uint32_t count, entries;
    } unread[] = {{"257 entries", 1, 257}, {"257 values", 257, 1}, {"17 values", 17, 1}, {"no value", 0, 1}};
    for (const auto& c : unread) {
        SCOPED_TRACE(c.name);
        const ImageTest::CodecRead ours =
            ImageTest::loadImage(withOrientation(jpeg, 6, false, 3, c.count, c.entries), "jpg", false);
        ImageTest::expectSameSurface(ours, stored);
        EXPECT_EQ(ours.surface->desc.width, 23u);
    }
}
