#include "tests/image/CodecTestSupport.h"

#include "core/threads/PoolTasks.h"
#include "image/png/PngRowWriter.h"
#include "image/png/PngWriter.h"

#include <QBuffer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;

namespace {

// Bands of noise between smooth ramps, so that the filter trial, the level and the cuts of
// each region all have something to choose; the alpha opaque or not.
std::shared_ptr<Surface> bandedSurface(SurfaceFormat format, uint32_t width, uint32_t height, bool opaque)
{
    auto surface = makeSharedSurface(Surface(SurfaceDesc(width, height, format), 64));
    const unsigned sampleBytes = getBytesPerPixel(format) / getChannelCount(format);
    const unsigned channels = getChannelCount(format);
    const std::size_t rowBytes = std::size_t(width) * getBytesPerPixel(format);
    uint32_t noise = 2463534242u;
    for (uint32_t y = 0; y < height; ++y)
        for (std::size_t at = 0; at < rowBytes; ++at) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const std::size_t sample = at / sampleBytes;
            const bool alpha = hasAlpha(format) && sample % channels == channels - 1;
            surface->row(y)[at] = uint8_t(alpha ? (opaque ? 255 : 255 - noise % 3)
                                          : (y / 37) % 3 == 0 ? noise >> 24 : (sample / channels + 3 * y) / 5);
        }
    return surface;
}

// What writePng makes of the whole surface; nothing where it fails.
QByteArray wholeSave(const Surface& surface, const PngSettings& settings)
{
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    QString reason;
    return writePng(&whole, surface, settings, {}, reason) ? whole.data() : QByteArray();
}

QByteArray fedInChunks(const Surface& surface, bool keepsAlpha, const PngSettings& settings, uint32_t chunkRows)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PngRowWriter writer(&buffer, surface.desc.width, surface.desc.height, surface.desc.pixelFormat, keepsAlpha,
                        settings, {});
    for (uint32_t y = 0; y < surface.desc.height; y += chunkRows)
        if (!writer.addRows(surface.row(y), surface.desc.stride, std::min(chunkRows, surface.desc.height - y)))
            return {};
    return writer.finish() ? buffer.data() : QByteArray();
}

// Rows fed one at a time, a few at a time, in chunks that cross a region's end, and all at
// once make the bytes writePng makes of the whole surface, on any number of threads: a small
// image tried whole, images of two default-compression regions cut into bands whose rows are
// made lines where they lie (the file's rows the given ones, or the given ones with their alpha
// left out; grey whose lines reach almost a row past their rows), other layouts, zlib's bands
// held in two regions at a level the caller chose, and regions of one band each, whose rows are
// filtered over themselves (three held on several threads, one on one).
TEST(PngRowWriterTest, RowsInAnyChunksMakeTheBytesOfTheWholeSurface)
{
    const struct {
        const char* name;
        SurfaceFormat format;
        uint32_t width, height;
        bool opaque;
        int level;
    } cases[] = {
        {"small BGR8", PF_BGR8, 41, 29, true, -1},
        {"RGBA8 in two regions", PF_RGBA8, 1500, 1500, false, -1},
        {"opaque RGBA8 as RGB in two regions", PF_RGBA8, 1800, 1600, true, -1},
        {"RGBA16", PF_RGBA16, 300, 200, false, -1},
        {"grey 16-bit", PF_LUM16, 700, 300, true, -1},
        {"RGB8 at zlib's level 1 in two regions", PF_RGB8, 2400, 2400, true, 1},
        {"RGB8 in six regions of a band each, filtered over the given rows", PF_RGB8, 2048, 15500, true, -1},
        {"grey in two regions whose last lines lie nearly a row past their rows", PF_LUM8, 2060, 4082, true, -1},
    };
    QThreadPool* pool = Zelk::Core::programThreadPool();
    ASSERT_TRUE(pool);
    const int threads = pool->maxThreadCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto surface = bandedSurface(c.format, c.width, c.height, c.opaque);
        PngSettings settings;
        settings.compressionLevel = c.level;
        const QByteArray whole = wholeSave(*surface, settings);
        ASSERT_FALSE(whole.isEmpty());
        const bool keepsAlpha = !c.opaque || c.format == PF_RGBA16;
        const uint32_t crossing = c.height / 2 + 5; // the two regions' boundary lies inside the first chunk
        const struct {
            uint32_t rows;
            int threads;
        } feeds[] = {{1, 1}, {7, 8}, {crossing, 3}, {64, 2}, {c.height, 4}, {c.height, 8}};
        for (const auto& feed : feeds) {
            pool->setMaxThreadCount(feed.threads);
            const QByteArray fed = fedInChunks(*surface, keepsAlpha, settings, feed.rows);
            EXPECT_TRUE(fed == whole) << feed.rows << " rows a call on " << feed.threads << " threads: " << fed.size()
                                      << " bytes, writePng " << whole.size();
        }
        pool->setMaxThreadCount(threads);
    }
}

