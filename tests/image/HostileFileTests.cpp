// Damaged and hostile image files: each must fail cleanly, without a crash, a hang or a
// huge allocation, and leave the file itself untouched.

#include "CodecTestSupport.h"

#include "image/dds/DDSHeader.h"
#include "image/decoders/DecodeBudget.h"
#include "tests/support/HostileImages.h"
#include "tests/support/TestPaths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace Zelk::Surfaces;
using ImageTest::codecManager;

namespace {

uint32_t pngChunkCrc(const QByteArray& bytes)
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
QByteArray pngClaiming(uint32_t width, uint32_t height, bool interlaced = false)
{
    const QByteArray ihdr = "IHDR" + be32(width) + be32(height) + QByteArray::fromHex(interlaced ? "0806000001" : "0806000000");
    const QByteArray idat = "IDAT" + QByteArray::fromHex("789c030000000001");
    return QByteArray::fromHex("89504E470D0A1A0A") + be32(13) + ihdr + be32(pngChunkCrc(ihdr)) + be32(8) + idat +
           be32(pngChunkCrc(idat));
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

namespace Hostile = VornikTest::HostileImages;

// Collects the warnings logged while it lives.
class WarningCapture
{
public:
    WarningCapture() { previous = qInstallMessageHandler(&WarningCapture::collect); }
    ~WarningCapture()
    {
        qInstallMessageHandler(previous);
        captured().clear();
    }
    QStringList texts() const { return captured(); }

private:
    static QStringList& captured()
    {
        static QStringList messages;
        return messages;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& text) { captured().append(text); }

    QtMessageHandler previous;
};

QByteArray bytesOf(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// A PSD header and empty colour, resource and layer sections, then the merged image's
// compression word.
std::string psdHead(uint32_t channels, uint32_t width, uint32_t height, uint32_t depth, uint32_t mode,
                    uint32_t compression, uint32_t version = 1)
{
    return "8BPS" + Hostile::be16(version) + std::string(6, '\0') + Hostile::be16(channels) + Hostile::be32(height) +
           Hostile::be32(width) + Hostile::be16(depth) + Hostile::be16(mode) + std::string(12, '\0') +
           Hostile::be16(compression);
}

// A run-length PSD of 4 x 2 RGB pixels whose rows are given packed, with their counts.
std::string psdPacked(const std::vector<std::string>& rows)
{
    std::string file = psdHead(3, 4, 2, 8, 3, 1);
    for (const std::string& row : rows)
        file += Hostile::be16(uint32_t(row.size()));
    for (const std::string& row : rows)
        file += row;
    return file;
}

// A BMP of the given info header size (its fields past the first 40 bytes zero, so that a
// bit-field file's masks are empty) and `pixelBytes` of 0x7F after it.
std::string bmpFile(uint32_t width, uint32_t height, uint32_t bits, uint32_t compression, uint32_t colours,
                    uint32_t pixelBytes, uint32_t infoSize = 40)
{
    const uint32_t dataAt = 14 + infoSize;
    return "BM" + Hostile::le32(dataAt + pixelBytes) + Hostile::le32(0) + Hostile::le32(dataAt) +
           Hostile::le32(infoSize) + Hostile::le32(width) + Hostile::le32(height) + Hostile::le16(1) +
           Hostile::le16(bits) + Hostile::le32(compression) + Hostile::le32(pixelBytes) + Hostile::le32(2834) +
           Hostile::le32(2834) + Hostile::le32(colours) + Hostile::le32(0) + std::string(infoSize - 40, '\0') +
           std::string(pixelBytes, '\x7F');
}

std::string tgaFile(uint32_t type, uint32_t mapType, uint32_t mapFirst, uint32_t mapLength, uint32_t mapDepth,
                    uint32_t width, uint32_t height, uint32_t depth, uint32_t pixelBytes)
{
    return std::string{0, char(mapType), char(type)} + Hostile::le16(mapFirst) + Hostile::le16(mapLength) +
           char(mapDepth) + std::string(4, '\0') + Hostile::le16(width) + Hostile::le16(height) + char(depth) +
           char(0x20) + std::string(size_t(mapLength) * ((mapDepth + 7) / 8) + pixelBytes, '\x40');
}

// A GIF of one side x side image placed at (left, top) with the given LZW code size, its data
// the two bytes of 4 x 4 pixels.
std::string gifFile(uint32_t left, uint32_t top, uint32_t codeSize, uint32_t side = 4)
{
    return "GIF89a" + Hostile::le16(side) + Hostile::le16(side) + std::string{char(0x80), 0, 0} +
           std::string(6, '\x10') + "," + Hostile::le16(left) + Hostile::le16(top) + Hostile::le16(side) +
           Hostile::le16(side) + char(0) + char(codeSize) + std::string{2, 0x44, 0x01, 0, ';'};
}

// A little-endian TIFF of 8 x 8 pixels with the given samples and bits, uncompressed strips.
std::string tiffFile(uint32_t samples, uint32_t bits, uint32_t width = 8, uint32_t height = 8)
{
    auto entry = [](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        return Hostile::le16(tag) + Hostile::le16(type) + Hostile::le32(count) +
               (type == 3 ? Hostile::le16(value) + Hostile::le16(0) : Hostile::le32(value));
    };
    const uint32_t pixels = 8 + 2 + 8 * 12 + 4;
    std::string file = "II" + Hostile::le16(42) + Hostile::le32(8) + Hostile::le16(8);
    file += entry(256, 4, 1, width) + entry(257, 4, 1, height) + entry(258, 3, 1, bits) + entry(259, 3, 1, 1) +
            entry(262, 3, 1, samples >= 3 ? 2 : 1) + entry(273, 4, 1, pixels) + entry(277, 3, 1, samples) +
            entry(279, 4, 1, 8 * 8 * samples * bits / 8);
    return file + Hostile::le32(0) + std::string(8 * 8 * samples, '\x55');
}

std::string hdrFile(const std::string& resolution, uint32_t pixelBytes)
{
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution + "\n" + std::string(pixelBytes, '\x80');
}

} // namespace

// Every format the codec manager reads, damaged the ways a header can lie: cut short, sizes
// beyond what the file holds, channel, sample, palette and code counts the decoder cannot
// back. PSD is read by our own reader; the other formats are checked before FreeImage sees
// them, and formats whose FreeImage reader is not trusted are not read at all.
TEST(HostileFileTest, DamagedFilesOfEveryFormatAreRefused)
{
    const std::string goodRow = std::string{char(-3), 0x11} + std::string{char(-3), 0x22} +
                                std::string{char(-3), 0x33};
    struct Case
    {
        std::string name;
        const char* suffix;
        std::string bytes;
        std::string reason = "refused: "; // in the one warning of the refusal; empty: no codec reads it
    };
    std::vector<Case> cases = {
        {"psd of 56 channels with its row table beyond the file", "psd", psdHead(56, 16000, 16000, 8, 3, 1) + "xx"},
        {"psd whose raw pixels are cut", "psd", psdHead(3, 64, 64, 8, 3, 0) + std::string(100, 'x')},
        {"psd of two channels in RGB mode", "psd", psdHead(2, 4, 4, 8, 3, 0) + std::string(32, 'x')},
        {"psd of depth 7", "psd", psdHead(3, 4, 4, 7, 3, 0) + std::string(48, 'x')},
        {"indexed psd", "psd", psdHead(1, 4, 4, 8, 2, 0) + std::string(16, 'x')},
        {"large-document psd", "psd", psdHead(3, 4, 4, 8, 3, 0, 2) + std::string(48, 'x')},
        {"psd 30001 pixels wide", "psd", psdHead(3, 30001, 1, 8, 3, 0) + std::string(90003, 'x')},
        {"psd with zip-compressed pixels", "psd", psdHead(3, 4, 4, 8, 3, 2) + std::string(48, 'x')},
        // FreeImage's PSD reader overflows its row buffer on this 64-byte file.
        {"psd whose packed rows hold only no-op headers", "psd",
         psdPacked(std::vector<std::string>(6, std::string{char(-128), 0x11}))},
        {"psd whose packed row unpacks past its end", "psd",
         psdPacked({std::string{char(-9), 1}, goodRow.substr(0, 2), goodRow.substr(2, 2), goodRow.substr(4, 2),
                    goodRow.substr(0, 2), goodRow.substr(2, 2)})},
        {"psd whose packed row is shorter than its pixels", "psd",
         psdPacked({std::string{char(-1), 1}, std::string{char(-1), 1}, std::string{char(-1), 1},
                    std::string{char(-1), 1}, std::string{char(-1), 1}, std::string{char(-1), 1}})},
        {"bmp whose palette is larger than 8 bits index", "bmp", bmpFile(4, 4, 8, 0, 100000, 1040)},
        {"bmp of 7 bits per pixel", "bmp", bmpFile(4, 4, 7, 0, 0, 64)},
        {"bmp run-length at 24 bits", "bmp", bmpFile(4, 4, 24, 1, 0, 64)},
        {"bmp whose pixels are cut", "bmp", bmpFile(64, 64, 24, 0, 0, 100)},
        // Its 64-byte info header runs past the file's 56 bytes: the reader took masks from beyond.
        {"bmp whose info header runs past the file", "bmp", bmpFile(4, 4, 16, 3, 0, 0, 64).substr(0, 56),
         "BMP header beyond the end of the file"},
        {"run-length bmp of 14384x14384 pixels in 1 KB", "bmp", bmpFile(14384, 14384, 8, 1, 0, 1024),
         "BMP runs of 1024 bytes cannot hold 14384x14384 pixels"},
        {"4-bit run-length bmp of 8192x8192 pixels in 1 KB", "bmp", bmpFile(8192, 8192, 4, 2, 0, 1024, 124),
         "BMP runs of 1024 bytes cannot hold 8192x8192 pixels"},
        {"tga colour map beyond 256 entries", "tga", tgaFile(1, 1, 200, 100, 24, 4, 4, 8, 16)},
        {"tga of 7-bit pixels", "tga", tgaFile(2, 0, 0, 0, 0, 4, 4, 7, 64)},
        {"grey tga of 16 bits", "tga", tgaFile(3, 0, 0, 0, 0, 4, 4, 16, 64)},
        {"tga whose pixels are cut", "tga", tgaFile(2, 0, 0, 0, 0, 64, 64, 24, 100)},
        // Run-length packets (each 0x40 here: 65 raw pixels) that overrun the file or the image
        // made FreeImage's loader read past its buffer.
        {"tga whose run-length packet overruns the file", "tga", tgaFile(10, 0, 0, 0, 0, 4, 4, 16, 6),
         "Targa packet beyond the end of the file"},
        {"tga whose run-length packet overruns the image", "tga", tgaFile(10, 0, 0, 0, 0, 4, 4, 16, 200),
         "Targa packet beyond the end of the image"},
        {"tga whose run-length packets end early", "tga", tgaFile(11, 0, 0, 0, 0, 16, 16, 8, 66),
         "Targa packets end before the image is complete"},
        // A run-length file whose image id runs one byte past its end: FreeImage's loader
        // allocates the bytes left after the id (-1), frees its bitmap when that fails and
        // returns it all the same, so unloading it frees it twice.
        {"run-length tga whose image id runs past the file", "tga",
         QByteArray::fromHex("04000a00000000000000000001000100180000ffff").toStdString(),
         "Targa pixels beyond the end of the file"},
        {"gif with a code size of 12", "gif", gifFile(0, 0, 12)},
        {"gif image outside its screen", "gif", gifFile(2, 3, 2)},
        // An LZW code of at least 3 bits stands for at most 4096 pixels: 36 bytes cannot hold
        // the 1 GiB of pixels the decoders would allocate first.
        {"gif of 16384x16384 pixels in 36 bytes", "gif", gifFile(0, 0, 2, 16384),
         "GIF image data too short for 16384x16384 pixels"},
        {"tif of 9 samples per pixel", "tif", tiffFile(9, 8)},
        {"tif of 7-bit samples", "tif", tiffFile(3, 7)},
        {"tif whose pixels are cut", "tif", tiffFile(3, 8, 4000, 4000)},
        {"hdr oriented +Y", "hdr", hdrFile("+Y 4 +X 4", 64)},
        {"hdr of 8192x8192 pixels in 100 bytes", "hdr", hdrFile("-Y 8192 +X 8192", 60)},
        {"png of bit depth 3", "png", pngClaiming(4, 4).replace(24, 1, "\x03", 1).toStdString()},
        // The decoders allocate and clear the declared 16384 x 16384 pixels (1 GiB) before
        // they find that 57 bytes cannot hold them.
        {"png of 16384x16384 pixels in 57 bytes", "png", pngClaiming(16384, 16384).toStdString(),
         "PNG image data too short for 16384x16384 pixels"},
        // libpng allocates the declared 1.1 GB before it reads the chunk.
        {"png whose text chunk claims 1145328416 bytes", "png",
         (pngClaiming(7, 5).left(33) + be32(1145328416) + "iTXtDescription").toStdString(),
         "PNG chunk of 1145328416 bytes beyond the end of the file"},
        {"interlaced png of 4000x4000 pixels in 57 bytes", "png", pngClaiming(4000, 4000, true).toStdString(),
         "PNG image data too short"},
        {"jpeg of 2 components", "jpg",
         std::string("\xFF\xD8\xFF\xC0", 4) + Hostile::be16(14) + char(8) + Hostile::be16(4) + Hostile::be16(4) +
             char(2) + std::string(6, '\x11') + std::string("\xFF\xD9", 2)},
        {"pcx, whose reader is not trusted", "pcx", std::string{0x0A, 5, 1, 8} + std::string(124, '\0'), ""},
    };
    // Tiny files that declare huge images: libjpeg pads a cut scan to the declared 16384^2
    // pixels (1.36 GB), FreeImage's WebP loader takes 16 bytes a pixel of a whole file.
    const auto fixture = [](const char* name) {
        return ImageTest::readAll(QString::fromStdString(VornikTest::dataDir()) + "/image/fuzz/" + name).toStdString();
    };
    const std::string cutJpeg = fixture("jpg/regression-cut-scan-declares-16384.jpg");
    cases.push_back({"jpeg whose scan ends before its end marker", "jpg", cutJpeg,
                     "JPEG data ends before its end-of-image marker"});
    cases.push_back({"jpeg of 16384x16384 pixels in 16 bytes of scan", "jpg", cutJpeg + "\xFF\xD9",
                     "JPEG scans of 16 bytes cannot hold 16384x16384 pixels"});
    cases.push_back({"lossless webp of 16384x13312 pixels", "webp",
                     fixture("webp/regression-lossless-declares-16384x13312.webp"), "over the budget of 2048 MiB"});
    // Bit-field rows (16 and 32 bits: the usual 32-bit BMP with alpha) of every info header,
    // cut to 100 bytes of pixels: our reader of the later headers decoded them past the file's end.
    for (const uint32_t infoSize : {40u, 52u, 56u, 64u, 108u, 124u})
        for (const uint32_t bits : {16u, 32u})
            cases.push_back({"bit-field bmp of " + std::to_string(bits) + " bits and a header of " +
                                 std::to_string(infoSize) + " bytes, cut",
                             "bmp", bmpFile(4096, 4096, bits, 3, 0, 100, infoSize),
                             "BMP pixels beyond the end of the file"});
    for (const Hostile::HostileFile& file : Hostile::hostileExrFiles())
        cases.push_back({file.name, "exr", file.bytes, file.reason});
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("hostile.") + c.suffix);
        ImageTest::writeAll(path, bytesOf(c.bytes));
        const WarningCapture warnings;
        EXPECT_FALSE(codecManager()->load(path, nullptr));
        if (!c.reason.empty()) {
            const QStringList refusals = warnings.texts().filter("refused: ");
            ASSERT_EQ(refusals.size(), 1) << warnings.texts().join('\n').toStdString();
            EXPECT_TRUE(refusals.front().contains(QString::fromStdString(c.reason))) << refusals.front().toStdString();
            EXPECT_TRUE(refusals.front().contains(path)) << refusals.front().toStdString();
        }
    }
}

