// Cook-time bitmap decoding and JPEG compression of bitmap data.
#include "cooker/bitmaps/BitmapDecoder.h"
#include "cooker/bitmaps/BitmapReadAhead.h"
#include "cooker/bitmaps/JpegEncoder.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/surfaces/Surface.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "tests/colour/TestColourEngine.h"
#include "tests/support/TestPaths.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string_view>

namespace BitmapDataTest {

using namespace Zelk::Cooker::Detail;
using namespace Zelk::Surfaces;
using Zelk::Image::Codec::SurfaceCodecManager;

SurfaceCodecManager* bitmapCodecs()
{
    static SurfaceCodecManager* manager = [] {
        SurfaceCodecManager* m = SurfaceCodecManager::instance();
        m->addFactory(QSharedPointer<Zelk::Image::Codec::SurfaceCodecFactory>(
            new Zelk::Image::Codec::FreeimageSurfaceCodecFactory({})));
        return m;
    }();
    return manager;
}

// A width x height image of that format; pixel (x, y) channel c holds (x + y + c) * 20 in
// its component's range, alpha 128 when the format has one.
QByteArray encodedImage(SurfaceFormat format, AlphaFormat alpha, uint32_t width, uint32_t height,
                        const char* fileFormat = "png", unsigned seed = 0)
{
    std::mt19937 random(seed);
    SurfaceDesc desc(width, height, format);
    desc.stride = getSignedRowSize(width, format, true);
    desc.alphaFormat = alpha;
    auto surface = std::make_shared<Surface>(desc, 64);
    const unsigned channels = getChannelCount(format);
    const unsigned bytes = getBytesPerChannel(format);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (unsigned c = 0; c < channels; ++c) {
                const bool isAlpha = hasAlpha(format) && c + 1 == channels;
                const uint32_t value = seed ? uint32_t(random() % 256) : isAlpha ? 128 : (x + y + c) * 20;
                unsigned char* at = surface->row(y) + (size_t(x) * channels + c) * bytes;
                if (bytes == 1) {
                    *at = uint8_t(value);
                } else {
                    const uint16_t wide = uint16_t(seed ? random() : value * 257);
                    std::memcpy(at, &wide, 2);
                }
            }
    QByteArray encoded;
    QBuffer device(&encoded);
    device.open(QIODevice::WriteOnly);
    const auto writer = bitmapCodecs()->createWriter(&device, fileFormat);
    EXPECT_TRUE(writer && writer->write(surface, nullptr)) << surfaceFormatName(format);
    return encoded;
}

BitmapDecodeRequest requestFor(const QByteArray& bytes, int log2Width, int log2Height)
{
    BitmapDecodeRequest request;
    request.setSource(bytes.constData(), bytes.size());
    request.outputSize[0] = log2Width;
    request.outputSize[1] = log2Height;
    request.colour = true;
    request.formatHint = "png";
    return request;
}

// The raw pixels of a decode, kept as decoded or repacked.
std::string_view rawPixels(const DecodedBitmap& decoded)
{
    return {decoded.pixelData(), size_t(decoded.pixelSize())};
}

uint32_t lengthWord(const std::vector<char>& stream)
{
    uint32_t length = 0;
    std::memcpy(&length, stream.data(), 4);
    return length;
}

TEST(BitmapDecoding, FormatsFollowTheSourceAndDepthsTheRequest)
{
    struct Case
    {
        const char* name;
        SurfaceFormat source;
        AlphaFormat alpha;
        bool colour;
        uint32_t depth;
        int outputKind;
        int format;
        uint32_t depthUsed;
        size_t bytesPerPixel; // raw results only
        const char* file = "png";
    };
    const Case cases[] = {
        {"rgba 8", PF_RGBA8, AF_STRAIGHT, true, 0, 0, 3, 0, 4},
        {"rgb 8 has no alpha", PF_RGB8, AF_OPAQUE, true, 0, 0, 2, 0, 3},
        {"colour flag off gives grey", PF_RGBA8, AF_STRAIGHT, false, 0, 0, 1, 0, 1},
        // The depth the node asks for, whatever the file's: the engine takes the pixels as the
        // node's own.
        {"16 bits asked of 8 bits", PF_RGBA8, AF_STRAIGHT, true, 1, 0, 3 | 4, 1, 8},
        {"half float asked of 8 bits", PF_RGBA8, AF_STRAIGHT, true, 2, 0, 3 | 16, 2, 8},
        {"float asked of 16-bit grey", PF_LUM16, AF_OPAQUE, true, 3, 0, 1 | 32, 3, 4},
        {"8 bits asked of 16-bit rgba", PF_RGBA16, AF_STRAIGHT, true, 0, 0, 3, 0, 4},
        // Written in our own lossless format: no PNG codec keeps two 8-bit channels.
        {"grey and alpha is grey", PF_LUMALPHA8, AF_STRAIGHT, true, 3, 0, 1 | 32, 3, 4, "surface"},
        {"jpeg of 16 bits with alpha", PF_RGBA16, AF_STRAIGHT, true, 1, 4, 9, 0, 0},
        {"jpeg of rgb", PF_RGB8, AF_OPAQUE, true, 0, 4, 8, 0, 0},
        {"jpeg of grey", PF_LUM8, AF_OPAQUE, true, 0, 4, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = encodedImage(c.source, c.alpha, 8, 8, c.file);
        BitmapDecodeRequest request = requestFor(bytes, 3, 3);
        request.formatHint = c.file;
        request.colour = c.colour;
        request.depth = c.depth;
        request.outputKind = c.outputKind;
        request.quality = 0.9f;
        DecodedBitmap out;
        ASSERT_TRUE(decodeBitmap(out, request));
        EXPECT_EQ(out.format, c.format);
        EXPECT_EQ(out.depth, c.depthUsed);
        if (c.outputKind == 4) {
            ASSERT_GT(out.pixels.size(), 6u);
            EXPECT_EQ(lengthWord(out.pixels), out.pixels.size() - 4);
            EXPECT_EQ(uint8_t(out.pixels[4]), 0xFF);
            EXPECT_EQ(uint8_t(out.pixels[5]), 0xD8);
            EXPECT_EQ(out.alpha.empty(), c.format == 8);
        } else {
            EXPECT_EQ(rawPixels(out).size(), 64 * c.bytesPerPixel);
            EXPECT_TRUE(out.alpha.empty());
        }
    }
}

// Eight-bit colour at the node's size is decoded blue first and packed red first, with or
// without its alpha: every pixel of rows one pixel to 32 wide keeps its channels in order.
TEST(BitmapDecoding, EightBitColourIsPackedRedFirst)
{
    const struct {
        SurfaceFormat format;
        AlphaFormat alpha;
        int log2Width;
        size_t components;
    } cases[] = {
        {PF_RGBA8, AF_STRAIGHT, 0, 4}, {PF_RGBA8, AF_STRAIGHT, 5, 4}, {PF_RGB8, AF_OPAQUE, 0, 3},
        {PF_RGB8, AF_OPAQUE, 1, 3},    {PF_RGB8, AF_OPAQUE, 5, 3},
    };
    for (const auto& c : cases) {
        const uint32_t width = 1u << c.log2Width, height = 4;
        SCOPED_TRACE(testing::Message() << surfaceFormatName(c.format) << " " << width);
        const QByteArray bytes = encodedImage(c.format, c.alpha, width, height);
        DecodedBitmap out;
        ASSERT_TRUE(decodeBitmap(out, requestFor(bytes, c.log2Width, 2)));
        const std::string_view pixels = rawPixels(out);
        ASSERT_EQ(pixels.size(), size_t(width) * height * c.components);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (size_t ch = 0; ch < c.components; ++ch)
                    ASSERT_EQ(uint8_t(pixels[(size_t(y) * width + x) * c.components + ch]),
                              ch == 3 ? 128 : uint8_t((x + y + ch) * 20))
                        << x << ", " << y << " channel " << ch;
    }
}

TEST(BitmapDecoding, PixelsAreConvertedResizedAndPlacedOnTheCanvas)
{
    // Grey of a colour source: the average of red, green and blue.
    const QByteArray rgb = encodedImage(PF_RGB8, AF_OPAQUE, 2, 2);
    BitmapDecodeRequest request = requestFor(rgb, 1, 1);
    request.colour = false;
    DecodedBitmap grey;
    ASSERT_TRUE(decodeBitmap(grey, request));
    ASSERT_EQ(rawPixels(grey).size(), 4u);
    EXPECT_EQ(uint8_t(rawPixels(grey)[0]), 20); // (0 + 20 + 40) / 3
    EXPECT_EQ(uint8_t(rawPixels(grey)[3]), 60); // (40 + 60 + 80) / 3

    // An 8 x 8 source asked at 2 x 4 is resized.
    const QByteArray large = encodedImage(PF_RGBA8, AF_STRAIGHT, 8, 8);
    DecodedBitmap small;
    ASSERT_TRUE(decodeBitmap(small, requestFor(large, 1, 2)));
    EXPECT_EQ(rawPixels(small).size(), 2u * 4u * 4u);

    // A 2 x 2 image at (1, 1) of a 4 x 4 canvas: the rest is white (or black), alpha 0.
    const QByteArray image = encodedImage(PF_RGBA8, AF_STRAIGHT, 2, 2);
    for (const bool black : {false, true}) {
        SCOPED_TRACE(black ? "black" : "white");
        BitmapDecodeRequest placed = requestFor(image, 2, 2);
        placed.canvasSize = QSize(4, 4);
        placed.canvasOffset = QPoint(1, 1);
        placed.clearToBlack = black;
        DecodedBitmap out;
        ASSERT_TRUE(decodeBitmap(out, placed));
        ASSERT_EQ(rawPixels(out).size(), 64u);
        const auto pixel = [&](int x, int y, int c) { return uint8_t(rawPixels(out)[size_t(4 * (4 * y + x) + c)]); };
        EXPECT_EQ(pixel(0, 0, 0), black ? 0 : 255);
        EXPECT_EQ(pixel(0, 0, 3), 0);
        EXPECT_EQ(pixel(1, 1, 0), 0); // the image's first pixel
        EXPECT_EQ(pixel(1, 1, 3), 128);
        EXPECT_EQ(pixel(3, 3, 3), 0);
    }
}

// Inverts red, green and blue; asks for no widening.
class InvertingTransform : public Zelk::ColorManagement::ColorSpaceTransform
{
public:
    bool isNoOp() const override { return false; }
    bool needsHigherPrecision() const override { return false; }
    void applyToColor(float*, uint32_t) const override {}
    void apply(uint32_t width, uint32_t height, int64_t stride, float* pixels) const override
    {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width * 4; ++x)
                if (x % 4 != 3)
                    pixels[y * stride / 4 + x] = 1.0f - pixels[y * stride / 4 + x];
    }
    std::shared_ptr<const Zelk::ColorManagement::GPUShaderPass>
    makeGPUShaderPass(const Zelk::ColorManagement::GPUShaderPassNames&) const override
    {
        return {};
    }
};

TEST(BitmapDecoding, AColourEngineConvertsIntoItsWorkingSpace)
{
    const QByteArray rgb = encodedImage(PF_RGB8, AF_OPAQUE, 2, 2);
    const auto engine = std::make_shared<VornikTest::TestColourEngine>();
    engine->transform = std::make_shared<InvertingTransform>();
    const struct
    {
        const char* space;
        bool withEngine;
        uint8_t firstRed; // of the pixel (0, 0), stored as 0
    } cases[] = {
        {"sRGB", true, 255},   // converted: 1 - 0
        {"", true, 0},         // no colour space named
        {"linear", true, 0},   // already the working space
        {"sRGB", false, 0},    // no engine (this program's case)
    };
    for (const auto& c : cases) {
        BitmapDecodeRequest request = requestFor(rgb, 1, 1);
        request.colourSpace = c.space;
        if (c.withEngine)
            request.colourEngine = engine;
        DecodedBitmap out;
        ASSERT_TRUE(decodeBitmap(out, request)) << c.space;
        ASSERT_FALSE(rawPixels(out).empty());
        EXPECT_EQ(uint8_t(rawPixels(out)[0]), c.firstRed) << c.space << " " << c.withEngine;
    }
}

TEST(BitmapDecoding, UnreadableBytesLeaveTheResultUntouched)
{
    QFile absurd(QString::fromStdString(VornikTest::dataDir()) + "/cooker/hostile/resources/absurd.png");
    ASSERT_TRUE(absurd.open(QIODevice::ReadOnly));
    const QByteArray cases[] = {QByteArray("certainly not an image"), absurd.readAll(), QByteArray()};
    bitmapCodecs();
    for (const QByteArray& bytes : cases) {
        DecodedBitmap out;
        out.format = 77;
        out.pixels = {'x'};
        EXPECT_FALSE(decodeBitmap(out, requestFor(bytes, 2, 2)));
        EXPECT_EQ(out.format, 77);
        EXPECT_EQ(out.pixels.size(), 1u);
    }
    // Sizes beyond what the engine's 16-bit JPEG fields or the image limits allow.
    const QByteArray image = encodedImage(PF_RGBA8, AF_STRAIGHT, 2, 2);
    DecodedBitmap out;
    EXPECT_FALSE(decodeBitmap(out, requestFor(image, 31, 2)));
    EXPECT_FALSE(decodeBitmap(out, requestFor(image, -1, 2)));
}

// Files read ahead decode to what a read of their own gives; each read is taken once, and a
// file not read ahead (or read ahead and taken) is read where it is asked for.
TEST(BitmapDecoding, FilesReadAheadDecodeAsReadInPlace)
{
    const QByteArray first = encodedImage(PF_RGBA8, AF_STRAIGHT, 4, 4);
    const QByteArray second = encodedImage(PF_LUM16, AF_OPAQUE, 4, 4);
    const QByteArray other = encodedImage(PF_RGB8, AF_OPAQUE, 4, 4);
    BitmapReadAhead readAhead;
    readAhead.read({{first.constData(), first.size(), "png"},
                    {second.constData(), second.size(), "png"},
                    {first.constData(), first.size(), "png"}});
    for (const QByteArray* bytes : {&first, &second, &other, &first}) {
        const BitmapDecodeRequest request = requestFor(*bytes, 2, 2);
        DecodedBitmap ahead, inPlace;
        ASSERT_TRUE(decodeBitmap(ahead, request, nullptr, &readAhead));
        ASSERT_TRUE(decodeBitmap(inPlace, request));
        EXPECT_EQ(ahead.format, inPlace.format);
        EXPECT_EQ(rawPixels(ahead), rawPixels(inPlace));
    }
    const BitmapDecodeRequest firstRequest = requestFor(first, 2, 2);
    EXPECT_FALSE(readAhead.take(firstRequest.sourceHash, firstRequest.size));
    readAhead.read({{second.constData(), second.size(), "png"}, {other.constData(), other.size(), "png"}});
    const BitmapDecodeRequest otherRequest = requestFor(other, 2, 2);
    EXPECT_TRUE(readAhead.take(otherRequest.sourceHash, otherRequest.size));
}

// The file with a byte after its image data's zlib stream, which our PNG reader refuses and
// FreeImage's reads.
QByteArray withByteAfterImageData(QByteArray file)
{
    const int type = file.lastIndexOf("IDAT");
    const auto be32 = [&file](int at) {
        return uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
               uint32_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
    };
    const uint32_t length = be32(type - 4) + 1;
    file.insert(type + 4 + int(length) - 1, '\0');
    for (int i = 0; i < 4; ++i)
        file[type - 4 + i] = char(length >> (24 - 8 * i));
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(file.constData() + type), length + 4));
    for (int i = 0; i < 4; ++i)
        file[type + 4 + int(length) + i] = char(crc >> (24 - 8 * i));
    return file;
}

