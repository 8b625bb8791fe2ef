/*
 * Saves small generated surfaces through the shared codec manager and checks what comes back:
 * pixels, header and packet bytes, or the metadata a read fills in. Most round trips stay in
 * memory through encode and decode below, while the exactness table goes through files in a
 * temporary directory, so that the manager picks the codec from the path. Other tests skip the
 * manager and question the FreeImage codec, its factory, its context and its IO callbacks
 * directly. The last test repeats encode from several threads and compares each result with bytes
 * made beforehand on one thread.
 */
#include "tests/image/CodecTestSupport.h"

#include "image/freeimage/FreeImageContext.h"
#include "image/freeimage/FreeImageIO.h"
#include "image/freeimage/FreeImageLibrary.h"
#include "image/freeimage/FreeimageSurfaceCodec.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/surfaces/HalfFloat.h"
#include "image/codecs/SaveMetadata.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;
using Zelk::Image::Plugins::FreeimageSurfaceCodec;
using ImageTest::codecManager;

namespace {

// Gives the whole file as bytes, or an empty array when no writer exists or the write fails. Only
// the missing writer is recorded as a test failure here; a failed write shows just through the
// empty result, so callers have to compare or check it.
QByteArray encode(const std::shared_ptr<Surface>& surface, const QByteArray& format,
                  const SurfaceCodecOptions* options = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    auto writer = codecManager()->createWriter(&buffer, format);
    EXPECT_TRUE(writer) << format.constData();
    if (!writer || !writer->write(surface, options))
        return {};
    return buffer.data();
}

// `bytes` is taken by value because QBuffer needs a byte array it may modify. Both die on return,
// so the surface must not depend on them. `options`, when given, receives the metadata found in
// the file.
std::shared_ptr<Surface> decode(QByteArray bytes, const QByteArray& format, SurfaceCodecOptions* options = nullptr)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return codecManager()->load(&buffer, format, options);
}

} // namespace

// Every format through every codec that can hold it: exact where the file keeps the
// precision, within the stated error where it does not.
TEST(CodecRoundTripTest, FormatCodecExactnessTable)
{
    struct Case
    {
        SurfaceFormat format;
        const char* codec;
        // PF_UNKNOWN here means that the save itself must fail; nothing is read back then.
        SurfaceFormat readBack;
        double tolerance; // 0 = bit exact after conversion to the format read back
    };
    const Case cases[] = {
        {PF_LUM8, "png", PF_LUM8, 0},          {PF_RGB8, "png", PF_BGRA8, 0},
        {PF_RGBA8, "png", PF_BGRA8, 0},        {PF_BGRA8, "png", PF_BGRA8, 0},
        {PF_LUM16, "png", PF_LUM16, 0},        {PF_RGB16, "png", PF_RGBA16, 0},
        {PF_RGBA16, "png", PF_RGBA16, 0},      {PF_RGBA32F, "png", PF_RGBA16, 1.0 / 65535},
        {PF_LUMALPHA8, "png", PF_UNKNOWN, 0},  // no writable layout: the save fails
        {PF_RGBA32F, "exr", PF_RGBA32F, 0},    {PF_RGB32F, "exr", PF_RGBA32F, 0},
        {PF_RGBA16F, "exr", PF_RGBA32F, 0},    {PF_LUM32F, "exr", PF_LUM32F, 0},
        {PF_BGRA8, "tga", PF_BGRA8, 0},        {PF_RGB8, "tga", PF_BGRA8, 0},
        {PF_LUM8, "tga", PF_LUM8, 0},          {PF_LUM16, "tga", PF_LUM8, 1.0 / 255},
        {PF_RGBA8, "tif", PF_BGRA8, 0},        {PF_RGBA16, "tif", PF_RGBA16, 0},
        {PF_BGRA8, "bmp", PF_BGRA8, 0},
        {PF_RGBA8, "dds", PF_RGBA8, 0},        {PF_BGRA8, "dds", PF_BGRA8, 0},
        {PF_LUM8, "dds", PF_LUM8, 0},          {PF_LUM16, "dds", PF_LUM16, 0},
        {PF_RGBA16, "dds", PF_RGBA16, 0},      {PF_LUM16F, "dds", PF_LUM16F, 0},
        {PF_RGBA16F, "dds", PF_RGBA16F, 0},    {PF_LUM32F, "dds", PF_LUM32F, 0},
        {PF_RGBA32F, "dds", PF_RGBA32F, 0},    {PF_RGB32F, "dds", PF_UNKNOWN, 0},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(surfaceFormatName(c.format)) + " via " + c.codec);
        auto source = ImageTest::patternSurface(c.format, 7, 5);
        // Rows with the same codec share one path, so each save replaces the file of the row
        // before. A row whose save must fail leaves the loop before the load and so never reads an
        // older file.
        const QString path = dir.filePath(QString("image.") + c.codec);
        const bool written = codecManager()->save(source, path, nullptr);
        if (c.readBack == PF_UNKNOWN) {
            EXPECT_FALSE(written);
            continue;
        }
        ASSERT_TRUE(written);
        auto back = codecManager()->load(path, nullptr);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->desc.pixelFormat, c.readBack);
        if (c.tolerance == 0) {
            // The exact rows compare with our own conversion of the source to the format read
            // back, so a widened RGB8 source is checked in its added alpha too.
            Surface expected;
            source->convert(expected, c.readBack, DitherMask());
            EXPECT_TRUE(ImageTest::samePixels(*back, expected));
        } else {
            // Here the source is compared unconverted, so the tolerance has to cover the rounding
            // of the narrower format: one step of 16 bits for float to PNG, one step of 8 bits for
            // LUM16 to Targa.
            EXPECT_LE(ImageTest::maxDifference(*back, *source), c.tolerance);
        }
    }
}

