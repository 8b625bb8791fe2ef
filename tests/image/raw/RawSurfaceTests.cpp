/*
 * Round-trips surfaces through writeRawSurface and readRawSurface in memory, pinning the byte
 * layout, the refusal texts and the way the codec treats its device. The helpers turn a surface
 * into bytes and bytes back into a surface, so a test can damage or cut a good stream and read it
 * again. Streams with impossible sizes are built field by field instead. The last test checks
 * open, closed and wrongly opened devices.
 */
#include "tests/image/CodecTestSupport.h"

#include "image/raw/RawSurfaceCodec.h"
#include "image/raw/RawSurfaceStream.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;

namespace {

QByteArray streamOf(const std::shared_ptr<Surface>& surface)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeRawSurface(&buffer, surface));
    return buffer.data();
}

// The bytes come by value because QBuffer works directly on the array it is pointed at, here the
// parameter, which outlives the buffer. The reason is handed out on success as well as on failure.
bool readStream(QByteArray bytes, std::shared_ptr<Surface>& out, QString* reason = nullptr)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString why;
    const bool read = readRawSurface(&buffer, out, why);
    if (reason)
        *reason = why;
    return read;
}

QByteArray header(qint32 pixelFormat, qint32 height, qint64 stride, qint32 width)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    // The fields take 4 + 1 + 12 + 4 + 4 + 8 + 4 = 37 bytes, big-endian as is QDataStream's
    // default. Their order has to match the reader's, with height and stride ahead of width.
    stream << qint32(0xA134568A) << qint8(1) << qint32(1) << qint32(0) << qint32(0) << pixelFormat << height << stride
           << width;
    return bytes;
}

} // namespace

TEST(RawSurfaceStreamTest, LayoutOfEmptyAndSmallSurfaces)
{
    EXPECT_EQ(streamOf(nullptr), QByteArray::fromHex("A134568A01"));
    std::shared_ptr<Surface> out = makeEmptySharedSurface();
    EXPECT_TRUE(readStream(QByteArray::fromHex("A134568A01"), out));
    EXPECT_FALSE(out);

    // An empty surface still writes the whole header but reads back as null, so it differs from a
    // null surface in the bytes and no longer after reading.
    const QByteArray headerOnly = streamOf(makeEmptySharedSurface());
    EXPECT_EQ(headerOnly.size(), 37);
    out = makeEmptySharedSurface();
    EXPECT_TRUE(readStream(headerOnly, out));
    EXPECT_FALSE(out);

    const QByteArray small = streamOf(ImageTest::patternSurface(PF_RGBA8, 3, 2));
    EXPECT_EQ(small.size(), 61);
    // The stride starts at 4 + 1 + 12 + 4 + 4 = 25, and 3 pixels of 4 bytes make 12, or 0x0C. The
    // 24 pixel bytes follow the header, 61 in all.
    EXPECT_EQ(small.mid(25, 8), QByteArray::fromHex("000000000000000C"));
}

TEST(RawSurfaceStreamTest, EveryDescriptionSurvivesBitForBit)
{
    for (uint32_t f = PF_LUM8; f <= PF_RGBA32F; ++f) {
        auto s = ImageTest::patternSurface(SurfaceFormat(f), 5, 3);
        s->desc.alphaFormat = AF_PREMULT;
        s->desc.colorSpace = CS_LINEAR;
        s->desc.reserved = 2;
        std::shared_ptr<Surface> back;
        ASSERT_TRUE(readStream(streamOf(s), back));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->desc, s->desc);
        EXPECT_TRUE(ImageTest::samePixels(*back, *s)) << f;
    }
    // Bottom-up rows and padded strides come back as they were.
    SurfaceDesc padded(3, 2, PF_RGBA8);
    // Three pixels need 12 bytes, so each row carries 4 of padding. The padding is written too,
    // which makes 2 rows of 16, the 32 bytes expected after the header.
    padded.stride = -16;
    auto bottomUp = makeSharedSurface(Surface(padded, 64));
    bottomUp->clear();
    bottomUp->row(0)[0] = 42;
    std::shared_ptr<Surface> back;
    const QByteArray bytes = streamOf(bottomUp);
    EXPECT_EQ(bytes.size(), 37 + 32);
    ASSERT_TRUE(readStream(bytes, back));
    EXPECT_EQ(back->desc.stride, -16);
    EXPECT_EQ(back->row(0)[0], 42);
}

