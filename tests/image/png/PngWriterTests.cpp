#include "tests/image/CodecTestSupport.h"

#include "core/threads/PoolTasks.h"
#include "image/png/PngUnfilter.h"
#include "image/png/PngWriter.h"
#include "image/codecs/SurfaceCodecOptions.h"
#include "tests/support/TestPaths.h"

#include <QBuffer>
#include <QFile>
#include <QSizeF>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <functional>
#include <latch>
#include <memory>
#include <vector>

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

// A PNG file with its compression taken out: every chunk but the image data byte for byte,
// then the image data inflated (the filtered rows), so that files that differ only in how
// their rows were deflated compare equal. Empty when the image data does not inflate.
QByteArray withRowsInflated(const QByteArray& file)
{
    QByteArray chunks = file.left(8), packed;
    for (qsizetype at = 8; at + 12 <= file.size();) {
        const auto* length = reinterpret_cast<const uint8_t*>(file.constData() + at);
        const qsizetype size = qsizetype(uint32_t(length[0]) << 24 | uint32_t(length[1]) << 16 | length[2] << 8 | length[3]);
        if (file.mid(at + 4, 4) == "IDAT")
            packed += file.mid(at + 8, size);
        else
            chunks += file.mid(at, 12 + size);
        at += 12 + size;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    QByteArray rows;
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = uInt(packed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        char part[65536];
        stream.next_out = reinterpret_cast<Bytef*>(part);
        stream.avail_out = sizeof part;
        status = inflate(&stream, Z_NO_FLUSH);
        rows.append(part, qsizetype(sizeof part - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && stream.avail_in == 0 ? chunks + "rows:" + rows : QByteArray();
}

// withRowsInflated with the rows' filters reversed: files that hold the same chunks and
// pixels compare equal, however their rows were filtered and deflated. Non-interlaced files
// only; empty when the image data does not inflate or a row's filter is unknown.
QByteArray withPixels(const QByteArray& file)
{
    QByteArray inflated = withRowsInflated(file);
    const qsizetype rowsAt = inflated.indexOf("rows:");
    if (inflated.isEmpty() || rowsAt < 0 || file.size() < 26)
        return {};
    const auto* header = reinterpret_cast<const uint8_t*>(file.constData() + 16);
    const uint32_t width = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
    const unsigned depth = header[8], colour = header[9];
    const unsigned channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : 4;
    const std::size_t pixelBytes = std::max(1u, channels * depth / 8), rowBytes = (std::size_t(width) * channels * depth + 7) / 8;
    auto* rows = reinterpret_cast<uint8_t*>(inflated.data() + rowsAt + 5);
    const std::size_t size = std::size_t(inflated.size() - rowsAt - 5);
    std::vector<uint8_t> zeros(rowBytes, 0);
    QByteArray pixels;
    const uint8_t* prior = zeros.data();
    for (std::size_t at = 0; at + rowBytes + 1 <= size; at += rowBytes + 1) {
        if (!unfilterPngRow(rows[at], rows + at + 1, prior, rowBytes, pixelBytes))
            return {};
        pixels.append(reinterpret_cast<const char*>(rows + at + 1), qsizetype(rowBytes));
        prior = rows + at + 1;
    }
    return inflated.left(rowsAt) + "pixels:" + pixels;
}

// The files under tests/data/image/png_writer were written by the earlier PNG path (the
// FreeImage plug-in); saves must give the same chunks and pixels, in files at most 5 % larger,
// so exported textures do not change, and at a level of zlib's own (a level chosen, or
// interlaced rows through libpng) the same bytes. The default compression chooses its own row
// filters.
TEST(PngWriterTest, WritesTheChunksAndPixelsOfTheEarlierWriter)
{
    using Set = std::function<void(SurfaceCodecOptions&)>;
    const struct {
        const char* name;
        SurfaceFormat format;
        bool opaque;
        bool managed; // options as a save through the manager gives them; else none at all
        Set extra;
        bool zlibLevel = false; // the same bytes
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
        {"best_speed", PF_RGBA8, false, true, [](auto& o) { o.setValue("png_compression", "best_speed"); }, true},
        {"best_compression", PF_RGBA8, false, true, [](auto& o) { o.setValue("png_compression", "best_compression"); },
         true},
        {"no_compression", PF_RGBA8, false, true, [](auto& o) { o.setValue("png_compression", "none"); }, true},
        {"ratio_3", PF_RGBA16, false, false, [](auto& o) { o.setValue("CompressionRatio", 3); }, true},
        {"interlaced", PF_RGBA8, false, true, [](auto& o) { o.setValue("png_interlaced", true); }, true},
        {"interlaced_lum16", PF_LUM16, true, true, [](auto& o) { o.setValue("png_interlaced", true); }, true},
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
        const QByteArray earlier = ImageTest::readAll(path);
        if (c.zlibLevel) {
            EXPECT_TRUE(written == earlier);
        } else {
            EXPECT_FALSE(withPixels(written).isEmpty());
            EXPECT_TRUE(withPixels(written) == withPixels(earlier));
            EXPECT_LE(written.size(), earlier.size() * 21 / 20);
        }
    }
}

// Files that vornik-graph render wrote through the earlier path (smooth rows, where row
// filters show), read back and saved again: the same chunks and pixels, at most 5 % larger.
TEST(PngWriterTest, RenderedFilesSaveAgainToTheSameChunksAndPixels)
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
        const QByteArray saved = encodePng(surface, &options);
        EXPECT_FALSE(withPixels(saved).isEmpty());
        EXPECT_TRUE(withPixels(saved) == withPixels(file));
        EXPECT_LE(saved.size(), file.size() * 21 / 20);
    }
}

// libpng's own row writer with the settings writePng gives it (filters None, Sub and Paeth,
// or all five with zlib's default strategy for 8-bit grey; alpha left out when opaque; blue
// first and 16-bit samples swapped back): the reference for the image data writePng
// filters on several threads and compresses itself.
QByteArray libpngRowWriterBytes(const Surface& surface, int level)
{
    struct Sink {
        static void write(png_structp png, png_bytep data, png_size_t length)
        {
            static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
        }
        static void flush(png_structp) {}
    };
    const SurfaceFormat format = surface.desc.pixelFormat;
    const bool grey8 = format == PF_LUM8, sixteen = format == PF_LUM16 || format == PF_RGB16 || format == PF_RGBA16;
    const bool fourEight = format == PF_RGBA8 || format == PF_BGRA8;
    const bool strip = fourEight && !surface.hasNonOpaqueAlpha();
    const int colourType = format == PF_LUM8 || format == PF_LUM16 ? PNG_COLOR_TYPE_GRAY
                           : format == PF_RGB8 || format == PF_BGR8 || format == PF_RGB16 || strip
                               ? PNG_COLOR_TYPE_RGB
                               : PNG_COLOR_TYPE_RGB_ALPHA;
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, Sink::write, Sink::flush);
    png_set_IHDR(png, info, surface.desc.width, surface.desc.height, sixteen ? 16 : 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (grey8)
        png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    else
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
    if (level >= 0)
        png_set_compression_level(png, level);
    const SaveMetadata metadata;
    png_set_pHYs(png, info, metadata.xPixelsPerMeter, metadata.yPixelsPerMeter, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (isBGR(format))
        png_set_bgr(png);
    if (strip)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (sixteen)
        png_set_swap(png);
    for (uint32_t y = 0; y < surface.desc.height; ++y)
        png_write_row(png, surface.row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The pixels of a PNG file as libpng reads them (its own layout, rows packed), empty when
// libpng refuses the file.
std::vector<uint8_t> decodedPixels(const QByteArray& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.constData(), std::size_t(file.size())))
        return {};
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}

// Rows of at most 256 KiB in all are one deflate band of zlib's: at a level of zlib's own, the
// stream libpng's row writer makes.
bool oneBand(const Surface& surface)
{
    const std::size_t rowBytes = std::size_t(surface.desc.width) * getBytesPerPixel(surface.desc.pixelFormat) + 1;
    return rowBytes * surface.desc.height <= std::size_t(256) << 10;
}

// Noise of a few levels (so Paeth's ties between predictors come up), smooth bands and
// flat runs, in images of one row or column and in images of many deflate bands: at a level
// of zlib's own one band is libpng's stream byte for byte, otherwise the file holds libpng's
// chunks and pixels.
TEST(PngWriterTest, ImageDataIsLibpngsRowWriterOrItsPixels)
{
    const struct {
        SurfaceFormat format;
        uint32_t width, height;
        bool opaque;
        int level;
    } cases[] = {
        {PF_RGBA8, 1100, 700, true, -1}, {PF_RGBA8, 1100, 700, false, -1}, {PF_BGRA8, 900, 400, true, 1},
        {PF_BGR8, 640, 480, true, -1},   {PF_LUM8, 1500, 500, true, -1},   {PF_LUM16, 800, 600, true, 9},
        {PF_RGB16, 700, 300, true, -1},  {PF_RGBA16, 600, 400, false, 0},  {PF_RGBA8, 1, 300, true, -1},
        {PF_RGB8, 300, 1, true, -1},     {PF_LUM8, 1, 1, true, -1},        {PF_RGBA8, 200, 80, false, -1},
        {PF_LUM8, 300000, 2, true, -1},
        // One band each, so that every filter's choice is compared with libpng's: grey with all
        // five filters, three-byte pixels, and opaque RGBA written as RGB.
        {PF_LUM8, 501, 300, true, -1},   {PF_RGB8, 250, 200, true, -1},    {PF_RGBA8, 201, 80, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << ", " << c.width << " x " << c.height
                                        << ", level " << c.level);
        auto surface = makeSharedSurface(Surface(SurfaceDesc(c.width, c.height, c.format), 64));
        const unsigned pixelBytes = getBytesPerPixel(c.format), channels = getChannelCount(c.format);
        const unsigned sampleBytes = pixelBytes / channels;
        uint32_t noise = 2463534242u;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                for (unsigned ch = 0; ch < channels; ++ch) {
                    noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                    const bool alpha = hasAlpha(c.format) && ch == channels - 1;
                    const unsigned band = (y / 37) % 3;
                    unsigned v = band == 0 ? noise % 4 : band == 1 ? (x * 3 + ch * 50) % 256 : 200;
                    if (alpha)
                        v = c.opaque ? 255 : 255 - noise % 2;
                    uint8_t* sample = surface->row(y) + std::size_t(x) * pixelBytes + ch * sampleBytes;
                    for (unsigned b = 0; b < sampleBytes; ++b)
                        sample[b] = uint8_t(alpha && c.opaque ? 255 : b == 0 && sampleBytes == 2 ? noise >> 24 : v);
                }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        PngSettings settings;
        settings.compressionLevel = c.level;
        QString reason;
        ASSERT_TRUE(writePng(&buffer, *surface, settings, {}, reason)) << reason.toStdString();
        const QByteArray reference = libpngRowWriterBytes(*surface, c.level);
        ASSERT_FALSE(reference.isEmpty());
        if (oneBand(*surface) && c.level >= 0) {
            EXPECT_TRUE(buffer.data() == reference) << buffer.data().size() << " bytes, libpng's " << reference.size();
        } else if (oneBand(*surface)) {
            EXPECT_FALSE(withPixels(buffer.data()).isEmpty());
            EXPECT_TRUE(withPixels(buffer.data()) == withPixels(reference));
        } else {
            const std::vector<uint8_t> pixels = decodedPixels(buffer.data());
            EXPECT_FALSE(pixels.empty());
            EXPECT_TRUE(pixels == decodedPixels(reference));
        }
    }
}

// A device that stops taking bytes, or a profile libpng refuses, fails the save: nothing
// half-written is reported as written.
TEST(PngWriterTest, SavesOnEveryThreadOfTheProgramsPoolGiveTheSameBytes)
{
    // A save deflates its bands on the program's thread pool. Here every thread of the pool
    // is saving at once, so the bands can only be deflated by the threads waiting for them;
    // the bytes are those of a save with the whole pool, and decode to libpng's pixels.
    auto surface = makeSharedSurface(Surface(SurfaceDesc(1100, 700, PF_RGBA8), 64));
    uint32_t noise = 2463534242u;
    for (uint32_t y = 0; y < 700; ++y)
        for (uint32_t x = 0; x < 4 * 1100; ++x) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            surface->row(y)[x] = uint8_t(x % 4 == 3 ? 255 : (y / 50) % 2 ? x / 7 : noise);
        }
    QBuffer alone;
    alone.open(QIODevice::WriteOnly);
    QString reason;
    ASSERT_TRUE(writePng(&alone, *surface, {}, {}, reason)) << reason.toStdString();
    const QByteArray reference = alone.data();
    EXPECT_TRUE(decodedPixels(reference) == decodedPixels(libpngRowWriterBytes(*surface, -1)));
    QThreadPool* pool = QThreadPool::globalInstance();
    const int saves = pool->maxThreadCount();
    std::vector<QByteArray> written(static_cast<std::size_t>(saves));
    std::latch allBusy(saves);
    for (int i = 0; i < saves; ++i)
        pool->start([&, i] {
            allBusy.arrive_and_wait();
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            if (QString failure; writePng(&buffer, *surface, {}, {}, failure))
                written[std::size_t(i)] = buffer.data();
        });
    pool->waitForDone();
    for (int i = 0; i < saves; ++i)
        EXPECT_TRUE(written[std::size_t(i)] == reference) << "save " << i << ": " << written[std::size_t(i)].size()
                                                          << " bytes, alone " << reference.size();
}

// The bands are cut and deflated alike whatever the pool's size: saves with 1, 2, 4 and 8
// threads, and a second save, are the same bytes, which libpng and our reader both decode to
// the pixels of libpng's own file. Each image's 21 MB of rows are two of the default
// compression's filter regions, each cut into three bands, joined into one stream: where the
// first rows are noise, and where every row is the row above shifted (as the benchmark's
// renders), whose bands start with the window of the rows before them, so that the file stays
// within a seventh of zlib's level-9 stream of the same filtered rows, as level 1 may take them
// where it costs a tenth more than level 6 (a band with an empty window would cost a row of
// noise, a quarter more).
TEST(PngWriterTest, BytesDoNotDependOnThePoolsThreadCount)
{
    constexpr uint32_t width = 3000, height = 1800;
    const auto noiseHeaded = [](uint32_t x, uint32_t y, uint32_t noise) {
        const bool alpha = x % 4 == 3;
        return uint8_t(alpha ? 255 - (noise >> 28) % 2 : (y / 40) % 2 ? (x + y) / 5 : noise);
    };
    const auto shiftedRows = [](uint32_t x, uint32_t y, uint32_t) {
        uint32_t at = (x / 4 + 7 * y) * 2654435761u + x % 4;
        at ^= at >> 15, at *= 2246822519u, at ^= at >> 13;
        return uint8_t(x % 4 == 3 ? 255 : at >> 24);
    };
    const struct {
        const char* name;
        std::function<uint8_t(uint32_t, uint32_t, uint32_t)> texel;
    } cases[] = {{"noise first", noiseHeaded}, {"rows shifted", shiftedRows}};
    QThreadPool* pool = Zelk::Core::programThreadPool(); // sized once, before the counts below
    ASSERT_TRUE(pool);
    const int threads = pool->maxThreadCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto surface = makeSharedSurface(Surface(SurfaceDesc(width, height, PF_RGBA8), 64));
        uint32_t noise = 2463534242u;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < 4 * width; ++x) {
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                surface->row(y)[x] = c.texel(x, y, noise);
            }
        std::vector<QByteArray> saves;
        for (int count : {1, 2, 4, 8, 8}) {
            pool->setMaxThreadCount(count);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QString reason;
            EXPECT_TRUE(writePng(&buffer, *surface, {}, {}, reason)) << reason.toStdString();
            saves.push_back(buffer.data());
        }
        pool->setMaxThreadCount(threads);
        for (std::size_t i = 1; i < saves.size(); ++i)
            EXPECT_TRUE(saves[i] == saves[0]) << "save " << i << ": " << saves[i].size() << " bytes, first "
                                              << saves[0].size();
        const QByteArray inflated = withRowsInflated(saves[0]);
        const qsizetype rowsAt = inflated.indexOf("rows:") + 5;
        ASSERT_GT(rowsAt, 5);
        uLongf oneStream = compressBound(uLong(inflated.size() - rowsAt));
        std::vector<Bytef> packed(oneStream);
        ASSERT_EQ(compress2(packed.data(), &oneStream, reinterpret_cast<const Bytef*>(inflated.constData() + rowsAt),
                            uLong(inflated.size() - rowsAt), 9),
                  Z_OK);
        EXPECT_LT(double(saves[0].size()), 1.15 * double(rowsAt + qsizetype(oneStream)));
        const QByteArray reference = libpngRowWriterBytes(*surface, -1);
        const std::vector<uint8_t> pixels = decodedPixels(saves[0]);
        EXPECT_FALSE(pixels.empty());
        EXPECT_TRUE(pixels == decodedPixels(reference));
        const auto ourReading = [](QByteArray file) {
            QBuffer buffer(&file);
            buffer.open(QIODevice::ReadOnly);
            SurfaceCodecOptions options;
            const std::shared_ptr<Surface> read = ImageTest::codecManager()->load(&buffer, QByteArray("png"), &options);
            return read ? QByteArray(reinterpret_cast<const char*>(read->row(0)),
                                     qsizetype(read->desc.height) * qsizetype(read->desc.stride))
                        : QByteArray();
        };
        EXPECT_FALSE(ourReading(saves[0]).isEmpty());
        EXPECT_TRUE(ourReading(saves[0]) == ourReading(reference));
    }
}