TEST(FreeImageCodecTest, JpegIsLossyButClose)
{
    // One flat colour, in 8 bits about 51, 153, 102, has no detail for the compression or the
    // chroma subsampling to lose. What remains is rounding in the colour conversion, for which
    // three 8-bit steps are allowed.
    auto flat = makeSharedSurface(Surface(SurfaceDesc(16, 16, PF_RGBA8), 64));
    flat->fill(0.2f, 0.6f, 0.4f, 1.0f);
    const QByteArray jpg = encode(flat, "jpg");
    EXPECT_EQ(jpg.left(2), QByteArray::fromHex("FFD8"));
    auto back = decode(jpg, "jpg");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->desc.pixelFormat, PF_BGRA8);
    EXPECT_LE(ImageTest::maxDifference(*back, *flat), 3.0 / 255);
}

TEST(FreeImageCodecTest, TgaKeepsAlphaOnlyWhenUsedAndWritesGrayscaleItself)
{
    // Byte 16 of a Targa header is the bits per pixel. The opaque pattern drops to 24 although its
    // surface format has alpha; the other one keeps 32.
    EXPECT_EQ(encode(ImageTest::patternSurface(PF_RGBA8, 4, 4, true), "tga")[16], char(24));
    EXPECT_EQ(encode(ImageTest::patternSurface(PF_RGBA8, 4, 4, false), "tga")[16], char(32));
    const QByteArray grey = encode(ImageTest::patternSurface(PF_LUM32F, 5, 3), "tga");
    // 18 bytes of header, 5 x 3 pixels of one byte, 26 bytes of footer. The footer ends with the
    // 17 characters of the signature and a zero byte, hence the explicit length of 18 below.
    ASSERT_EQ(grey.size(), 18 + 15 + 26);
    EXPECT_EQ(grey[2], char(3));
    EXPECT_EQ(grey[17], char(8));
    EXPECT_EQ(grey.right(18), QByteArray("TRUEVISION-XFILE.", 18));

    SurfaceCodecOptions rle;
    rle.setValue("tga_compression", "rle");
    // A packet holds at most 128 pixels, so 300 equal ones split into 128 + 128 + 44. A run's head
    // byte is 0x80 | (count - 1): FF, FF and AB (0x80 | 43), each followed by the grey value 0.5
    // as 0x80.
    auto flat = makeSharedSurface(Surface(SurfaceDesc(300, 1, PF_LUM8), 64));
    flat->fill(0.5f, 0, 0, 1);
    const QByteArray packed = encode(flat, "tga", &rle);
    EXPECT_EQ(packed[2], char(11));
    EXPECT_EQ(packed.mid(18, 6), QByteArray::fromHex("FF80FF80AB80"));
    auto back = decode(packed, "tga");
    ASSERT_TRUE(back);
    EXPECT_TRUE(ImageTest::samePixels(*back, *flat));
}

