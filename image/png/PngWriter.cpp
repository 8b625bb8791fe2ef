#include "image/png/PngWriter.h"

#include "image/png/Adler32.h"
#include "image/png/DeflateJoin.h"
#include "image/png/LibdeflateLibrary.h"
#include "image/png/PngBands.h"
#include "image/png/PngLibrary.h"
#include "image/png/PngRowFilter.h"
#include "image/ProcessorFeatures.h"
#include "image/png/RgbOfRgbaAvx2.h"
#include "core/memory/HugePages.h"
#include "core/threads/PoolTasks.h"

#include <QDebug>
#include <QIODevice>

#include "image/png/ZlibLibrary.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace Zelk::Image::Codec {

using namespace Surfaces;

namespace {

struct PngWriteState
{
    QIODevice* device = nullptr;
    bool deviceFailed = false;
    char message[256] = {};
};

void pngWriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<PngWriteState*>(libpng().get_io_ptr(png));
    if (state->device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
        state->deviceFailed = true;
        libpng().error(png, "the device refused the bytes");
    }
}

void pngFlush(png_structp) {}

void pngFail(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngWriteState*>(libpng().get_error_ptr(png));
    qstrncpy(state->message, message ? message : "", sizeof state->message);
    libpng().longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

struct PngWriteLayout
{
    int colourType = 0;
    int bitDepth = 8;
    bool stripAlpha = false; // four channels in the surface, three in the file
    bool blueFirst = false;

    unsigned fileChannels() const
    {
        switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_RGB: return 3;
        default: return 4;
        }
    }
    unsigned filePixelBytes() const { return fileChannels() * unsigned(bitDepth / 8); }
};

PngWriteLayout pngLayoutOf(const Surface& surface)
{
    const SurfaceFormat format = surface.desc.pixelFormat;
    PngWriteLayout layout;
    layout.blueFirst = isBGR(format);
    switch (format) {
    case PF_LUM8: layout.colourType = PNG_COLOR_TYPE_GRAY; break;
    case PF_LUM16: layout.colourType = PNG_COLOR_TYPE_GRAY, layout.bitDepth = 16; break;
    case PF_RGB8:
    case PF_BGR8: layout.colourType = PNG_COLOR_TYPE_RGB; break;
    case PF_RGB16: layout.colourType = PNG_COLOR_TYPE_RGB, layout.bitDepth = 16; break;
    case PF_RGBA16: layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA, layout.bitDepth = 16; break;
    default: // 8-bit four channels: an alpha that says nothing is left out
        layout.stripAlpha = !surface.hasNonOpaqueAlpha();
        layout.colourType = layout.stripAlpha ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    }
    return layout;
}

// The file's bytes of one surface row, as libpng's write transforms make them: alpha left
// out, blue and red swapped back, 16-bit samples big-endian.
void fileRow(const Surface& surface, uint32_t y, const PngWriteLayout& layout, uint8_t* out)
{
    const uint32_t width = surface.desc.width;
    const unsigned sampleBytes = unsigned(layout.bitDepth / 8);
    const unsigned channels = layout.fileChannels();
    const unsigned pixelBytes = getBytesPerPixel(surface.desc.pixelFormat);
    const uint8_t* in = surface.row(y);
    if (sampleBytes == 1 && !layout.stripAlpha && !layout.blueFirst) {
        std::memcpy(out, in, std::size_t(width) * channels);
    } else if (sampleBytes == 1 && channels == 3 && pixelBytes == 4 && !layout.blueFirst && processorHasAvx2()) {
        rgbOfRgbaAvx2(in, out, width);
    } else if (sampleBytes == 1 && channels == 3 && pixelBytes == 4 && !layout.blueFirst && width > 0) {
        // Four bytes copied for each three kept, the next pixel writing over the filler; the
        // last pixel's three alone, so that nothing lands past the row.
        for (uint32_t x = 0; x + 1 < width; ++x, in += 4, out += 3)
            std::memcpy(out, in, 4);
        std::memcpy(out, in, 3);
    } else if (sampleBytes == 1 && channels == 3) {
        const unsigned red = layout.blueFirst ? 2 : 0;
        for (uint32_t x = 0; x < width; ++x, in += pixelBytes, out += 3) {
            out[0] = in[red];
            out[1] = in[1];
            out[2] = in[2 - red];
        }
    } else {
        for (uint32_t x = 0; x < width; ++x, in += pixelBytes)
            for (unsigned c = 0; c < channels; ++c) {
                const uint8_t* sample = in + (layout.blueFirst && c < 3 ? 2 - c : c) * sampleBytes;
                if (sampleBytes == 2)
                    *out++ = sample[1];
                *out++ = sample[0];
            }
    }
}