// Rows that every filter makes alike (noise) stay unfiltered in both of the image's regions: a
// filter that wins a region's trial runs by a few bytes would leave the next region's first band
// a window of rows filtered otherwise, of no use to it.
TEST(PngWriterTest, RowsTheFiltersMakeAlikeStayUnfilteredInEveryRegion)
{
    constexpr uint32_t width = 1500, height = 1500; // 9 MB of RGBA rows: two regions
    auto surface = makeSharedSurface(Surface(SurfaceDesc(width, height, PF_RGBA8), 64));
    uint32_t noise = 2463534242u;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < 4 * width; ++x) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            surface->row(y)[x] = uint8_t(noise >> 24);
        }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    ASSERT_TRUE(writePng(&buffer, *surface, {}, {}, reason)) << reason.toStdString();
    const QByteArray inflated = withRowsInflated(buffer.data());
    const qsizetype rowsAt = inflated.indexOf("rows:") + 5;
    ASSERT_EQ(inflated.size() - rowsAt, qsizetype(height) * (4 * width + 1));
    std::vector<uint32_t> filtered;
    for (uint32_t y = 0; y < height; ++y)
        if (inflated[rowsAt + qsizetype(y) * (4 * width + 1)] != 0)
            filtered.push_back(y);
    EXPECT_TRUE(filtered.empty()) << filtered.size() << " rows filtered, the first " << filtered.front();
}