// A PNG file larger than its node is decoded in bands and reduced as it is read, halved by a
// power of two with the bilinear filter and resized otherwise (odd ratios, the box filter, one
// axis growing): the format, depth and bytes of the whole decode and its rescale (a file read
// ahead is decoded whole), for each layout our PNG reader decodes, every depth, colour and
// grey nodes, JPEG, and a file our reader refuses (read whole by FreeImage). Random samples:
// averages round every way.
TEST(BitmapDecoding, LargerPngsReducedAsTheyAreReadAreTheWholeReduction)
{
    struct Layout
    {
        SurfaceFormat format;
        AlphaFormat alpha;
    };
    const Layout layouts[] = {{PF_RGBA8, AF_STRAIGHT}, {PF_RGB8, AF_OPAQUE}, {PF_LUM8, AF_OPAQUE},
                              {PF_LUM16, AF_OPAQUE},   {PF_RGBA16, AF_STRAIGHT}, {PF_RGB16, AF_OPAQUE}};
    // File size, node size (log2).
    const struct {
        uint32_t width, height;
        int log2Width, log2Height;
    } sizes[] = {{16, 16, 3, 3}, {64, 32, 4, 3}, {8, 64, 0, 3}, {37, 19, 3, 4}, {12, 5, 3, 3}};
    for (const Layout& layout : layouts) {
        for (const auto& size : sizes) {
            for (const auto& [damaged, linear] : {std::pair(false, true), std::pair(true, true), std::pair(false, false),
                                                  std::pair(true, false)}) {
                QByteArray bytes = encodedImage(layout.format, layout.alpha, size.width, size.height, "png", size.width);
                if (damaged)
                    bytes = withByteAfterImageData(bytes);
                for (int kind = 0; kind < 4 * 2 + 1; ++kind) {
                    const uint32_t depth = uint32_t(kind % 4);
                    const bool colour = kind / 4 == 0, jpeg = kind == 8;
                    SCOPED_TRACE(testing::Message() << surfaceFormatName(layout.format) << " " << size.width << " x "
                                                    << size.height << (damaged ? " damaged" : "") << " depth " << depth
                                                    << (colour ? " colour" : " grey") << (jpeg ? " jpeg" : "")
                                                    << (linear ? " bilinear" : " box"));
                    BitmapDecodeRequest request = requestFor(bytes, size.log2Width, size.log2Height);
                    request.linearFilter = linear;
                    request.colour = colour;
                    request.depth = depth;
                    request.outputKind = jpeg ? 4 : 0;
                    BitmapReadAhead whole;
                    whole.read({{bytes.constData(), bytes.size(), "png"}});
                    DecodedBitmap reference, reduced;
                    ASSERT_TRUE(decodeBitmap(reference, request, nullptr, &whole));
                    ASSERT_TRUE(decodeBitmap(reduced, request));
                    EXPECT_EQ(reduced.format, reference.format);
                    EXPECT_EQ(reduced.depth, reference.depth);
                    EXPECT_EQ(rawPixels(reduced), rawPixels(reference));
                    EXPECT_EQ(reduced.alpha, reference.alpha);
                }
            }
        }
    }
}