TEST(FreeImageCodecTest, RleLiteralAndRunPackets)
{
    struct Case
    {
        std::vector<uint8_t> line;
        QByteArray packets;
    };
    // A literal packet's head is count - 1 without the high bit: 10, 20, 30 gives 02 and the three
    // values. In 10, 20, 20 the literal stops before the pair, which already counts as a run: 00
    // 0A, then 81 14.
    const Case cases[] = {
        {{10, 10, 10}, QByteArray::fromHex("820A")},
        {{10, 20, 30}, QByteArray::fromHex("020A141E")},
        {{10, 20, 20}, QByteArray::fromHex("000A8114")},
        {{7}, QByteArray::fromHex("0007")},
    };
    SurfaceCodecOptions rle;
    rle.setValue("tga_compression", "rle");
    for (const Case& c : cases) {
        auto s = makeSharedSurface(Surface(SurfaceDesc(uint32_t(c.line.size()), 1, PF_LUM8), 64));
        std::memcpy(s->pixels, c.line.data(), c.line.size());
        const QByteArray file = encode(s, "tga", &rle);
        EXPECT_EQ(file.mid(18, file.size() - 18 - 26), c.packets);
    }
}

TEST(FreeImageCodecTest, ReadingLayoutsAndMetadata)
{
    // An RGB 16-bit PNG reads as opaque RGBA16 (through FreeImage itself, not the PNG reader,
    // which gives the same rows top-down); a float RGB EXR as opaque RGBA float.
    SurfaceCodecOptions throughFreeImage;
    throughFreeImage.setValue("png_read_through_freeimage", true);
    auto rgb16 = decode(encode(ImageTest::patternSurface(PF_RGB16, 3, 2), "png"), "png", &throughFreeImage);
    ASSERT_TRUE(rgb16);
    EXPECT_EQ(rgb16->desc.pixelFormat, PF_RGBA16);
    EXPECT_EQ(rgb16->desc.alphaFormat, AF_OPAQUE);
    // Element 3 is the alpha of the first pixel, which the RGB source did not have.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(rgb16->pixels)[3], 0xFFFF);
    EXPECT_LT(rgb16->desc.stride, 0); // a flipped view of FreeImage's bottom-up bitmap

    SurfaceCodecOptions written;
    // The size is in centimetres: 1000 pixels over 10 cm are 10000 per metre. PNG stores whole
    // pixels per metre, so the value can be compared exactly.
    written.setValue("physical_size", QSizeF(10, 10));
    written.setValue("Description", QString::fromUtf8("baked \xC3\xA9"));
    const QByteArray png = encode(ImageTest::patternSurface(PF_RGBA8, 1000, 1000), "png", &written);
    SurfaceCodecOptions read;
    ASSERT_TRUE(decode(png, "png", &read));
    EXPECT_EQ(read.getPixelsPerMeter(), QSizeF(10000, 10000));
    EXPECT_EQ(read.value("Description").toString(), QString::fromUtf8("baked \xC3\xA9"));
    EXPECT_FALSE(read.hasICCProfile());

    SurfaceCodecOptions icc;
    // The profile is filler, not a real one: it has to come back byte for byte without being
    // interpreted.
    icc.setValue("ICCProfile", QByteArray(128, 'p'));
    icc.setPixelsPerMeter(QSizeF(5000, 4000));
    SurfaceCodecOptions iccRead;
    ASSERT_TRUE(decode(encode(ImageTest::patternSurface(PF_RGBA8, 4, 4), "tif", &icc), "tif", &iccRead));
    EXPECT_EQ(iccRead.getICCProfile(), QByteArray(128, 'p'));
    // One dot per inch is 39.37 pixels per metre, so 40 allows for rounding to a whole one: 4000
    // is 101.6 dots per inch. The unequal sides would show a swap of width and height.
    EXPECT_NEAR(iccRead.getPixelsPerMeter().width(), 5000, 40); // TIFF keeps dots per inch
    EXPECT_NEAR(iccRead.getPixelsPerMeter().height(), 4000, 40);

    const QByteArray packet = xmpPacket(1000, 1000, 254, 254);
    EXPECT_TRUE(packet.startsWith("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"));
    EXPECT_TRUE(packet.contains("<tiff:XResolution>254</tiff:XResolution>"));
    EXPECT_TRUE(packet.endsWith("<?xpacket end=\"w\"?>"));
}

