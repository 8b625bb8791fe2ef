// Damaged and hostile image files: each must fail cleanly, without a crash, a hang or a
// huge allocation, and leave the file itself untouched.

#include "CodecTestSupport.h"

#include "image/DDSHeader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Zelk::Surfaces;
using ImageTest::codecManager;

namespace {

uint32_t crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// A PNG whose IHDR claims the given size, followed by a tiny image data chunk.
QByteArray pngClaiming(uint32_t width, uint32_t height)
{
    const QByteArray ihdr = "IHDR" + be32(width) + be32(height) + QByteArray::fromHex("0806000000");
    const QByteArray idat = "IDAT" + QByteArray::fromHex("789c030000000001");
    return QByteArray::fromHex("89504E470D0A1A0A") + be32(13) + ihdr + be32(crc32(ihdr)) + be32(8) + idat +
           be32(crc32(idat));
}

QByteArray encoded(const char* suffix, SurfaceFormat format)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString("x.") + suffix);
    EXPECT_TRUE(codecManager()->save(ImageTest::patternSurface(format, 64, 64), path, nullptr));
    return ImageTest::readAll(path);
}

QByteArray ddsClaiming(uint32_t width, uint32_t height)
{
    unsigned char header[kDDSHeaderSize];
    buildDDSHeader(width, height, uint64_t(width) * 16, 1, DDS_RGBA32F, header);
    return QByteArray(reinterpret_cast<const char*>(header), kDDSHeaderSize) + QByteArray(64, 'x');
}

// A PSD header for a small image whose layer section claims 30000 layers it does not have.
QByteArray psdWithTooManyLayers()
{
    QByteArray psd = "8BPS" + QByteArray::fromHex("0001") + QByteArray(6, '\0') + QByteArray::fromHex("0003") +
                     be32(4) + be32(4) + QByteArray::fromHex("00080003");
    psd += be32(0) + be32(0);                      // colour mode data, image resources
    psd += be32(0x00100000) + be32(0x000FFFF0);    // layer and mask section, layer info lengths
    psd += QByteArray::fromHex("7530");            // 30000 layers
    psd += be32(0) + be32(0) + be32(4) + be32(4);  // the first record's rectangle
    psd += QByteArray::fromHex("FFFF");            // 65535 channels
    return psd;
}

} // namespace

TEST(HostileFileTest, DamagedFilesFailCleanlyAndStayUntouched)
{
    const QByteArray png = encoded("png", PF_RGBA8);
    const QByteArray exr = encoded("exr", PF_RGBA32F);
    const QByteArray dds = encoded("dds", PF_RGBA8);
    QByteArray wrongMagicPng = png;
    wrongMagicPng[1] = 'X';
    QByteArray wrongMagicDds = dds;
    wrongMagicDds[0] = 'X';
    struct Case
    {
        const char* name;
        const char* suffix;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"truncated png", "png", png.left(png.size() / 2)},
        {"png header only", "png", png.left(33)},
        {"png claiming 60000 x 60000", "png", pngClaiming(60000, 60000)},
        {"png claiming 2^31-1 wide", "png", pngClaiming(0x7FFFFFFF, 1)},
        {"png with wrong magic", "png", wrongMagicPng},
        {"truncated exr", "exr", exr.left(exr.size() / 2)},
        {"exr header only", "exr", exr.left(40)},
        {"truncated dds", "dds", dds.left(dds.size() - 5)},
        {"dds header only", "dds", dds.left(100)},
        {"dds claiming 2^24 x 2^24 float pixels", "dds", ddsClaiming(1u << 24, 1u << 24)},
        {"dds with wrong magic", "dds", wrongMagicDds},
        {"psd with layers beyond the file", "psd", psdWithTooManyLayers()},
        {"empty file", "png", QByteArray()},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("hostile.") + c.suffix);
        ImageTest::writeAll(path, c.bytes);
        EXPECT_FALSE(codecManager()->load(path, nullptr));
        EXPECT_EQ(ImageTest::readAll(path), c.bytes);
    }
}

TEST(HostileFileTest, StreamsOfUnknownLengthAreBounded)
{
    // A sequential device cannot tell its length: a header asking for more than the bound
    // is refused before anything is allocated.
    class Pipe : public QBuffer
    {
    public:
        using QBuffer::QBuffer;
        bool isSequential() const override { return true; }
    };
    QByteArray bytes = ddsClaiming(1u << 14, 1u << 14); // 4 GiB of float pixels
    Pipe pipe(&bytes);
    pipe.open(QIODevice::ReadOnly);
    EXPECT_FALSE(codecManager()->load(&pipe, "dds", nullptr));
}