TEST(BitmapDecoding, RequestsCompareEveryKeyFieldButTheFormatHint)
{
    const QByteArray bytes("0123456789");
    const BitmapDecodeRequest base = requestFor(bytes, 4, 4);
    BitmapDecodeRequest hint = base;
    hint.formatHint = "jpg";
    EXPECT_TRUE(hint == base);
    BitmapDecodeRequest other = base;
    other.setSource(bytes.constData() + 1, bytes.size() - 1);
    EXPECT_FALSE(other == base);
    // The bytes' content is the key, not their address: a second read of the file is the same.
    const QByteArray copy(bytes.constData(), bytes.size());
    BitmapDecodeRequest reread = base;
    reread.setSource(copy.constData(), copy.size());
    EXPECT_TRUE(reread == base);
    BitmapDecodeRequest space = base;
    space.colourSpace = "sRGB";
    EXPECT_FALSE(space == base);
    BitmapDecodeRequest nan = base;
    nan.quality = std::nanf("");
    EXPECT_FALSE(nan == nan);
}

TEST(BitmapDecoding, JpegQualityFollowsTheCookedQuality)
{
    // Higher quality keeps more detail: the streams grow with the quality; 0 and below mean 75,
    // and anything above 1 means 100.
    const QByteArray bytes = encodedImage(PF_RGB8, AF_OPAQUE, 64, 64);
    const auto sizeAt = [&](float quality) {
        BitmapDecodeRequest request = requestFor(bytes, 6, 6);
        request.outputKind = 4;
        request.quality = quality;
        DecodedBitmap out;
        EXPECT_TRUE(decodeBitmap(out, request));
        return out.pixels.size();
    };
    EXPECT_EQ(sizeAt(0.0f), sizeAt(0.75f));
    EXPECT_EQ(sizeAt(-3.0f), sizeAt(0.75f));
    EXPECT_EQ(sizeAt(2.0f), sizeAt(1.0f));
    EXPECT_LT(sizeAt(0.3f), sizeAt(0.9f));
}