// The image data of a non-interlaced file: its rows filtered as libpng's row writer filters
// them, deflated in bands, by libdeflate at the default compression, by zlib at a level the
// caller chose.
struct ImageData
{
    const Surface* surface = nullptr;
    PngWriteLayout layout;
    unsigned filters = 0;
    std::size_t rowBytes = 0;
    std::size_t dataSize = 0; // filtered rows with their type bytes
    PngBandLayout bands; // zlib's: a region is a band
    std::size_t chunkBytes = 0; // libpng's compression buffer: one IDAT chunk each
    int level = PNG_Z_DEFAULT_COMPRESSION;
    int windowBits = 15;
    int strategy = PNG_Z_DEFAULT_STRATEGY;
    bool libdeflateBands = false; // the default compression
};

// Whether the surface's rows are the file's rows, byte for byte.
bool rowsAreFileRows(const Surface& surface, const PngWriteLayout& layout)
{
    return layout.bitDepth == 8 && !layout.stripAlpha && !layout.blueFirst &&
           getBytesPerPixel(surface.desc.pixelFormat) == layout.fileChannels();
}

// Room that grows, keeping only the bytes asked for, and is never given back nor cleared: each
// band of a save filters and deflates into the same memory on its thread, where fresh blocks for
// every band were zeroed by the system page by page on first touch. Nor does it clear or copy
// what it need not: a room of a deflate bound is mostly never written, and its pages never
// touched (a copy of the whole room when a band a few rows longer came was most of a one-CPU
// save's page faults). Rooms of
// megabytes (a band's rows) sit on huge pages, one fault for 2 MiB instead of 512, but for
// sparse ones (a deflate bound), whose first write would make 2 MiB resident for the few
// kilobytes a band of well-compressed rows deflates to.
struct Room
{
    struct Free
    {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    Room() = default;
    explicit Room(bool sparseRoom) : sparse(sparseRoom) {}

    std::unique_ptr<uint8_t, Free> bytes;
    std::size_t size = 0;
    bool sparse = false;
};

uint8_t* threadRoom(Room& room, std::size_t bytes, std::size_t kept = 0)
{
    if (room.size < bytes) {
        if (kept == 0)
            room = Room(room.sparse);
        const bool huge = !room.sparse && bytes >= Core::hugePageBytes;
        const std::size_t alignment = huge ? Core::hugePageBytes : 64;
        const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
        std::unique_ptr<uint8_t, Room::Free> larger(static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded)));
        if (!larger)
            throw std::bad_alloc();
        if (huge) // the whole huge pages the bytes fill; the rest, touched or not, on small ones
            Core::adviseHugePages(larger.get(), bytes / Core::hugePageBytes * Core::hugePageBytes);
        if (kept > 0)
            std::memcpy(larger.get(), room.bytes.get(), std::min(kept, room.size));
        room.bytes = std::move(larger);
        room.size = rounded;
    }
    return room.bytes.get();
}