TEST(FreeImageCodecTest, SaveFlagsAndExportTypes)
{
    SurfaceCodecOptions o;
    // Quality is clamped to 100. The value 150 stays set for the next check, where "Quality" wins
    // over "jpg_quality".
    o.setValue("jpg_quality", 150);
    EXPECT_EQ(FreeimageSurfaceCodec::saveFlagsFor(FIF_JPEG, &o), 100);
    o.setValue("Quality", 20);
    o.setValue("jpg_progressive", true);
    EXPECT_EQ(FreeimageSurfaceCodec::saveFlagsFor(FIF_JPEG, &o), 20 | JPEG_PROGRESSIVE);
    SurfaceCodecOptions png;
    png.setValue("CompressionRatio", 0);
    // No compression needs its own flag, since 0 would mean FreeImage's default level. Below, the
    // named "png_compression" overrides this ratio, which is still set.
    EXPECT_EQ(FreeimageSurfaceCodec::saveFlagsFor(FIF_PNG, &png), 0x100);
    png.setValue("png_compression", "best_speed");
    png.setValue("png_interlaced", true);
    EXPECT_EQ(FreeimageSurfaceCodec::saveFlagsFor(FIF_PNG, &png), 1 | PNG_INTERLACED);
    SurfaceCodecOptions exr;
    exr.setValue("exr_use_float", true);
    exr.setValue("exr_compression", "zip");
    EXPECT_EQ(FreeimageSurfaceCodec::saveFlagsFor(FIF_EXR, &exr), EXR_FLOAT | 4);
    EXPECT_EQ(FreeimageSurfaceCodec::saveFlagsFor(FIF_EXR, nullptr), 0);

    FreeImageContext context;
    int type = 0;
    SurfaceFormat chosen = PF_UNKNOWN;
    ASSERT_TRUE(context.chooseExportType(FIF_PNG, PF_RGBA16F, type, chosen));
    EXPECT_EQ(type, FIT_RGBA16);
    EXPECT_EQ(chosen, PF_RGBA16);
    ASSERT_TRUE(context.chooseExportType(FIF_JPEG, PF_RGBA32F, type, chosen));
    EXPECT_EQ(type, FIT_BITMAP);
    EXPECT_EQ(chosen, PF_BGRA8);
    // The same pairing makes the save fail in the exactness table above.
    EXPECT_FALSE(context.chooseExportType(FIF_PNG, PF_LUMALPHA8, type, chosen));

    // An override replaces the option's default value but leaves its permitted range alone.
    FreeimageSurfaceCodecFactory overridden({{"jpg_quality", 90}});
    SurfaceCodecOptions jpg;
    ASSERT_TRUE(overridden.getDefaultFormatOptions(jpg, WriteOptions, "jpg"));
    EXPECT_EQ(jpg.descriptor("jpg_quality")->defaultValue, QVariant(90));
    EXPECT_EQ(jpg.descriptor("jpg_quality")->maximum, QVariant(100));
}