TEST(JpegEncoding, StreamFollowsItsLengthAndDecodes)
{
    struct Case
    {
        uint32_t grayscale;
        uint16_t width, height;
        uint64_t stride;
    };
    for (const Case& c : {Case{1, 64, 64, 64}, Case{0, 33, 17, 104}, Case{1, 5, 3, 16}}) {
        SCOPED_TRACE(c.width);
        std::vector<unsigned char> rows(c.stride * c.height, 90);
        std::vector<char> out;
        const JpegEncodeSettings settings{c.grayscale, c.width, c.height, c.stride, 80};
        ASSERT_TRUE(settings.encode(out, rows.data()));
        ASSERT_EQ(lengthWord(out), out.size() - 4);
        tjhandle decoder = tjInitDecompress();
        int width = 0, height = 0, subsampling = -1, colourspace = -1;
        EXPECT_EQ(tjDecompressHeader3(decoder, reinterpret_cast<unsigned char*>(out.data() + 4), out.size() - 4,
                                      &width, &height, &subsampling, &colourspace),
                  0);
        tjDestroy(decoder);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(subsampling == TJSAMP_GRAY, c.grayscale != 0);
    }
    std::vector<char> out{'x'};
    const unsigned char pixel = 0;
    EXPECT_FALSE((JpegEncodeSettings{1, 0, 4, 1, 80}.encode(out, &pixel)));
    EXPECT_TRUE(out.empty());
}

} // namespace BitmapDataTest