// Rows written where the writer lends them, asked for a band ahead as the engine reads ahead,
// make the bytes of the whole surface's save on any number of threads: rows of the file kept
// packed in two regions cut into bands (RGBA8 with its alpha, RGB8 and grey of odd widths,
// rows whose offsets do not lie on 64 bytes, bands crossing a region's end that are copied,
// a last band shorter than the others), zlib's bands. Rows that are not the file's (alpha left
// out, 16-bit) and rows filtered over themselves (a small image's one band) are never lent.
TEST(PngRowWriterTest, RowsWrittenWhereTheWriterLendsThemMakeTheBytesOfTheWholeSurface)
{
    const struct
    {
        const char* name;
        SurfaceFormat format;
        uint32_t width, height;
        bool opaque;
        int level;
        uint32_t bandRows;
        bool lends;
    } cases[] = {
        {"RGBA8 in two regions, bands of 64 rows", PF_RGBA8, 1500, 1500, false, -1, 64, true},
        {"RGB8 of an odd width, bands crossing the regions' end", PF_RGB8, 1001, 3001, true, -1, 100, true},
        {"grey of an odd width, a short last band", PF_LUM8, 2731, 3100, true, -1, 512, true},
        {"RGB8 at zlib's level 1", PF_RGB8, 2400, 2400, true, 1, 64, true},
        {"opaque RGBA8 as RGB", PF_RGBA8, 1800, 1600, true, -1, 64, false},
        {"RGBA16", PF_RGBA16, 300, 200, false, -1, 64, false},
        {"a small image, one band filtered over its rows", PF_RGBA8, 200, 150, false, -1, 64, false},
        {"one row", PF_RGB8, 5000, 1, true, -1, 64, false},
    };
    QThreadPool* pool = Zelk::Core::programThreadPool();
    ASSERT_TRUE(pool);
    const int threads = pool->maxThreadCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto surface = bandedSurface(c.format, c.width, c.height, c.opaque);
        PngSettings settings;
        settings.compressionLevel = c.level;
        const QByteArray whole = wholeSave(*surface, settings);
        ASSERT_FALSE(whole.isEmpty());
        const bool keepsAlpha = !c.opaque || c.format == PF_RGBA16;
        const std::size_t rowBytes = std::size_t(c.width) * getBytesPerPixel(c.format);
        for (const int feedThreads : {1, 3, 8}) {
            pool->setMaxThreadCount(feedThreads);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            PngRowWriter writer(&buffer, c.width, c.height, c.format, keepsAlpha, settings, {});
            std::vector<uint8_t*> places;
            unsigned lent = 0;
            // The band's rows written where they are lent, as a render writes them there; every
            // third band lent is scribbled over instead and its rows given from the surface, as
            // a render that kept the band in its own memory gives them.
            const auto fromSurface = [&](std::size_t band) { return band % 3 == 2; };
            const auto lend = [&](uint32_t first) {
                const uint32_t count = std::min(c.bandRows, c.height - first);
                uint8_t* place = writer.rowsPlace(first, count);
                places.push_back(place);
                if (!place)
                    return;
                ++lent;
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(place) % 64, first * rowBytes % 64);
                for (uint32_t y = 0; y < count; ++y)
                    if (fromSurface(places.size() - 1))
                        std::memset(place + y * rowBytes, 0xa5, rowBytes);
                    else
                        std::memcpy(place + y * rowBytes, surface->row(first + y), rowBytes);
            };
            lend(0);
            for (uint32_t first = 0, band = 0; first < c.height; first += c.bandRows, ++band) {
                if (first + c.bandRows < c.height)
                    lend(first + c.bandRows);
                const uint32_t count = std::min(c.bandRows, c.height - first);
                ASSERT_TRUE(places[band] && !fromSurface(band)
                                ? writer.addRows(places[band], rowBytes, count)
                                : writer.addRows(surface->row(first), surface->desc.stride, count))
                    << writer.failure().toStdString();
            }
            ASSERT_TRUE(writer.finish()) << writer.failure().toStdString();
            EXPECT_EQ(lent > 0, c.lends) << lent << " of " << places.size() << " bands lent";
            EXPECT_TRUE(buffer.data() == whole)
                << "on " << feedThreads << " threads: " << buffer.data().size() << " bytes, writePng " << whole.size();
        }
        pool->setMaxThreadCount(threads);
    }
}