// A save the codec cannot make whole is false, with why: a device that does not write, a file on
// a full device (/dev/full) through our rows and through libpng's interlaced ones, a device
// that fills up within the image data, and a profile libpng refuses.
TEST(PngWriterTest, FailuresAreReportedWithTheirReason)
{
    const auto surface = filterMixSurface(PF_RGBA8, false);
    SurfaceCodecOptions interlaced;
    interlaced.setValue("png_interlaced", true);
    SurfaceCodecOptions badProfile;
    badProfile.setValue("ICCProfile", QByteArray(300, 'p')); // its length field says otherwise
    const auto readOnly = [] {
        auto buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::ReadOnly);
        return std::unique_ptr<QIODevice>(std::move(buffer));
    };
    const auto fullFile = [] {
        auto file = std::make_unique<QFile>(QStringLiteral("/dev/full"));
        file->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return std::unique_ptr<QIODevice>(std::move(file));
    };
    const auto fillsAt = [](qint64 room) {
        return [room] { return std::unique_ptr<QIODevice>(std::make_unique<ImageTest::FullBuffer>(room)); };
    };
    const auto roomEnough = fillsAt(1 << 30);
    const struct {
        const char* name;
        std::function<std::unique_ptr<QIODevice>()> device;
        const SurfaceCodecOptions* options;
        const char* reason;
    } cases[] = {
        {"a read-only device", readOnly, nullptr, "PNG writer failed: the device refused the bytes"},
        {"/dev/full", fullFile, nullptr, "No space left on device"},
        {"/dev/full, interlaced", fullFile, &interlaced, "No space left on device"},
        {"full within the image data", fillsAt(200), nullptr, "device refused the bytes: No space left on device"},
        {"a profile libpng refuses", roomEnough, &badProfile, "PNG writer refused the image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QIODevice> device = c.device();
        ASSERT_TRUE(device->isOpen());
        auto writer = ImageTest::codecManager()->createWriter(device.get(), "png");
        ASSERT_TRUE(writer);
        EXPECT_FALSE(writer->write(surface, c.options));
        EXPECT_TRUE(writer->failure().contains(QLatin1String(c.reason))) << writer->failure().toStdString();
    }
    EXPECT_FALSE(encodePng(surface, nullptr).isEmpty());
}