// The file's size bounds no image: 28 bytes of lossless WebP hold one colour of any size, and
// decode within the budget. The budget itself is lowered by its variable, never raised.
TEST(HostileFileTest, DecodeBudgetBoundsTinyFilesOfHugeImages)
{
    using Zelk::Image::Checks::decodeBudgetFrom;
    using Zelk::Image::Checks::kDefaultDecodeBytes;
    const struct {
        const char* text;
        uint64_t budget;
    } budgets[] = {{nullptr, kDefaultDecodeBytes},   {"", kDefaultDecodeBytes},
                   {"256", uint64_t(256) << 20},     {"2047", uint64_t(2047) << 20},
                   {"2048", kDefaultDecodeBytes},    {"99999999999999999999", kDefaultDecodeBytes},
                   {"0", kDefaultDecodeBytes},       {"-1", kDefaultDecodeBytes},
                   {"256M", kDefaultDecodeBytes}};
    for (const auto& b : budgets)
        EXPECT_EQ(decodeBudgetFrom(b.text), b.budget) << (b.text ? b.text : "unset");

    const auto load = [](const char* name) {
        QBuffer in;
        in.setData(ImageTest::readAll(QString::fromStdString(VornikTest::dataDir()) + "/image/fuzz/webp/" + name));
        in.open(QIODevice::ReadOnly);
        return codecManager()->load(&in, "webp", nullptr);
    };
    const auto small = load("layout-lossless-one-colour-1024x1024.webp");
    ASSERT_TRUE(small);
    ASSERT_EQ(small->desc.width, 1024u);
    ASSERT_EQ(small->desc.height, 1024u);
    const std::size_t pixelBytes = small->getRowSize() / small->desc.width;
    for (uint32_t y = 0; y < small->desc.height; ++y)
        for (std::size_t x = 0; x < small->desc.width; ++x)
            ASSERT_EQ(std::memcmp(small->row(y) + x * pixelBytes, small->row(0), pixelBytes), 0) << x << "," << y;

    // 13312 x 13312 pixels take 2028 MiB of the 2048: a lowered budget refuses them.
    qputenv(Zelk::Image::Checks::kDecodeBudgetVariable, "256");
    const auto restore = qScopeGuard([] { qunsetenv(Zelk::Image::Checks::kDecodeBudgetVariable); });
    const WarningCapture warnings;
    EXPECT_FALSE(load("regression-lossless-declares-13312x13312.webp"));
    const QString refusals = warnings.texts().join('\n');
    EXPECT_TRUE(refusals.contains("decoding 13312x13312 pixels takes 2028 MiB, over the budget of 256 MiB"))
        << refusals.toStdString();

    // A file longer than the budget is refused unread, on the same one line.
    qputenv(Zelk::Image::Checks::kDecodeBudgetVariable, "1");
    QBuffer padded;
    padded.setData(ImageTest::readAll(QString::fromStdString(VornikTest::dataDir())
                                      + "/image/fuzz/webp/layout-lossless-one-colour-1024x1024.webp")
                   + QByteArray(1 << 20, '\0'));
    padded.open(QIODevice::ReadOnly);
    const WarningCapture longer;
    EXPECT_FALSE(codecManager()->load(&padded, "webp", nullptr));
    EXPECT_TRUE(longer.texts().join('\n').contains("refused: the file is larger than the decode budget of 1 MiB"))
        << longer.texts().join('\n').toStdString();
}

