#include "CodecTestSupport.h"

#include "image/SurfaceCodecOptions.h"
#include "tests/support/TestPaths.h"

#include <QBuffer>
#include <QSizeF>

#include <gtest/gtest.h>

#include <functional>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;

namespace {

// Rows alternating between smooth ramps and noise, so that every row filter wins somewhere.
std::shared_ptr<Surface> filterMixSurface(SurfaceFormat format, bool opaque)
{
    auto surface = ImageTest::patternSurface(format, 41, 29, opaque);
    const unsigned channels = getChannelCount(format);
    const bool alpha = hasAlpha(format);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < surface->desc.height; ++y) {
        for (uint32_t x = 0; x < surface->desc.width; ++x) {
            for (unsigned c = 0; c < channels - (alpha ? 1 : 0); ++c) {
                noise = noise * 1103515245u + 12345u;
                const float v = y % 3 == 0 ? float(noise >> 8 & 0xFFFF) / 65535.0f : float(x + c) / 48.0f;
                const size_t i = size_t(x) * channels + c;
                switch (getComponentType(format)) {
                case PF_LUM8: surface->row(y)[i] = uint8_t(v * 255.0f + 0.5f); break;
                case PF_LUM16: reinterpret_cast<uint16_t*>(surface->row(y))[i] = uint16_t(v * 65535.0f + 0.5f); break;
                case PF_LUM32F: reinterpret_cast<float*>(surface->row(y))[i] = v; break;
                default: break; // half floats keep the pattern
                }
            }
        }
    }
    return surface;
}

// The smallest profile libpng takes: a display RGB header with an empty tag table.
QByteArray rgbProfile()
{
    QByteArray icc(132, '\0');
    const auto put32 = [&icc](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            icc[at + i] = char(v >> (24 - 8 * i));
    };
    put32(0, uint32_t(icc.size()));
    put32(8, 0x02100000); // version 2.1
    icc.replace(12, 4, "mntr");
    icc.replace(16, 4, "RGB ");
    icc.replace(20, 4, "XYZ ");
    icc.replace(36, 4, "acsp");
    put32(68, 0x0000F6D6); // the D50 illuminant
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    return icc;
}

QByteArray encodePng(const std::shared_ptr<Surface>& surface, const SurfaceCodecOptions* options)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    auto writer = ImageTest::codecManager()->createWriter(&buffer, "png");
    if (!writer || !writer->write(surface, options))
        return {};
    return buffer.data();
}

// The options a save through the codec manager hands the writer: the format's declared
// settings, then the caller's.
SurfaceCodecOptions savedWith(const std::function<void(SurfaceCodecOptions&)>& extra)
{
    SurfaceCodecOptions options;
    ImageTest::codecManager()->getFormatOptions(options, WriteOptions, "png");
    if (extra)
        extra(options);
    return options;
}