TEST(PngWriterTest, SettingsComeFromTheWriteOptions)
{
    struct Case
    {
        const char* name;
        QVariant value;
        int level;
    };
    const Case cases[] = {
        {"png_compression", "default", 6},
        {"png_compression", "best_speed", 1},
        {"png_compression", "best_compression", 9},
        {"png_compression", "none", 0},
        {"png_compression", "fastest", -1},
        {"CompressionRatio", 0, 0},
        {"CompressionRatio", 1, 1},
        {"CompressionRatio", 2, 6},
        {"CompressionRatio", 3, 9},
        {"CompressionRatio", "much", -1},
    };
    for (const Case& c : cases) {
        SurfaceCodecOptions options;
        options.setValue(c.name, c.value);
        EXPECT_EQ(pngSettingsFor(&options).compressionLevel, c.level)
            << c.name << " " << c.value.toString().toStdString();
        EXPECT_FALSE(pngSettingsFor(&options).interlaced);
    }
    SurfaceCodecOptions both;
    both.setValue("CompressionRatio", 0);
    both.setValue("png_compression", "best_speed"); // the newer name wins
    both.setValue("png_interlaced", true);
    EXPECT_EQ(pngSettingsFor(&both).compressionLevel, 1);
    EXPECT_TRUE(pngSettingsFor(&both).interlaced);
    EXPECT_EQ(pngSettingsFor(nullptr).compressionLevel, -1);
    EXPECT_FALSE(pngSettingsFor(nullptr).interlaced);
}

} // namespace
