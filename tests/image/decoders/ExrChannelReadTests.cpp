// EXR files of one channel are read by the channel's name: "Y" grey, "R", "G" or "B" that colour
// over 0 with alpha 1, "A" alpha over black. The files are written here byte by byte after the
// OpenEXR file layout (uncompressed scan lines or tiles, half or float samples), so that no
// code of the reader under test writes them; a ZIP-compressed thumbnail of another program
// (shared/distill-reference) is read as ImageMagick reads it.

#include "tests/image/CodecTestSupport.h"

#include "tests/support/SharedInputs.h"

#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Zelk::Surfaces;

namespace {

constexpr uint32_t Width = 3, Height = 2;
constexpr int32_t HalfType = 1, FloatType = 2;

// The sample of pixel (x, y): quarters, exact in half floats.
float sampleAt(uint32_t x, uint32_t y)
{
    return float(x + Width * y + 1) * 0.25f;
}

// A normal float as a half (exact for the samples above).
uint16_t toHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t exponent = ((bits >> 23) & 0xFF) - 127 + 15;
    return uint16_t(((bits >> 16) & 0x8000) | (exponent << 10) | ((bits >> 13) & 0x3FF));
}

class ExrBytes
{
public:
    void u8(uint8_t v) { bytes.append(char(v)); }
    void i32(int32_t v) { append(qToLittleEndian(v)); }
    void u64(uint64_t v) { append(qToLittleEndian(v)); }
    void f32(float v) { append(v); }
    void text(const char* s) { bytes.append(s, qsizetype(std::strlen(s) + 1)); }
    void attribute(const char* name, const char* type, const QByteArray& value)
    {
        text(name);
        text(type);
        i32(int32_t(value.size()));
        bytes.append(value);
    }
    template <class T>
    void append(const T& v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    QByteArray bytes;
};

QByteArray box(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
{
    ExrBytes b;
    for (int32_t v : {xMin, yMin, xMax, yMax})
        b.i32(v);
    return b.bytes;
}

// One channel's samples of row y, from column x0, `count` of them.
QByteArray samples(int32_t type, uint32_t x0, uint32_t count, uint32_t y)
{
    ExrBytes b;
    for (uint32_t x = x0; x < x0 + count; ++x) {
        if (type == HalfType)
            b.append(qToLittleEndian(toHalf(sampleAt(x, y))));
        else
            b.f32(sampleAt(x, y));
    }
    return b.bytes;
}

// A single-part uncompressed file of one channel; tiled in 2 x 2 tiles (one level) or in
// scan lines of one row.
QByteArray exrFile(const char* channel, int32_t type, bool tiled)
{
    ExrBytes f;
    f.i32(20000630);
    f.i32(2 | (tiled ? 0x200 : 0));
    ExrBytes list;
    list.text(channel);
    list.i32(type);
    list.i32(0); // not perceptually linear, reserved
    list.i32(1);
    list.i32(1);
    list.u8(0);
    f.attribute("channels", "chlist", list.bytes);
    f.attribute("compression", "compression", QByteArray(1, '\0'));
    f.attribute("dataWindow", "box2i", box(0, 0, Width - 1, Height - 1));
    f.attribute("displayWindow", "box2i", box(0, 0, Width - 1, Height - 1));
    f.attribute("lineOrder", "lineOrder", QByteArray(1, '\0'));
    ExrBytes one, centre;
    one.f32(1.0f);
    centre.f32(0.0f);
    centre.f32(0.0f);
    f.attribute("pixelAspectRatio", "float", one.bytes);
    f.attribute("screenWindowCenter", "v2f", centre.bytes);
    f.attribute("screenWindowWidth", "float", one.bytes);
    constexpr uint32_t Tile = 2;
    if (tiled) {
        ExrBytes description;
        description.i32(Tile);
        description.i32(Tile);
        description.u8(0); // one level, rounded down
        f.attribute("tiles", "tiledesc", description.bytes);
    }
    f.u8(0);
    std::vector<QByteArray> chunks;
    if (tiled) {
        for (uint32_t ty = 0; ty * Tile < Height; ++ty)
            for (uint32_t tx = 0; tx * Tile < Width; ++tx) {
                ExrBytes c;
                for (int32_t v : {int32_t(tx), int32_t(ty), 0, 0})
                    c.i32(v);
                QByteArray data;
                for (uint32_t y = ty * Tile; y < std::min(Height, (ty + 1) * Tile); ++y)
                    data += samples(type, tx * Tile, std::min(Tile, Width - tx * Tile), y);
                c.i32(int32_t(data.size()));
                chunks.push_back(c.bytes + data);
            }
    } else {
        for (uint32_t y = 0; y < Height; ++y) {
            ExrBytes c;
            c.i32(int32_t(y));
            const QByteArray data = samples(type, 0, Width, y);
            c.i32(int32_t(data.size()));
            chunks.push_back(c.bytes + data);
        }
    }
    uint64_t offset = uint64_t(f.bytes.size()) + 8 * chunks.size();
    for (const QByteArray& chunk : chunks) {
        f.u64(offset);
        offset += uint64_t(chunk.size());
    }
    for (const QByteArray& chunk : chunks)
        f.bytes += chunk;
    return f.bytes;
}

std::shared_ptr<Surface> load(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    ImageTest::writeAll(path, bytes);
    const auto surface = ImageTest::codecManager()->load(path, nullptr);
    return surface && surface->hasPixels() ? surface : nullptr;
}

TEST(ExrChannelRead, ALoneChannelIsReadByItsName)
{
    struct Case
    {
        const char* channel;
        int place; // -1: grey
    };
    const Case cases[] = {{"Y", -1}, {"R", 0}, {"G", 1}, {"B", 2}, {"A", 3}};
    QTemporaryDir folder;
    for (const Case& c : cases)
        for (int32_t type : {HalfType, FloatType})
            for (bool tiled : {false, true}) {
                SCOPED_TRACE(std::string(c.channel) + (type == HalfType ? " half" : " float") + (tiled ? " tiled" : ""));
                const auto surface = load(folder, QStringLiteral("one.exr"), exrFile(c.channel, type, tiled));
                ASSERT_TRUE(surface);
                ASSERT_EQ(surface->desc.width, Width);
                ASSERT_EQ(surface->desc.height, Height);
                ASSERT_EQ(surface->desc.pixelFormat, c.place < 0 ? PF_LUM32F : PF_RGBA32F);
                EXPECT_EQ(surface->desc.alphaFormat, c.place == 3 ? AF_STRAIGHT : AF_OPAQUE);
                for (uint32_t y = 0; y < Height; ++y)
                    for (uint32_t x = 0; x < Width; ++x) {
                        const auto* pixel = reinterpret_cast<const float*>(surface->row(y)) + x * (c.place < 0 ? 1 : 4);
                        if (c.place < 0) {
                            EXPECT_EQ(pixel[0], sampleAt(x, y)) << x << "," << y;
                            continue;
                        }
                        for (int k = 0; k < 4; ++k)
                            EXPECT_EQ(pixel[k], k == c.place ? sampleAt(x, y) : k == 3 ? 1.0f : 0.0f) << x << "," << y << " " << k;
                    }
            }
    // A lone channel of another name has no meaning as a picture: refused.
    EXPECT_FALSE(load(folder, QStringLiteral("depth.exr"), exrFile("Z", FloatType, false)));
}

// Another program's file of one "R" channel (ZIP-compressed floats) reads as ImageMagick reads it,
// to its half-float precision.
TEST(ExrChannelRead, AnotherProgramsRedChannelReadsAsImageMagickReadsIt)
{
    VORNIK_NEED_SHARED("distill-reference/thumbs/163_ue4_roughness.exr", "a one-channel EXR thumbnail");
    const QString path = QString::fromStdString(VornikTest::sharedPath("distill-reference/thumbs/163_ue4_roughness.exr"));
    QProcess convert;
    convert.start(QStringLiteral("convert"), {path, QStringLiteral("-set"), QStringLiteral("colorspace"), QStringLiteral("sRGB"),
                                              QStringLiteral("-depth"), QStringLiteral("32"), QStringLiteral("-define"),
                                              QStringLiteral("quantum:format=floating-point"), QStringLiteral("rgb:-")});
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitStatus() == QProcess::NormalExit && convert.exitCode() == 0);
    const QByteArray reference = convert.readAllStandardOutput();
    const auto surface = ImageTest::codecManager()->load(path, nullptr);
    ASSERT_TRUE(surface && surface->hasPixels());
    ASSERT_EQ(surface->desc.pixelFormat, PF_RGBA32F);
    const std::size_t pixels = std::size_t(surface->desc.width) * surface->desc.height;
    ASSERT_EQ(reference.size(), qsizetype(pixels * 3 * sizeof(float)));
    const auto* theirs = reinterpret_cast<const float*>(reference.constData());
    double largest = 0, sum = 0;
    for (uint32_t y = 0; y < surface->desc.height; ++y)
        for (uint32_t x = 0; x < surface->desc.width; ++x) {
            const float ours = reinterpret_cast<const float*>(surface->row(y))[x * 4];
            largest = std::max(largest, double(std::abs(ours - theirs[(y * surface->desc.width + x) * 3])));
            sum += ours;
        }
    EXPECT_LT(largest, 1e-3); // ImageMagick reads EXR samples as half floats
    EXPECT_GT(sum / double(pixels), 0.01); // not black
}

} // namespace