// The files under tests/data/image/png_writer were written by the earlier PNG path (the
// FreeImage plug-in); saves must give the same bytes, so exported textures do not change.
TEST(PngWriterTest, WritesTheBytesOfTheEarlierWriter)
{
    using Set = std::function<void(SurfaceCodecOptions&)>;
    const struct {
        const char* name;
        SurfaceFormat format;
        bool opaque;
        bool managed; // options as a save through the manager gives them; else none at all
        Set extra;
    } cases[] = {
        {"rgba8_alpha_bare", PF_RGBA8, false, false, {}},
        {"rgba8_opaque_bare", PF_RGBA8, true, false, {}},
        {"rgba8_alpha", PF_RGBA8, false, true, {}},
        {"rgba8_opaque", PF_RGBA8, true, true, {}},
        {"bgra8_alpha", PF_BGRA8, false, true, {}},
        {"rgb8", PF_RGB8, true, true, {}},
        {"lum8", PF_LUM8, true, true, {}},
        {"lum16", PF_LUM16, true, true, {}},
        {"lum32f", PF_LUM32F, true, true, {}},
        {"rgba16_alpha", PF_RGBA16, false, true, {}},
        {"rgba16_opaque", PF_RGBA16, true, true, {}},
        {"rgba16f_alpha", PF_RGBA16F, false, true, {}},
        {"rgba32f_alpha", PF_RGBA32F, false, true, {}},
        {"best_speed", PF_RGBA8, false, true, [](auto& o) { o.setValue("png_compression", "best_speed"); }},
        {"best_compression", PF_RGBA8, false, true, [](auto& o) { o.setValue("png_compression", "best_compression"); }},
        {"no_compression", PF_RGBA8, false, true, [](auto& o) { o.setValue("png_compression", "none"); }},
        {"ratio_3", PF_RGBA16, false, false, [](auto& o) { o.setValue("CompressionRatio", 3); }},
        {"interlaced", PF_RGBA8, false, true, [](auto& o) { o.setValue("png_interlaced", true); }},
        {"interlaced_lum16", PF_LUM16, true, true, [](auto& o) { o.setValue("png_interlaced", true); }},
        {"description", PF_RGBA8, true, true,
         [](auto& o) { o.setValue("Description", QString::fromUtf8("baked \xC3\xA9 texture")); }},
        {"icc", PF_RGBA8, false, true, [](auto& o) { o.setValue("ICCProfile", rgbProfile()); }},
        {"physical_size", PF_RGBA8, false, true, [](auto& o) { o.setValue("physical_size", QSizeF(3.5, 2)); }},
        {"pixels_per_meter", PF_LUM8, true, true, [](auto& o) { o.setPixelsPerMeter(QSizeF(5000, 4000)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceCodecOptions options = c.managed ? savedWith(c.extra) : [&] {
            SurfaceCodecOptions o;
            if (c.extra)
                c.extra(o);
            return o;
        }();
        const bool bare = !c.managed && !c.extra;
        const QByteArray written = encodePng(filterMixSurface(c.format, c.opaque), bare ? nullptr : &options);
        ASSERT_FALSE(written.isEmpty());
        const QString path = QString::fromStdString(VornikTest::dataDir()) + "/image/png_writer/" + c.name + ".png";
        EXPECT_TRUE(written == ImageTest::readAll(path));
    }
}

// Files that vornik-graph render wrote through the earlier path (smooth rows, where row
// filters and zlib's strategy show), read back and saved again: the same bytes.
TEST(PngWriterTest, RenderedFilesSaveAgainToTheSameBytes)
{
    for (const char* name : {"rendered_gray8_divide", "rendered_gray8_distance", "rendered_gray16", "rendered_rgba8"}) {
        SCOPED_TRACE(name);
        const QByteArray file = ImageTest::readAll(QString::fromStdString(VornikTest::dataDir()) +
                                                   "/image/png_writer/" + name + ".png");
        QByteArray copy = file;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        const std::shared_ptr<Surface> surface = ImageTest::codecManager()->load(&buffer, QByteArray("png"), nullptr);
        ASSERT_TRUE(surface);
        const SurfaceCodecOptions options = savedWith({});
        EXPECT_TRUE(encodePng(surface, &options) == file);
    }
}

// A device that stops taking bytes, or a profile libpng refuses, fails the save: nothing
// half-written is reported as written.
TEST(PngWriterTest, FailuresAreReportedNotHalfWritten)
{
    const auto surface = filterMixSurface(PF_RGBA8, false);
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    auto writer = ImageTest::codecManager()->createWriter(&readOnly, "png");
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->write(surface, nullptr));

    SurfaceCodecOptions badProfile;
    badProfile.setValue("ICCProfile", QByteArray(300, 'p')); // its length field says otherwise
    EXPECT_TRUE(encodePng(surface, &badProfile).isEmpty());
    EXPECT_FALSE(encodePng(surface, nullptr).isEmpty());
}

} // namespace