// Filters rows [first, last) into out (each row with its type byte), with the filter of the
// mask or libpng's choice among its filters: a row depends only on itself and the row above.
// Surface rows laid out as the file's are filtered where they lie. With `adler`, the filtered
// rows are summed into it each while it is in the cache, not in a pass of their own.
void filterRows(const ImageData& data, uint32_t first, uint32_t last, unsigned filters, uint8_t* out,
                uint32_t* adler = nullptr)
{
    const auto summed = [&](const uint8_t* row) {
        if (adler)
            *adler = adler32Update(*adler, row, data.rowBytes + 1);
    };
    const Surface& surface = *data.surface;
    const unsigned pixelBytes = data.layout.filePixelBytes();
    if (rowsAreFileRows(surface, data.layout)) {
        for (uint32_t y = first; y < last; ++y, out += data.rowBytes + 1) {
            filterPngRow(surface.row(y), y > 0 ? surface.row(y - 1) : nullptr, data.rowBytes, pixelBytes,
                         filters, out);
            summed(out);
        }
        return;
    }
    thread_local Room pair;
    uint8_t* above = threadRoom(pair, 2 * data.rowBytes);
    uint8_t* row = above + data.rowBytes;
    if (first > 0)
        fileRow(surface, first - 1, data.layout, above);
    for (uint32_t y = first; y < last; ++y, out += data.rowBytes + 1) {
        fileRow(surface, y, data.layout, row);
        filterPngRow(row, y > 0 ? above : nullptr, data.rowBytes, pixelBytes, filters, out);
        summed(out);
        std::swap(above, row);
    }
}

// One band of rows, deflated on its own so that bands compress in parallel. The bands do not
// depend on how many threads there are, nor do the file's bytes.
struct DeflatedBand
{
    std::vector<uint8_t> bytes;
    uLong adler = 1; // of the band's filtered rows
    std::size_t size = 0; // filtered bytes in the band
    QString failure;
};

constexpr std::size_t deflateWindowBytes = 32768;