// A save that cannot be whole says so once and is never reported written: a device full before
// the header's end or within the image data (in the device's words), a profile libpng refuses,
// rows past the image's height, a whole image after rows, and a finish before the last row. The
// first reason stays.
TEST(PngRowWriterTest, FailuresAreReportedOnceAndNeverAsWritten)
{
    const auto surface = bandedSurface(PF_RGBA8, 600, 500, false);
    const uint32_t height = surface->desc.height;
    SaveMetadata badProfile;
    badProfile.iccProfile = QByteArray(300, 'p'); // its length field says otherwise
    const struct {
        const char* name;
        qint64 deviceRoom;
        SaveMetadata metadata;
        uint32_t rowsGiven;
        const char* reason;
        bool thenWhole = false;
    } cases[] = {
        {"device full in the header", 20, {}, height, "device refused the bytes: No space left on device"},
        {"device full in the image data", 60000, {}, height, "device refused the bytes: No space left on device"},
        {"profile refused", 1 << 30, badProfile, height, "refused the image"},
        {"rows past the height", 1 << 30, {}, height + 1, "more rows"},
        {"rows missing", 1 << 30, {}, height - 1, "of the image's"},
        {"whole image after rows", 1 << 30, {}, 100, "after rows", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageTest::FullBuffer device(c.deviceRoom);
        PngRowWriter writer(&device, surface->desc.width, height, PF_RGBA8, true, {}, c.metadata);
        bool written = true;
        for (uint32_t y = 0; y < c.rowsGiven; y += 100)
            written = writer.addRows(surface->row(std::min(y, height - 1)), surface->desc.stride,
                                     std::min<uint32_t>(100, c.rowsGiven - y)) && written;
        if (c.thenWhole)
            written = writer.addImage(surface->row(0), surface->desc.stride) && written;
        written = writer.finish() && written;
        EXPECT_FALSE(written);
        const QString reason = writer.failure();
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        EXPECT_FALSE(writer.addRows(surface->row(0), surface->desc.stride, 1));
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(writer.failure(), reason);
    }
}

// A save let go before its finish (a render given up) ends its bands' tasks before their rows
// go, and writes no end chunk: rows given past the first region, or a whole image.
TEST(PngRowWriterTest, ASaveLetGoUnfinishedLeavesNoEnd)
{
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole image" : "rows");
        auto surface = bandedSurface(PF_RGBA8, 1500, 1500, false);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            PngRowWriter writer(&buffer, 1500, 1500, PF_RGBA8, true, {}, {});
            ASSERT_TRUE(whole ? writer.addImage(surface->row(0), surface->desc.stride)
                              : writer.addRows(surface->row(0), surface->desc.stride, 1100));
        }
        surface.reset(); // the rows go once the writer has
        EXPECT_FALSE(buffer.data().isEmpty());
        EXPECT_FALSE(buffer.data().contains("IEND"));
    }
}

} // namespace
