/*
 * Writes small pattern surfaces to memory with the DDS and PSD codecs, checks header bytes at
 * fixed offsets and compares what reads back. The DDS tests pass the output of ddsBytes, whole or
 * damaged, to ddsRead or ddsRefusal, each with a codec and buffer of its own. The PSD tests write
 * through the codec but read back through the shared codec manager.
 */
#include "CodecTestSupport.h"

#include "image/dds/DDSHeader.h"
#include "image/dds/DDSSurfaceCodec.h"
#include "image/psd/PSDSurfaceCodec.h"
#include "image/psd/PSDWriter.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;

namespace {

// The casts come before widening because char may be signed: 0xFF would otherwise become
// 0xFFFFFFFF and swamp the other bytes. Bytes 00 10 00 00 give 0x1000.
uint32_t le32(const QByteArray& b, int offset)
{
    return uint32_t(uint8_t(b[offset])) | uint32_t(uint8_t(b[offset + 1])) << 8 |
           uint32_t(uint8_t(b[offset + 2])) << 16 | uint32_t(uint8_t(b[offset + 3])) << 24;
}

uint32_t be32(const QByteArray& b, int offset)
{
    return uint32_t(uint8_t(b[offset])) << 24 | uint32_t(uint8_t(b[offset + 1])) << 16 |
           uint32_t(uint8_t(b[offset + 2])) << 8 | uint32_t(uint8_t(b[offset + 3]));
}

QByteArray ddsBytes(const std::shared_ptr<Surface>& surface, bool* ok)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    DDSSurfaceCodec codec(&buffer, "dds");
    *ok = codec.write(surface, nullptr);
    return buffer.data();
}

// Takes a copy because QBuffer needs a modifiable array that outlives it; a refused read gives
// null.
std::shared_ptr<Surface> ddsRead(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    DDSSurfaceCodec codec(&buffer, "dds");
    std::shared_ptr<Surface> out;
    return codec.read(out, nullptr) ? out : nullptr;
}

// Why the DDS codec refuses the bytes; empty when it reads them.
QString ddsRefusal(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    DDSSurfaceCodec codec(&buffer, "dds");
    std::shared_ptr<Surface> out;
    return codec.read(out, nullptr) ? QString() : codec.failure();
}

} // namespace

TEST(DDSCodecTest, ReadsRefuseDamagedFilesSayingWhy)
{
    bool ok = false;
    // 4x4 RGBA8 pixels make 128 + 64 = 192 bytes: the first 100 end inside the header, and
    // dropping one leaves 63 bytes of pixels.
    const QByteArray good = ddsBytes(ImageTest::patternSurface(PF_RGBA8, 4, 4), &ok);
    ASSERT_TRUE(ok);
    unsigned char header[kDDSHeaderSize];
    // One 4x4 BC3 block takes 16 bytes, so with the 16 filler bytes added below only the pixel
    // type is left to refuse.
    buildDDSHeader(4, 4, 0, 1, DDS_BC3, header);
    QByteArray noWidth = good;
    noWidth.replace(16, 4, QByteArray(4, '\0'));
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString failure;
    } cases[] = {
        {"sound", good, QString()},
        {"cut in its header", good.left(100), QStringLiteral("damaged DDS header")},
        {"compressed pixels", QByteArray(reinterpret_cast<const char*>(header), kDDSHeaderSize) + QByteArray(16, 'x'),
         QStringLiteral("DDS pixels of type %1 are not read").arg(DDS_BC3)},
        {"no width", noWidth, QStringLiteral("the DDS image is 0x4 pixels")},
        {"cut in its pixels", good.left(good.size() - 1),
         QStringLiteral("the DDS header declares 4x4 pixels, more than the file holds")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ddsRefusal(c.bytes), c.failure) << c.name;
}