TEST(FreeImageCodecTest, CapabilitiesFollowContentThenSuffix)
{
    FreeimageSurfaceCodecFactory factory({});
    QByteArray png = encode(ImageTest::patternSurface(PF_RGBA8, 2, 2), "png");
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    // The bytes are PNG, so the wrong suffix does not matter. Looking at them must leave the
    // device at its start, or a reader created next would begin in the middle of the file. The
    // closed buffers below have no content to look at, so the suffix decides.
    EXPECT_EQ(factory.capabilities(&buffer, "jpg"), 3);
    EXPECT_EQ(buffer.pos(), 0);
    QBuffer closed;
    EXPECT_EQ(factory.capabilities(&closed, "gif"), 1);
    EXPECT_EQ(factory.capabilities(&closed, "psd"), 0) << "PSD is read by our own codec";
    EXPECT_EQ(factory.capabilities(&closed, "pcx"), 0) << "a reader not trusted with outside files";
    EXPECT_EQ(factory.capabilities(&closed, "nonsense"), 0);
    // This lookup is case-sensitive and answers an unknown suffix with an empty name, unlike
    // fifFromExtension, which accepts either case.
    EXPECT_EQ(factory.formatForSuffix("JPG"), QByteArray());
    EXPECT_FALSE(factory.suffixesForFormat("jpg").isEmpty());

    FreeImageIO io = makeFreeImageIO();
    // The callback follows fseek: 0 means success, and an offset from SEEK_END is negative to go
    // back from the end.
    EXPECT_EQ(io.seek_proc(&buffer, -26, SEEK_END), 0);
    EXPECT_EQ(buffer.pos(), png.size() - 26);
}

// The format of a name is looked up by our own table, the same answer as FreeImage's lookup
// (which is not thread-safe), for any letter case.
TEST(FreeImageCodecTest, FormatFromExtension)
{
    ASSERT_TRUE(FreeImageLibrary::available());
    const std::pair<const char*, FREE_IMAGE_FORMAT> cases[] = {
        {"tga", FIF_TARGA}, {"TGA", FIF_TARGA}, {"targa", FIF_TARGA}, {"jpg", FIF_JPEG}, {"JPEG", FIF_JPEG},
        {"jpe", FIF_JPEG},  {"tif", FIF_TIFF},  {"tiff", FIF_TIFF},   {"exr", FIF_EXR},  {"bmp", FIF_BMP},
        {"png", FIF_PNG},   {"hdr", FIF_HDR},   {"webp", FIF_WEBP},   {"", FIF_UNKNOWN}, {"nonsense", FIF_UNKNOWN},
    };
    for (const auto& [extension, fif] : cases)
        EXPECT_EQ(fifFromExtension(extension), fif) << extension;
}

// Outputs are saved from several threads at once: every save must give the bytes a save on
// its own gives (FreeImage's own lookup of a format by name shared strtok state between
// threads: a use after free under AddressSanitizer, a wrong format without it).
TEST(FreeImageCodecTest, ConcurrentSaves)
{
    const QByteArray formats[] = {"tga", "bmp", "exr", "tif", "png"};
    auto source = ImageTest::patternSurface(PF_RGBA8, 2, 2, true);
    std::map<QByteArray, QByteArray> expected;
    for (const QByteArray& format : formats) {
        expected[format] = encode(source, format);
        // An empty reference would let failed saves in the threads pass as equal. Stopping here is
        // possible because no thread has started yet.
        ASSERT_FALSE(expected[format].isEmpty()) << format.constData();
    }
    constexpr int kThreads = 8;
    constexpr int kSavesPerThread = 250;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSavesPerThread; ++i) {
                // Neighbouring threads start on different formats, and with eight threads for five
                // formats some also start on the same one.
                const QByteArray& format = formats[(t + i) % std::size(formats)];
                // The lookup does not insert, because the loop above stored every format; a key
                // missing there would change the map from several threads at once. A failed save
                // gives empty bytes and so counts as wrong.
                if (encode(source, format) != expected[format])
                    ++wrong;
            }
        });
    // The threads hold references to the locals of this test, so all must end before the count is
    // read and the test returns.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