// Our PSD reader: the merged image, raw and run-length, with alpha where a fourth channel is.
TEST(HostileFileTest, PackedPSDReadsItsMergedImage)
{
    // Rows of 4 pixels: red 0x11 x4, green 0x22 x4, blue 0x33 then 0x34 literal bytes.
    const std::string red = std::string{char(-3), 0x11};
    const std::string literal = std::string{3, 0x30, 0x31, 0x32, 0x33};
    QBuffer in;
    in.setData(bytesOf(psdPacked({red, red, std::string{char(-3), 0x22}, literal, literal, literal})));
    in.open(QIODevice::ReadOnly);
    auto surface = codecManager()->load(&in, "psd", nullptr);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->desc.pixelFormat, PF_RGB8);
    EXPECT_EQ(surface->desc.width, 4u);
    EXPECT_EQ(surface->desc.height, 2u);
    const unsigned char* top = surface->row(0);
    const unsigned char* bottom = surface->row(1);
    EXPECT_EQ(top[0], 0x11);
    EXPECT_EQ(top[2], 0x30);
    EXPECT_EQ(bottom[1], 0x30);
    EXPECT_EQ(bottom[3 * 3 + 2], 0x33);
    EXPECT_EQ(bottom[3 * 3 + 0], 0x11);
}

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