TEST(RawSurfaceStreamTest, RefusesHostileStreamsWithoutTouchingOutputAndSaysWhy)
{
    const QByteArray good = streamOf(ImageTest::patternSurface(PF_RGBA8, 3, 2));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    QByteArray badMagic = good;
    badMagic[0] = 0;
    QByteArray version2 = good;
    version2[4] = 2;
    QByteArray versionFF = good;
    // The expected text names 255, so the byte has to be taken as unsigned; as a signed -1 it
    // would not count as newer than 1.
    versionFF[4] = char(0xFF);
    const char* const beyond = "more than the stream holds";
    // The cut at 50 leaves 13 of the 24 pixel bytes. The short stride is followed by exactly its 2
    // rows of 4 bytes, so counting bytes by stride alone would let it through. In the last case
    // height times stride does not fit 64 bits, and a wrapped product could look small enough to
    // pass.
    const Case cases[] = {
        {"wrong magic", badMagic, "the stream does not start as a surface"},
        {"version 2", version2, "surface version 2 is newer than the 1 this program reads"},
        {"version 255", versionFF, "surface version 255 is newer than the 1 this program reads"},
        {"cut inside pixels", good.left(50), "the header declares 2 rows of 12 bytes, more than the stream holds"},
        {"absurd size", header(PF_RGBA32F, 0x7FFFFFFF, 16 * 0x7FFFFFFFLL, 0x7FFFFFFF), beyond},
        {"negative height", header(PF_RGBA8, -1, 4, 1), beyond},
        {"stride shorter than row", header(PF_RGBA8, 2, 4, 3) + QByteArray(8, 'x'),
         "the header's rows of 12 bytes are longer than its stride of 4 bytes"},
        {"overflowing size", header(PF_LUM8, 0x7FFFFFFF, 0x7FFFFFFFFFFFFFFFLL, 1), beyond},
    };
    for (const Case& c : cases) {
        // A known surface in the output shows that a refusal neither resets nor replaces the
        // pointer.
        auto previous = makeEmptySharedSurface();
        std::shared_ptr<Surface> out = previous;
        QString reason;
        EXPECT_FALSE(readStream(c.bytes, out, &reason)) << c.name;
        EXPECT_EQ(out, previous) << c.name;
        EXPECT_TRUE(reason.endsWith(QLatin1String(c.reason))) << c.name << ": " << reason.toStdString();
    }
    // The codec hands the stream's reason on as its failure().
    QBuffer cut;
    cut.setData(good.left(50));
    RawSurfaceCodec reader(&cut);
    std::shared_ptr<Surface> out;
    EXPECT_FALSE(reader.read(out, nullptr));
    EXPECT_EQ(reader.failure(), QStringLiteral("the header declares 2 rows of 12 bytes, more than the stream holds"));
    // Only versions above 1 are refused; an older number is still read.
    QByteArray version0 = good;
    version0[4] = 0;
    EXPECT_TRUE(readStream(version0, out));
}

TEST(RawSurfaceCodecTest, CapabilitiesAndOpenModes)
{
    RawSurfaceCodecFactory factory;
    QBuffer buffer;
    EXPECT_EQ(factory.capabilities(&buffer, "Surface"), 0);
    buffer.open(QIODevice::ReadOnly);
    // The result is a set of bits, 1 for reading and 2 for writing, that follows the mode the
    // device is open in.
    EXPECT_EQ(factory.capabilities(&buffer, "surface"), 1);
    buffer.close();
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(factory.capabilities(&buffer, "surface"), 2);
    buffer.close();

    QTemporaryDir dir;
    QFile file(dir.filePath("new.surface"));
    EXPECT_EQ(factory.capabilities(&file, "surface"), 3); // opens (and creates) the file
    EXPECT_TRUE(file.isOpen());
    file.close();

    // A codec made for a closed device opens it for the call and closes it again.
    QBuffer closed;
    RawSurfaceCodec writer(&closed);
    EXPECT_TRUE(writer.write(nullptr, nullptr));
    EXPECT_FALSE(closed.isOpen());
    closed.open(QIODevice::ReadOnly);
    RawSurfaceCodec wrongMode(&closed);
    EXPECT_FALSE(wrongMode.write(nullptr, nullptr));
}