TEST(DDSCodecTest, HeaderLayoutPerFormat)
{
    struct Case
    {
        SurfaceFormat format;
        // Integer formats are described by bit count and masks with fourCC 0, float formats by a
        // fourCC number alone. The lowest flag bit goes with an alpha mask: 0x41 against 0x40.
        uint32_t pfFlags, fourCC, bits, red, alpha;
        bool readable;
    };
    const Case cases[] = {
        {PF_RGBA8, 0x41, 0, 32, 0x000000FF, 0xFF000000, true},
        {PF_BGRA8, 0x41, 0, 32, 0x00FF0000, 0xFF000000, true},
        {PF_RGB8, 0x40, 0, 24, 0x000000FF, 0, false},
        {PF_LUM16, 0x20000, 0, 16, 0x0000FFFF, 0, true},
        {PF_RGBA16F, 0x4, 113, 0, 0, 0, true},
        {PF_LUM32F, 0x4, 114, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(surfaceFormatName(c.format));
        auto surface = ImageTest::patternSurface(c.format, 2, 2);
        bool ok = false;
        const QByteArray file = ddsBytes(surface, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(file.size(), 128 + int(surface->getByteSize()));
        EXPECT_EQ(file.left(4), QByteArray("DDS "));
        EXPECT_EQ(le32(file, 12), 2u);
        EXPECT_EQ(le32(file, 28), 0u);
        EXPECT_EQ(le32(file, 80), c.pfFlags);
        EXPECT_EQ(le32(file, 84), c.fourCC);
        EXPECT_EQ(le32(file, 88), c.bits);
        EXPECT_EQ(le32(file, 92), c.red);
        EXPECT_EQ(le32(file, 104), c.alpha);
        EXPECT_EQ(le32(file, 108), 0x1000u);
        auto back = ddsRead(file);
        EXPECT_EQ(bool(back), c.readable);
        if (back) {
            EXPECT_TRUE(ImageTest::samePixels(*back, *surface));
        }
    }
    // Starts true so that the final check proves the refused write cleared it.
    bool ok = true;
    EXPECT_TRUE(ddsBytes(ImageTest::patternSurface(PF_RGB32F, 2, 2), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(DDSCodecTest, HeaderParsingAndCapabilities)
{
    unsigned char header[kDDSHeaderSize];
    DDSInfo info;
    buildDDSHeader(4, 4, 0, 1, DDS_BC3, header);
    ASSERT_TRUE(parseDDSHeader(header, info));
    EXPECT_EQ(info.type, DDS_BC3);
    // Counted per 4x4 block for BC3 but per pixel for the others: four 2-byte halves make 8.
    EXPECT_EQ(getDDSElementSize(DDS_BC3), 16u);
    EXPECT_EQ(getDDSElementSize(DDS_RGBA16F), 8u);
    EXPECT_EQ(getDDSElementSize(DDS_R32F), 4u);

    // Masks that are neither order, and a 12-bit luminance, are refused.
    buildDDSHeader(4, 4, 16, 1, DDS_RGBA8, header);
    // Byte 96 is the low byte of the green mask: 0x0000FF00 becomes 0x0000FF12, which fits neither
    // RGBA nor BGRA.
    header[96] = 0x12;
    EXPECT_FALSE(parseDDSHeader(header, info));
    buildDDSHeader(4, 4, 4, 1, DDS_L8, header);
    header[88] = 12;
    EXPECT_FALSE(parseDDSHeader(header, info));

    // Format 28 in the first little-endian word maps to PF_RGBA8. The second word is then changed
    // from 3 to 4 alone, so the refusal rests on it.
    unsigned char dx10[kDDSHeaderDX10Size] = {28, 0, 0, 0, 3};
    ASSERT_TRUE(parseDDSHeaderDX10(dx10, info));
    EXPECT_EQ(fromDDSPixelType(info.type), PF_RGBA8);
    dx10[4] = 4;
    EXPECT_FALSE(parseDDSHeaderDX10(dx10, info));

    DDSSurfaceCodecFactory factory;
    bool ok = false;
    QByteArray rgba = ddsBytes(ImageTest::patternSurface(PF_RGBA8, 2, 2), &ok);
    QBuffer buffer(&rgba);
    buffer.open(QIODevice::ReadOnly);
    // The answer adds 1 for reading and 2 for writing. The probe must leave the position at 0,
    // since the next calls use the same buffer.
    EXPECT_EQ(factory.capabilities(&buffer, ""), 1);
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_EQ(factory.capabilities(&buffer, "png"), 0);
    EXPECT_EQ(factory.capabilities(&buffer, "DDS") & 2, 2);
    buildDDSHeader(4, 4, 0, 1, DDS_BC3, header);
    QByteArray dxt5(reinterpret_cast<const char*>(header), kDDSHeaderSize);
    QBuffer compressed(&dxt5);
    compressed.open(QIODevice::ReadOnly);
    EXPECT_EQ(factory.capabilities(&compressed, ""), 0);
}

TEST(PSDCodecTest, CapabilitiesAndLists)
{
    PSDSurfaceCodecFactory factory;
    // Without a device only writing can be offered, and the suffix has to be lower case.
    EXPECT_EQ(factory.capabilities(nullptr, "psd"), 2);
    EXPECT_EQ(factory.capabilities(nullptr, "PSD"), 0);
    EXPECT_EQ(factory.capabilities(nullptr, ""), 0);
    // Reading goes by the content, whatever the name.
    QByteArray psd = QByteArray("8BPS") + QByteArray::fromHex("0001") + QByteArray(20, '\0');
    // Signature, version 1 and 20 zeros fill the 26-byte header; size and depth are zero, so the
    // answer does not depend on a decodable image.
    QBuffer buffer(&psd);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(factory.capabilities(&buffer, "png"), 1);
    EXPECT_EQ(factory.capabilities(&buffer, "psd"), 3);
    EXPECT_EQ(buffer.pos(), 0);
    const FormatList expected{{"psd", "Ostrell Pictorus"}};
    EXPECT_EQ(factory.readableFormats(), expected);
    EXPECT_EQ(factory.writableFormats(), expected);
}

TEST(PSDCodecTest, WritesOneLayerDocumentsThatReadBack)
{
    struct Case
    {
        SurfaceFormat format;
        AlphaFormat alpha;
        // Channels follow the pixel format, not the alpha format: opaque RGBA8 still stores four.
        uint16_t depth, channels;
    };
    const Case cases[] = {
        {PF_RGBA8, AF_OPAQUE, 8, 4},    {PF_RGBA8, AF_STRAIGHT, 8, 4}, {PF_BGR8, AF_STRAIGHT, 8, 3},
        {PF_LUM8, AF_OPAQUE, 8, 1},     {PF_RGBA16F, AF_STRAIGHT, 16, 4}, {PF_RGB32F, AF_STRAIGHT, 32, 3},
        {PF_LUMALPHA16, AF_STRAIGHT, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(surfaceFormatName(c.format));
        auto surface = ImageTest::patternSurface(c.format, 6, 4);
        surface->desc.alphaFormat = c.alpha;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        PSDSurfaceCodec codec(&buffer, "psd");
        ASSERT_TRUE(codec.write(surface, nullptr));
        const QByteArray file = buffer.data();
        EXPECT_EQ(file.left(4), QByteArray("8BPS"));
        EXPECT_EQ(uint8_t(file[12]) << 8 | uint8_t(file[13]), c.channels);
        // Height precedes width, which the 6x4 surface tells apart.
        EXPECT_EQ(be32(file, 14), 4u);
        EXPECT_EQ(be32(file, 18), 6u);
        EXPECT_EQ(uint8_t(file[22]) << 8 | uint8_t(file[23]), c.depth);
        // luni is the key of a layer's Unicode name, so finding it shows a layer was written
        // beside the merged image.
        EXPECT_TRUE(file.contains("luni"));
        std::shared_ptr<Surface> ignored;
        // The buffer is open for writing only, so reading must fail; the bytes go to a second
        // buffer below.
        EXPECT_FALSE(codec.read(ignored, nullptr));
        // The merged image decodes to what was written (16-bit halves are dithered).
        QBuffer in;
        in.setData(file);
        in.open(QIODevice::ReadOnly);
        auto back = ImageTest::codecManager()->load(&in, "psd", nullptr);
        ASSERT_TRUE(back);
        // 8-bit and 32-bit files must match exactly; 1e-3 is about 65 steps of 1/65535.
        const double tolerance = c.depth == 16 ? 1e-3 : 0.0;
        // Our own reader: grey and alpha come back as both.
        EXPECT_LE(ImageTest::maxDifference(*back, *surface), tolerance);
    }
}

TEST(PSDCodecTest, WriterRefusesWhatItCannotRepresent)
{
    Zelk::PSD::PSDWriter writer;
    // An empty name gets 0 and uses up no number, so the next layers are still 2 and 3.
    EXPECT_EQ(writer.addLayer(""), 0);
    const uint16_t first = writer.addLayer("A");
    EXPECT_EQ(first, 2);
    EXPECT_EQ(writer.addLayer("B"), 3);
    EXPECT_FALSE(writer.setLayerImage(9, nullptr));

    // A device that takes nothing makes the save fail instead of reporting success.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    PSDSurfaceCodec codec(&readOnly, "psd");
    EXPECT_FALSE(codec.write(ImageTest::patternSurface(PF_RGB8, 4, 4), nullptr));
}