// At a zlib level the caller chose: a raw deflate stream primed with the 32 KiB of filtered
// rows before the band (what one stream would still see), ended by a sync flush that closes
// its last block on a byte boundary; the first band carries the zlib header, the last ends the
// stream and the Adler-32 of all the data follows it. An image of one band is the stream
// libpng's row writer makes.
void zlibBand(const ImageData& data, const PngBand& band, DeflatedBand& result)
{
    const uint32_t height = data.surface->desc.height, lineBytes = uint32_t(data.rowBytes + 1);
    const uint32_t first = band.first, last = band.last;
    const uint32_t primingRows = std::min<uint32_t>(first, uint32_t((deflateWindowBytes + lineBytes - 1) / lineBytes));
    thread_local Room filtered, deflated(true);
    const std::size_t primingBytes = std::size_t(primingRows) * lineBytes;
    uint8_t* rows = threadRoom(filtered, std::size_t(last - first + primingRows) * lineBytes);
    filterRows(data, first - primingRows, last, data.filters, rows);
    const std::size_t dictionaryBytes = std::min(primingBytes, deflateWindowBytes);
    const uint8_t* input = rows + primingBytes;
    result.size = std::size_t(last - first) * lineBytes;
    result.adler = adler32Update(1, input, result.size);

    z_stream stream{};
    if (zlib().deflateInit2_(&stream, data.level, Z_DEFLATED, first == 0 ? data.windowBits : -data.windowBits, 8,
                             data.strategy, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK) {
        result.failure = QStringLiteral("zlib refused its settings");
        return;
    }
    const struct StreamEnd
    {
        z_stream* stream;
        ~StreamEnd() { zlib().deflateEnd(stream); }
    } streamEnd{&stream};
    if (dictionaryBytes > 0 &&
        zlib().deflateSetDictionary(&stream, input - dictionaryBytes, uInt(dictionaryBytes)) != Z_OK) {
        result.failure = QStringLiteral("zlib refused the preceding rows as dictionary");
        return;
    }
    const bool lastBand = last == height;
    const int flush = lastBand ? Z_FINISH : Z_SYNC_FLUSH;
    // Room for the band, its flush and the trailer: one call normally does it all. The band
    // keeps a copy of its own size: bands may all be deflated before the first is written
    // (the waiting thread takes the ones nobody started), and a room of the bound for each
    // was most of a save's fresh memory.
    std::size_t room = zlib().deflateBound(&stream, uLong(result.size)) + 16;
    threadRoom(deflated, room);
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = uInt(result.size);
    for (;;) {
        stream.next_out = deflated.bytes.get() + stream.total_out;
        stream.avail_out = uInt(room - stream.total_out);
        const int status = zlib().deflate(&stream, flush);
        // A flush that filled the room exactly is asked again: nothing left gives Z_BUF_ERROR.
        const bool done = lastBand ? status == Z_STREAM_END
                                   : (status == Z_OK || status == Z_BUF_ERROR) && stream.avail_in == 0 &&
                                         stream.avail_out > 0;
        if (done)
            break;
        if (status != Z_OK && status != Z_BUF_ERROR) {
            result.failure = QString::fromUtf8(stream.msg ? stream.msg : "zlib failed on the image data");
            return;
        }
        room *= 2;
        threadRoom(deflated, room, stream.total_out);
    }
    result.bytes.assign(deflated.bytes.get(), deflated.bytes.get() + stream.total_out);
}

// A compressor of a level for each thread, kept for its life: its tables are large, and fresh
// ones for every band were pages touched anew.
libdeflate_compressor* threadCompressor(int level)
{
    struct Compressor
    {
        libdeflate_compressor* compressor = nullptr;
        ~Compressor()
        {
            if (compressor)
                libdeflate().free_compressor(compressor);
        }
    };
    thread_local std::array<Compressor, 13> kept; // libdeflate's levels 0-12
    Compressor& compressor = kept[std::size_t(level)];
    if (!compressor.compressor)
        compressor.compressor = libdeflate().alloc_compressor(level);
    return compressor.compressor;
}

// The filters a region's rows are filtered with at the default compression, chosen by what
// deflate makes of them: libpng's choice among the layout's filters and each of the five
// filters alone are tried, the least bytes winning and ties going to the earlier in that
// order. A large region is tried on the trial runs of rows spread over it (pngTrialRun),
// deflated at libdeflate's fastest level, then given its level and cut into bands as
// pngRegionDeflate finds on the same runs; a small image is tried whole at the level it is
// deflated with (the fastest level misjudged small text and normal maps). libpng's sum of
// absolute values picks Paeth for the smooth rows of blurs, which deflate makes twice as large
// as the same rows unfiltered.
struct RegionChoice
{
    unsigned filters = 0;
    PngRegionDeflate deflate;
};

RegionChoice regionChoice(const ImageData& data, const PngBand& region)
{
    constexpr int filterTrialLevel = 1;
    const std::size_t lineBytes = data.rowBytes + 1;
    const bool whole = data.bands.small;
    const unsigned runs = whole ? 1 : pngTrialRuns;
    const PngBand firstRun = pngTrialRun(data.bands, region, lineBytes, 0);
    const std::size_t runBytes = std::size_t(firstRun.last - firstRun.first) * lineBytes;
    libdeflate_compressor* compressor = threadCompressor(whole ? data.bands.level : filterTrialLevel);
    if (!compressor)
        return {data.filters, {data.bands.level, 1}};
    thread_local Room filtered, deflated;
    uint8_t* trial = threadRoom(filtered, runBytes);
    const std::size_t room = libdeflate().deflate_compress_bound(compressor, runBytes);
    uint8_t* out = threadRoom(deflated, room);
    const unsigned candidates[] = {data.filters, PngFilterNone, PngFilterSub, PngFilterUp, PngFilterAvg, PngFilterPaeth};
    const unsigned possible = pngFiltersFor(PngFilterAll, data.surface->desc.width, data.surface->desc.height);
    unsigned best = data.filters;
    std::size_t bestBytes = SIZE_MAX;
    for (std::size_t k = 0; k < std::size(candidates); ++k) {
        const unsigned filters = candidates[k];
        if ((filters & possible) != filters || (k > 0 && filters == data.filters))
            continue;
        std::size_t bytes = 0;
        for (unsigned run = 0; run < runs; ++run) {
            const PngBand rows = pngTrialRun(data.bands, region, lineBytes, run);
            filterRows(data, rows.first, rows.last, filters, trial);
            bytes += libdeflate().deflate_compress(compressor, trial, runBytes, out, room);
        }
        if (bytes < bestBytes)
            best = filters, bestBytes = bytes;
    }
    const auto bestRows = [&](const PngBand& rows) {
        filterRows(data, rows.first, rows.last, best, trial);
        return trial;
    };
    thread_local Room dropped(true);
    const auto deflatedSize = [&](int level, const uint8_t* bytes, std::size_t seen, std::size_t size) {
        libdeflate_compressor* at = threadCompressor(level);
        if (!at)
            throw std::bad_alloc();
        const std::size_t whole = libdeflate().deflate_compress(at, bytes, size, out, room);
        if (seen == 0)
            return whole;
        const std::size_t droppedRoom = whole + deflateDropBytes;
        return dropInflatedPrefix(out, whole, bytes, seen, threadRoom(dropped, droppedRoom), droppedRoom);
    };
    return {best, pngRegionDeflate(data.bands, region, lineBytes, bestRows, deflatedSize)};
}

// The choice of one region, made once by the first of its bands to start while the others
// wait.
struct RegionOnce
{
    std::once_flag made;
    RegionChoice choice;
};

// At the default compression: band `slot` of a region, deflated with the rows before it in
// front (libdeflate has no dictionary) and those dropped from its stream (dropInflatedPrefix),
// so that it starts with their window as one stream would; a whole raw deflate stream that, but
// for the last band's, is made the start of a longer one (continueDeflateStream), so the bands
// joined behind one zlib header are one stream. The rows before a region's first band are the
// region before's, filtered as that region's choice has them. A slot past the region's cuts is
// no band and leaves the result empty.
void libdeflateBand(const ImageData& data, uint32_t region, uint32_t slot, std::vector<RegionOnce>& regions,
                    DeflatedBand& result)
{
    const uint32_t height = data.surface->desc.height, lineBytes = uint32_t(data.rowBytes + 1);
    const auto choiceOf = [&](uint32_t at) -> const RegionChoice& {
        RegionOnce& once = regions[at];
        std::call_once(once.made, [&] { once.choice = regionChoice(data, data.bands.regions[at]); });
        return once.choice;
    };
    const RegionChoice& choice = choiceOf(region);
    const PngBand band = pngBandOf(data.bands.regions[region], choice.deflate.cuts, slot);
    if (band.empty())
        return;
    const uint32_t first = band.first, last = band.last;
    const uint32_t primingRows = pngPrimingRows(band, lineBytes);
    const std::size_t primingBytes = pngPrimingBytes(band, lineBytes);
    result.size = std::size_t(last - first) * lineBytes;
    thread_local Room filtered, deflated(true), dropped(true);
    uint8_t* rows = threadRoom(filtered, result.size + std::size_t(primingRows) * lineBytes);
    uint32_t at = region;
    while (data.bands.regions[at].first > first - primingRows)
        --at;
    for (uint32_t y = first - primingRows; y < first; ++at) {
        const uint32_t end = std::min(first, data.bands.regions[at].last);
        filterRows(data, y, end, choiceOf(at).filters, rows + std::size_t(y - (first - primingRows)) * lineBytes);
        y = end;
    }
    uint8_t* bandRows = rows + std::size_t(primingRows) * lineBytes;
    uint32_t adler = 1;
    filterRows(data, first, last, choice.filters, bandRows, &adler);
    result.adler = adler;
    libdeflate_compressor* compressor = threadCompressor(choice.deflate.level);
    if (!compressor) {
        result.failure = QStringLiteral("no memory for libdeflate's compressor");
        return;
    }
    const uint8_t* input = bandRows - primingBytes;
    const std::size_t inputSize = primingBytes + result.size;
    const std::size_t room = libdeflate().deflate_compress_bound(compressor, inputSize) + deflateDropBytes +
                             deflateContinuationBytes;
    uint8_t* out = threadRoom(deflated, room);
    std::size_t size = libdeflate().deflate_compress(compressor, input, inputSize, out,
                                                     room - deflateDropBytes - deflateContinuationBytes);
    if (size > 0 && primingBytes > 0) {
        uint8_t* primed = threadRoom(dropped, room);
        size = dropInflatedPrefix(out, size, input, primingBytes, primed, room - deflateContinuationBytes);
        out = primed;
    }
    if (size > 0 && last < height)
        size = continueDeflateStream(out, size);
    if (size == 0) {
        result.failure = QStringLiteral("libdeflate's stream of a band could not be continued");
        return;
    }
    result.bytes.assign(out, out + size);
}

// The zlib header with the window size libpng writes for small images (RFC 1950's CINFO
// lowered to the smallest window holding the data, FCHECK recomputed).
void lowerWindowInHeader(uint8_t* header, std::size_t dataSize)
{
    unsigned cmf = header[0];
    if (dataSize > 16384 || (cmf & 0x0F) != 8 || (cmf & 0xF0) > 0x70)
        return;
    unsigned info = cmf >> 4;
    unsigned half = 1u << (info + 7);
    if (dataSize > half)
        return;
    do {
        half >>= 1;
        --info;
    } while (info > 0 && dataSize <= half);
    cmf = (cmf & 0x0F) | (info << 4);
    header[0] = uint8_t(cmf);
    unsigned flags = header[1] & 0xE0u;
    flags += 0x1F - ((cmf << 8) + flags) % 0x1F;
    header[1] = uint8_t(flags);
}

bool writeChunk(QIODevice* device, const char type[4], const uint8_t* bytes, std::size_t size)
{
    const auto bigEndian = [](uint32_t v) {
        return std::array<char, 4>{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    uLong crc = zlib().crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0)
        crc = zlib().crc32(crc, bytes, uInt(size));
    const auto length = bigEndian(uint32_t(size)), check = bigEndian(uint32_t(crc));
    return device->write(length.data(), 4) == 4 && device->write(type, 4) == 4 &&
           (size == 0 || device->write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size)) &&
           device->write(check.data(), 4) == 4;
}

// Deflates the bands on the program's thread pool and writes the stream they make in band
// order (behind the zlib header for libdeflate's, whose bands have none) as IDAT chunks of
// libpng's compression buffer size (the rest in a last one), then IEND. A band's bytes are let
// go once written.
bool writeImageData(QIODevice* device, const ImageData& data, QString& failure)
{
    // Every region's slots, whether or not they hold a band: the tasks are known before the
    // regions' cuts.
    const uint32_t regionSlots = data.bands.slotsPerRegion;
    const uint32_t bands = uint32_t(data.bands.regions.size()) * regionSlots;
    std::vector<DeflatedBand> deflated(bands);
    std::vector<RegionOnce> regions(data.bands.regions.size());
    Core::PoolTasks tasks([&](unsigned band) {
        if (data.libdeflateBands)
            libdeflateBand(data, band / regionSlots, band % regionSlots, regions, deflated[band]);
        else
            zlibBand(data, data.bands.regions[band], deflated[band]);
    });
    tasks.start(bands);

    std::vector<uint8_t> chunk;
    chunk.reserve(data.chunkBytes);
    bool firstChunk = true, ok = true;
    const auto flushChunk = [&] {
        if (firstChunk && !chunk.empty())
            lowerWindowInHeader(chunk.data(), data.dataSize);
        firstChunk = false;
        ok = ok && (chunk.empty() || writeChunk(device, "IDAT", chunk.data(), chunk.size()));
        chunk.clear();
    };
    const auto append = [&](const uint8_t* bytes, std::size_t size) {
        while (size > 0 && ok) {
            const std::size_t part = std::min(size, data.chunkBytes - chunk.size());
            chunk.insert(chunk.end(), bytes, bytes + part);
            bytes += part, size -= part;
            if (chunk.size() == data.chunkBytes)
                flushChunk();
        }
    };
    if (data.libdeflateBands) {
        const uint8_t header[2] = {0x78, 0x9C}; // deflate, 32 KiB window, the default compression
        append(header, sizeof header);
    }
    uLong adler = 1;
    for (uint32_t band = 0; band < bands && ok; ++band) {
        tasks.wait(band);
        DeflatedBand& result = deflated[band];
        if (!result.failure.isEmpty()) {
            failure = result.failure;
            return false;
        }
        if (result.size == 0)
            continue; // a slot past its region's cuts
        adler = band == 0 ? result.adler : zlib().adler32_combine(adler, result.adler, z_off_t(result.size));
        append(result.bytes.data(), result.bytes.size());
        result = DeflatedBand();
    }
    if (bands > 1 || data.libdeflateBands) {
        const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
        append(trailer, sizeof trailer);
    }
    flushChunk();
    ok = ok && writeChunk(device, "IEND", nullptr, 0);
    if (!ok && failure.isEmpty())
        failure = QStringLiteral("the device refused the bytes");
    return ok;
}

// Settles the image data of a non-interlaced file as libpng would compress it: its filters
// for this size, its zlib parameters (level, 15-bit window lowered for small images, memory
// level 8, strategy) and its compression buffer size.
ImageData imageDataOf(png_structp png, const Surface& surface, const PngWriteLayout& layout, const PngSettings& settings)
{
    const bool grey8 = layout.colourType == PNG_COLOR_TYPE_GRAY && layout.bitDepth == 8;
    const uint32_t width = surface.desc.width, height = surface.desc.height;
    ImageData data;
    data.surface = &surface;
    data.layout = layout;
    data.filters = pngFiltersFor(grey8 ? unsigned(PngFilterAll) : PngFilterNone | PngFilterSub | PngFilterPaeth,
                                 width, height);
    data.rowBytes = std::size_t(width) * layout.filePixelBytes();
    data.dataSize = (data.rowBytes + 1) * height;
    // The default compression is libdeflate's; a level the caller chose is zlib's own.
    constexpr int zlibDefaultLevel = 6; // what Z_DEFAULT_COMPRESSION stands for
    data.libdeflateBands = settings.compressionLevel < 0 || settings.compressionLevel == zlibDefaultLevel;
    if (data.libdeflateBands) {
        data.bands = pngBandLayout(height, data.rowBytes + 1);
    } else {
        // zlib's bands of about 256 KiB of rows: enough of them for every core in a large
        // image, and the stream's 32 KiB window re-read for each costs a few per cent of
        // filtering.
        constexpr std::size_t bandBytes = std::size_t(256) << 10;
        data.level = settings.compressionLevel;
        const uint32_t rowsPerBand = uint32_t(std::clamp<std::size_t>(bandBytes / (data.rowBytes + 1), 1, height));
        for (uint32_t first = 0; first < height; first += rowsPerBand)
            data.bands.regions.push_back({first, std::min(height, first + rowsPerBand)});
    }
    data.chunkBytes = libpng().get_compression_buffer_size(png);
    if (data.dataSize <= 16384)
        for (unsigned half = 1u << (data.windowBits - 1); data.dataSize + 262 <= half; half >>= 1)
            --data.windowBits;
    data.strategy = grey8 ? Z_DEFAULT_STRATEGY
                    : data.filters != PngFilterNone ? PNG_Z_DEFAULT_STRATEGY
                                                    : PNG_Z_DEFAULT_NOFILTER_STRATEGY;
    return data;
}

// libpng leaves through longjmp: nothing here may need a destructor.
bool writeWithLibpng(png_structp png, png_infop info, const Surface& surface, const PngWriteLayout& layout,
                     const PngSettings& settings, const SaveMetadata& metadata, png_text* texts, int textCount,
                     bool headerOnly)
{
    if (setjmp(*libpng().set_longjmp_fn(png, longjmp, sizeof(jmp_buf))))
        return false;
    const uint32_t height = surface.desc.height;
    libpng().set_IHDR(png, info, surface.desc.width, height, layout.bitDepth, layout.colourType,
                 settings.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The row filters and zlib strategy our PNG files always had: for 8-bit grey libpng's
    // choice among all five filters with zlib's default strategy, for every other layout its
    // choice among None, Sub and Paeth with libpng's own strategy for filtered rows.
    if (layout.colourType == PNG_COLOR_TYPE_GRAY && layout.bitDepth == 8)
        libpng().set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    else
        libpng().set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
    if (settings.compressionLevel >= 0)
        libpng().set_compression_level(png, settings.compressionLevel);
    if (!metadata.iccProfile.isEmpty())
        libpng().set_iCCP(png, info, "Embedded Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(metadata.iccProfile.constData()),
                     png_uint_32(metadata.iccProfile.size()));
    if (metadata.xPixelsPerMeter > 0 && metadata.yPixelsPerMeter > 0)
        libpng().set_pHYs(png, info, metadata.xPixelsPerMeter, metadata.yPixelsPerMeter, PNG_RESOLUTION_METER);
    if (textCount > 0)
        libpng().set_text(png, info, texts, textCount);
    libpng().write_info(png, info);
    if (layout.blueFirst)
        libpng().set_bgr(png);
    if (layout.stripAlpha)
        libpng().set_filler(png, 0, PNG_FILLER_AFTER);
    if (layout.bitDepth == 16)
        libpng().set_swap(png); // the file's samples are big-endian
    if (headerOnly)
        return true; // the image data follows through writeImageData
    const int passes = settings.interlaced ? libpng().set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            libpng().write_row(png, surface.row(y));
    libpng().write_end(png, info);
    return true;
}

} // namespace

bool pngWritesFormat(SurfaceFormat format)
{
    switch (format) {
    case PF_RGBA8:
    case PF_BGRA8:
    case PF_RGB8:
    case PF_BGR8:
    case PF_LUM8:
    case PF_LUM16:
    case PF_RGB16:
    case PF_RGBA16: return true;
    default: return false;
    }
}

bool writePng(QIODevice* device, const Surface& surface, const PngSettings& settings, const SaveMetadata& metadata)
{
    if (!device || !surface.hasPixels() || !pngWritesFormat(surface.desc.pixelFormat))
        return false;
    const PngWriteLayout layout = pngLayoutOf(surface);

    // Texts as international text, uncompressed: the description first, then the XMP packet.
    QByteArray description = metadata.description, xmp = metadata.xmp;
    std::vector<png_text> texts;
    const auto addText = [&texts](const char* key, QByteArray& text) {
        png_text entry{};
        entry.compression = PNG_ITXT_COMPRESSION_NONE;
        entry.key = const_cast<char*>(key);
        entry.text = text.data();
        entry.itxt_length = size_t(qstrlen(text.constData()));
        texts.push_back(entry);
    };
    if (!description.isEmpty())
        addText("Description", description);
    if (!xmp.isEmpty())
        addText("XML:com.adobe.xmp", xmp);

    QString unavailable;
    if (!pngLibrary(unavailable) || !zlibLibrary(unavailable) || !libdeflateLibrary(unavailable)) {
        qWarning().noquote() << QStringLiteral("PNG writer unavailable: %1").arg(unavailable);
        return false;
    }
    PngWriteState state;
    state.device = device;
    png_structp png = libpng().create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarn);
    if (!png)
        return false;
    png_infop info = libpng().create_info_struct(png);
    // Without interlacing the image data is ours (rows filtered on several threads), the
    // chunks before it libpng's.
    const bool ownImageData = !settings.interlaced;
    bool written = false;
    if (info) {
        libpng().set_write_fn(png, &state, pngWriteBytes, pngFlush);
        written = writeWithLibpng(png, info, surface, layout, settings, metadata, texts.data(), int(texts.size()),
                                  ownImageData);
    }
    QString failure;
    if (written && ownImageData) {
        try {
            written = writeImageData(device, imageDataOf(png, surface, layout, settings), failure);
        } catch (const std::bad_alloc&) {
            written = false;
            failure = QStringLiteral("no memory for the filtered rows");
        }
    }
    libpng().destroy_write_struct(&png, info ? &info : nullptr);
    if (!failure.isEmpty()) {
        qWarning().noquote() << QStringLiteral("PNG writer failed on the image data: %1").arg(failure);
        return false;
    }
    if (!written && !state.deviceFailed)
        qWarning().noquote() << QStringLiteral("PNG writer refused the image: %1").arg(QString::fromUtf8(state.message));
    return written;
}

} // namespace Zelk::Image::Codec
