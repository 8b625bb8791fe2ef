#include "image/png/PngRowWriter.h"

#include "image/png/Adler32.h"
#include "image/png/DeflateJoin.h"
#include "image/png/LibdeflateLibrary.h"
#include "image/png/PngBands.h"
#include "image/png/PngLibpngWrite.h"
#include "image/png/PngLibrary.h"
#include "image/png/PngRowFilter.h"
#include "image/png/RgbOfRgbaAvx2.h"
#include "image/png/ZlibLibrary.h"
#include "image/ProcessorFeatures.h"
#include "core/memory/HugePages.h"
#include "core/threads/PoolTasks.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace Zelk::Image::Codec {

using namespace Surfaces;

// The writer's parts, named apart so that PngRowWriter::Image may hold them.
namespace RowWriting {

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

uint8_t* grownRoom(Room& room, std::size_t bytes, std::size_t kept = 0)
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

// The file's bytes of one row of the given format, as libpng's write transforms make them:
// alpha left out, blue and red swapped back, 16-bit samples big-endian.
void fileRow(const uint8_t* in, uint32_t width, unsigned pixelBytes, const PngWriteLayout& layout, uint8_t* out)
{
    const unsigned sampleBytes = unsigned(layout.bitDepth / 8);
    const unsigned channels = layout.fileChannels();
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
    PngWriteLayout layout;
    uint32_t width = 0, height = 0;
    unsigned givenPixelBytes = 0; // of the rows addRows takes
    unsigned filters = 0;
    std::size_t rowBytes = 0, lineBytes = 0; // a file row without and with its type byte
    std::size_t dataSize = 0; // filtered rows with their type bytes
    // libdeflate's regions and their slots; for zlib regions of whole bands, a band a slot
    PngBandLayout bands;
    uint32_t zlibBandRows = 0, zlibBands = 0;
    std::size_t chunkBytes = 0; // libpng's compression buffer: one IDAT chunk each
    int level = PNG_Z_DEFAULT_COMPRESSION;
    int windowBits = 15;
    int strategy = PNG_Z_DEFAULT_STRATEGY;
    bool libdeflateBands = false; // the default compression

    // The rows of the region before a region's first row that its first band's window and
    // the filter of the first of them need.
    uint32_t tailRows(uint32_t first) const
    {
        return std::min(first, pngPrimingRows({first, first}, lineBytes) + 1);
    }
    // At a zlib level: band `slot` of a region.
    PngBand zlibBandOf(const PngBand& region, uint32_t slot) const
    {
        const uint32_t first = region.first + slot * zlibBandRows;
        return {first, std::min(region.last, first + zlibBandRows)};
    }
};

// The rows a region's tasks read, from `first` to the region's end. Rows given in order are
// copied in as the file's rows: the region's own, and before them its tail, the rows of the
// region before that it needs, so that a region's rows are all in one place. A whole image is
// read where it lies, every region's rows from row 0, in the given format.
struct RegionRows
{
    Room room; // the copied rows
    const uint8_t* base = nullptr; // row `first`
    uint32_t first = 0;
    std::size_t stride = 0;
    bool fileRows = true; // else made the file's rows (fileRow) as they are filtered
    const uint8_t* row(uint32_t y) const { return base + std::size_t(y - first) * stride; }
    uint8_t* copiedRow(uint32_t y) { return room.bytes.get() + std::size_t(y - first) * stride; }
};

// Whether rows of the given format are the file's rows byte for byte.
bool givenRowsAreFileRows(const PngWriteLayout& layout, unsigned givenPixelBytes)
{
    return layout.bitDepth == 8 && !layout.stripAlpha && !layout.blueFirst && givenPixelBytes == layout.fileChannels();
}

// Filters rows [first, last) into out (each row with its type byte), with the filter of the
// mask or libpng's choice among its filters: a row depends only on itself and the row above.
// Rows that are not the file's are made so a row at a time, into memory of the thread's own.
// With `adler`, the filtered rows are summed into it each while it is in the cache, not in a
// pass of their own.
void filterRows(const ImageData& data, const RegionRows& rows, uint32_t first, uint32_t last, unsigned filters,
                uint8_t* out, uint32_t* adler = nullptr)
{
    const unsigned pixelBytes = data.layout.filePixelBytes();
    const auto filtered = [&](const uint8_t* row, const uint8_t* above) {
        filterPngRow(row, above, data.rowBytes, pixelBytes, filters, out);
        if (adler)
            *adler = adler32Update(*adler, out, data.lineBytes);
        out += data.lineBytes;
    };
    if (rows.fileRows) {
        for (uint32_t y = first; y < last; ++y)
            filtered(rows.row(y), y > 0 ? rows.row(y - 1) : nullptr);
        return;
    }
    thread_local Room pair;
    uint8_t* above = grownRoom(pair, 2 * data.rowBytes);
    uint8_t* row = above + data.rowBytes;
    if (first > 0)
        fileRow(rows.row(first - 1), data.width, data.givenPixelBytes, data.layout, above);
    for (uint32_t y = first; y < last; ++y) {
        fileRow(rows.row(y), data.width, data.givenPixelBytes, data.layout, row);
        filtered(row, y > 0 ? above : nullptr);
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

// Called by a band once it has filtered its rows: the region's rows are not read after it.
using RowsRead = std::function<void()>;

// At a zlib level the caller chose: a raw deflate stream primed with the 32 KiB of filtered
// rows before the band (what one stream would still see), ended by a sync flush that closes
// its last block on a byte boundary; the first band carries the zlib header, the last ends the
// stream and the Adler-32 of all the data follows it. An image of one band is the stream
// libpng's row writer makes.
void zlibBand(const ImageData& data, const RegionRows& regionRows, const PngBand& band, DeflatedBand& result,
              const RowsRead& rowsRead)
{
    const uint32_t lineBytes = uint32_t(data.lineBytes);
    const uint32_t first = band.first, last = band.last;
    const uint32_t primingRows = pngPrimingRows(band, lineBytes);
    thread_local Room filtered, deflated(true);
    const std::size_t primingBytes = std::size_t(primingRows) * lineBytes;
    uint8_t* rows = grownRoom(filtered, std::size_t(last - first + primingRows) * lineBytes);
    filterRows(data, regionRows, first - primingRows, last, data.filters, rows);
    rowsRead();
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
    const bool lastBand = last == data.height;
    const int flush = lastBand ? Z_FINISH : Z_SYNC_FLUSH;
    // Room for the band, its flush and the trailer: one call normally does it all. The band
    // keeps a copy of its own size: bands may all be deflated before the first is written
    // (the waiting thread takes the ones nobody started), and a room of the bound for each
    // was most of a save's fresh memory.
    std::size_t room = zlib().deflateBound(&stream, uLong(result.size)) + 16;
    grownRoom(deflated, room);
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
        grownRoom(deflated, room, stream.total_out);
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
// order. A large region's trial runs are a small part of it: there no filter at all comes
// first, and a later candidate must make a hundredth fewer bytes than the best before it, so
// that rows the filters make alike stay unfiltered region after region. A band's window is the
// rows before it filtered as their region has them, useless to a region filtered otherwise:
// the 2048 x 2048 copy's second region, in Up after a first in none (their trial bytes 0.03 %
// apart, their whole regions at level 6 0.02 %), started with an empty window, its file 1.08
// times libvips' instead of 1.00, and the 8192 x 8192 multiply's regions in none, Avg and Up by
// turns, 1.075 times.
// A large region is tried on the trial runs of rows spread over it (pngTrialRun),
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

RegionChoice regionChoice(const ImageData& data, const RegionRows& regionRows, const PngBand& region)
{
    constexpr int filterTrialLevel = 1;
    const std::size_t lineBytes = data.lineBytes;
    const bool whole = data.bands.small;
    const unsigned runs = whole ? 1 : pngTrialRuns;
    const PngBand firstRun = pngTrialRun(data.bands, region, lineBytes, 0);
    const std::size_t runBytes = std::size_t(firstRun.last - firstRun.first) * lineBytes;
    libdeflate_compressor* compressor = threadCompressor(whole ? data.bands.level : filterTrialLevel);
    if (!compressor)
        return {data.filters, {data.bands.level, 1}};
    thread_local Room filtered, deflated;
    uint8_t* trial = grownRoom(filtered, runBytes);
    const std::size_t room = libdeflate().deflate_compress_bound(compressor, runBytes);
    uint8_t* out = grownRoom(deflated, room);
    const unsigned first = whole ? data.filters : unsigned(PngFilterNone);
    const unsigned candidates[] = {first,        data.filters, PngFilterNone,
                                   PngFilterSub, PngFilterUp,  PngFilterAvg, PngFilterPaeth};
    const unsigned possible = pngFiltersFor(PngFilterAll, data.width, data.height);
    const double margin = whole ? 1.0 : 0.99; // of the best bytes, that a later candidate must make
    unsigned best = first;
    std::size_t bestBytes = SIZE_MAX;
    for (std::size_t k = 0; k < std::size(candidates); ++k) {
        const unsigned filters = candidates[k];
        if ((filters & possible) != filters || std::find(candidates, candidates + k, filters) != candidates + k)
            continue;
        std::size_t bytes = 0;
        for (unsigned run = 0; run < runs; ++run) {
            const PngBand rows = pngTrialRun(data.bands, region, lineBytes, run);
            filterRows(data, regionRows, rows.first, rows.last, filters, trial);
            bytes += libdeflate().deflate_compress(compressor, trial, runBytes, out, room);
        }
        if (bestBytes == SIZE_MAX || double(bytes) < margin * double(bestBytes))
            best = filters, bestBytes = bytes;
    }
    // The level trial's run is longer than the filter trials': the rooms grow to it.
    const auto bestRows = [&](const PngBand& rows) {
        uint8_t* into = grownRoom(filtered, std::size_t(rows.last - rows.first) * lineBytes);
        filterRows(data, regionRows, rows.first, rows.last, best, into);
        return into;
    };
    thread_local Room dropped(true);
    const auto deflatedSize = [&](int level, const uint8_t* bytes, std::size_t seen, std::size_t size) {
        libdeflate_compressor* at = threadCompressor(level);
        if (!at)
            throw std::bad_alloc();
        const std::size_t bound = libdeflate().deflate_compress_bound(at, size);
        uint8_t* into = grownRoom(deflated, bound);
        const std::size_t whole = libdeflate().deflate_compress(at, bytes, size, into, bound);
        if (seen == 0)
            return whole;
        const std::size_t droppedRoom = whole + deflateDropBytes;
        return dropInflatedPrefix(into, whole, bytes, seen, grownRoom(dropped, droppedRoom), droppedRoom);
    };
    return {best, pngRegionDeflate(data.bands, region, lineBytes, bestRows, deflatedSize)};
}

// The choice of one region, made once by the first of its tasks to start (or by the next
// region's first band, for the rows before it) while the others wait, from its rows.
struct RegionOnce
{
    std::once_flag made;
    RegionChoice choice;
    const RegionRows* rows = nullptr; // set before the region's tasks start
};

const RegionChoice& choiceOf(const ImageData& data, std::vector<RegionOnce>& regions, uint32_t at)
{
    RegionOnce& once = regions[at];
    std::call_once(once.made, [&] { once.choice = regionChoice(data, *once.rows, data.bands.regions[at]); });
    return once.choice;
}

// At the default compression: band `slot` of a region, deflated with the rows before it in
// front (libdeflate has no dictionary) and those dropped from its stream (dropInflatedPrefix),
// so that it starts with their window as one stream would; a whole raw deflate stream that, but
// for the last band's, is made the start of a longer one (continueDeflateStream), so the bands
// joined behind one zlib header are one stream. The rows before a region's first band are the
// region before's, filtered as that region's choice has them. A slot past the region's cuts is
// no band and leaves the result empty.
void libdeflateBand(const ImageData& data, const RegionRows& regionRows, uint32_t region, uint32_t slot,
                    std::vector<RegionOnce>& regions, DeflatedBand& result, const RowsRead& rowsRead)
{
    const uint32_t lineBytes = uint32_t(data.lineBytes);
    const RegionChoice& choice = choiceOf(data, regions, region);
    const PngBand band = pngBandOf(data.bands.regions[region], choice.deflate.cuts, slot);
    if (band.empty())
        return;
    const uint32_t first = band.first, last = band.last;
    const uint32_t primingRows = pngPrimingRows(band, lineBytes);
    const std::size_t primingBytes = pngPrimingBytes(band, lineBytes);
    result.size = std::size_t(last - first) * lineBytes;
    thread_local Room filtered, deflated(true), dropped(true);
    uint8_t* rows = grownRoom(filtered, result.size + std::size_t(primingRows) * lineBytes);
    uint32_t at = region;
    while (data.bands.regions[at].first > first - primingRows)
        --at;
    for (uint32_t y = first - primingRows; y < first; ++at) {
        const uint32_t end = std::min(first, data.bands.regions[at].last);
        filterRows(data, regionRows, y, end, choiceOf(data, regions, at).filters,
                   rows + std::size_t(y - (first - primingRows)) * lineBytes);
        y = end;
    }
    uint8_t* bandRows = rows + std::size_t(primingRows) * lineBytes;
    uint32_t adler = 1;
    filterRows(data, regionRows, first, last, choice.filters, bandRows, &adler);
    rowsRead();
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
    uint8_t* out = grownRoom(deflated, room);
    std::size_t size = libdeflate().deflate_compress(compressor, input, inputSize, out,
                                                     room - deflateDropBytes - deflateContinuationBytes);
    if (size > 0 && primingBytes > 0) {
        uint8_t* primed = grownRoom(dropped, room);
        size = dropInflatedPrefix(out, size, input, primingBytes, primed, room - deflateContinuationBytes);
        out = primed;
    }
    if (size > 0 && last < data.height)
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

// Settles the image data of a non-interlaced file as libpng would compress it: its filters
// for this size, its zlib parameters (level, 15-bit window lowered for small images, memory
// level 8, strategy), and the regions and bands its rows are deflated in.
ImageData imageDataOf(uint32_t width, uint32_t height, SurfaceFormat format, const PngWriteLayout& layout,
                      const PngSettings& settings, std::size_t chunkBytes)
{
    const bool grey8 = layout.colourType == PNG_COLOR_TYPE_GRAY && layout.bitDepth == 8;
    ImageData data;
    data.layout = layout;
    data.width = width, data.height = height;
    data.givenPixelBytes = getBytesPerPixel(format);
    data.filters = pngFiltersFor(grey8 ? unsigned(PngFilterAll) : PngFilterNone | PngFilterSub | PngFilterPaeth,
                                 width, height);
    data.rowBytes = std::size_t(width) * layout.filePixelBytes();
    data.lineBytes = data.rowBytes + 1;
    data.dataSize = data.lineBytes * height;
    // The default compression is libdeflate's; a level the caller chose is zlib's own.
    constexpr int zlibDefaultLevel = 6; // what Z_DEFAULT_COMPRESSION stands for
    data.libdeflateBands = settings.compressionLevel < 0 || settings.compressionLevel == zlibDefaultLevel;
    if (data.libdeflateBands) {
        data.bands = pngBandLayout(height, data.lineBytes);
    } else {
        data.level = settings.compressionLevel;
        const PngZlibBands zlibBands = pngZlibBands(height, data.lineBytes);
        data.bands = zlibBands.layout;
        data.zlibBandRows = zlibBands.bandRows;
        data.zlibBands = zlibBands.bands;
    }
    data.chunkBytes = chunkBytes;
    if (data.dataSize <= 16384)
        for (unsigned half = 1u << (data.windowBits - 1); data.dataSize + 262 <= half; half >>= 1)
            --data.windowBits;
    data.strategy = grey8 ? Z_DEFAULT_STRATEGY
                    : data.filters != PngFilterNone ? PNG_Z_DEFAULT_STRATEGY
                                                    : PNG_Z_DEFAULT_NOFILTER_STRATEGY;
    return data;
}

// A full region's work on the pool: at the default compression its slots' bands, after its
// choice (task 0, unless every region's choice is a task of its own ahead of all bands), at a
// zlib level its bands. Its rows are held until every task has read them. Its tasks are its
// own, or for a whole image, from firstTask on, the image's.
struct RegionWork
{
    uint32_t region = 0;
    const RegionRows* rows = nullptr;
    std::vector<DeflatedBand> bands;
    unsigned taskCount = 0;
    unsigned choiceTasks = 0; // 1 where task 0 is the region's choice
    // under the writer's mutex
    unsigned readers = 0; // tasks that may still read the rows
    unsigned finished = 0;
    std::vector<char> started;
    Core::PoolTasks* tasks = nullptr;
    unsigned firstTask = 0;
    std::unique_ptr<Core::PoolTasks> ownTasks; // last: its end waits for the tasks
};

constexpr uint32_t noRegion = UINT32_MAX;

// One save's rows, regions in flight and image data written so far.
struct RowImage
{
    RowImage(QIODevice* device, const ImageData& data);
    // The rows of PngRowWriter::addRows and addImage, and its finish; false with the reason in
    // failure.
    bool addRows(const uint8_t* rows, std::size_t stride, uint32_t count, QString& failure);
    bool addImage(const uint8_t* rows, std::size_t stride, QString& failure);
    bool finish(QString& failure);

    QIODevice* device = nullptr;
    ImageData data;
    std::array<RegionRows, 2> buffers; // region k's rows in buffers[k % 2]
    std::array<uint32_t, 2> bufferRegion{noRegion, noRegion};
    RegionRows wholeImage; // addImage's rows, where they lie
    std::vector<RegionOnce> choices; // at the default compression, a region's
    uint32_t nextRow = 0;
    uint32_t filling = 0; // the region the next rows go to
    bool fillingHeld = false; // whether its buffer is taken
    bool finished = false;

    // The image data as it is written: IDAT chunks of libpng's compression buffer size.
    std::vector<uint8_t> chunk;
    bool firstChunk = true, anyBand = false;
    uLong adler = 1;

    std::mutex mutex;
    std::condition_variable rowsReleased;
    std::deque<std::unique_ptr<RegionWork>> inFlight; // ended after imageTasks, waiting for theirs
    // addImage's tasks: every region's choice, then every region's bands, one pool queue, so
    // that a region of one band is not left to the waiting thread. Last: ended first.
    std::unique_ptr<Core::PoolTasks> imageTasks;

    void runTask(RegionWork& work, unsigned task);
    void takeBuffer(uint32_t region);
    void waitRowsReleased(RegionWork& work);
    std::unique_ptr<RegionWork> regionWork(uint32_t region, const RegionRows& rows, bool choiceTask) const;
    bool writeDone(bool all, QString& failure);
    bool writeRegion(RegionWork& work, QString& failure);
    bool append(const uint8_t* bytes, std::size_t size);
    bool flushChunk();
};

void RowImage::runTask(RegionWork& work, unsigned task)
{
    {
        std::lock_guard lock(mutex);
        work.started[task] = 1;
    }
    bool reading = true;
    const auto rowsRead = [&] {
        if (!std::exchange(reading, false))
            return;
        {
            std::lock_guard lock(mutex);
            --work.readers;
        }
        rowsReleased.notify_all();
    };
    // Also when a band throws: the writer may be waiting for the rows.
    const struct TaskEnd
    {
        RowImage& image;
        RegionWork& work;
        const std::function<void()> rowsRead;
        ~TaskEnd()
        {
            rowsRead();
            std::lock_guard lock(image.mutex);
            ++work.finished;
        }
    } taskEnd{*this, work, rowsRead};
    if (!data.libdeflateBands)
        zlibBand(data, *work.rows, data.zlibBandOf(data.bands.regions[work.region], task), work.bands[task],
                             rowsRead);
    else if (task < work.choiceTasks)
        choiceOf(data, choices, work.region);
    else
        libdeflateBand(data, *work.rows, work.region, task - work.choiceTasks, choices,
                       work.bands[task - work.choiceTasks], rowsRead);
}

// Waits until no task of a region reads its rows any more, running here those nobody has
// started (all of them where the pool holds its tasks for the waiting thread).
void RowImage::waitRowsReleased(RegionWork& work)
{
    for (;;) {
        std::unique_lock lock(mutex);
        if (work.readers == 0)
            return;
        const auto unstarted = std::find(work.started.begin(), work.started.end(), 0);
        if (unstarted == work.started.end()) {
            rowsReleased.wait(lock, [&] { return work.readers == 0; });
            return;
        }
        lock.unlock();
        work.tasks->wait(work.firstTask + unsigned(unstarted - work.started.begin()));
    }
}

// Makes a region's buffer ready for its rows once the region that held it before is done with
// it, the tail copied in from where it lies (the region before, or for a region of fewer rows
// than its tail, the one before that, still in this buffer: copied forwards, from its end).
void RowImage::takeBuffer(uint32_t region)
{
    RegionRows& rows = buffers[region % 2];
    const uint32_t previous = bufferRegion[region % 2];
    if (previous != noRegion)
        for (const auto& work : inFlight)
            if (work->region == previous)
                waitRowsReleased(*work);
    const PngBand& band = data.bands.regions[region];
    if (!rows.room.bytes) {
        const uint32_t mostRows = data.bands.regions[0].last + data.tailRows(data.height);
        rows.base = grownRoom(rows.room, std::max<std::size_t>(1, std::size_t(mostRows) * data.rowBytes));
        rows.stride = data.rowBytes;
    }
    const uint32_t first = band.first - data.tailRows(band.first);
    const RegionRows& before = buffers[(region + 1) % 2];
    for (uint32_t y = first; y < band.first; ++y)
        std::memmove(rows.room.bytes.get() + std::size_t(y - first) * data.rowBytes,
                     y >= before.first ? before.row(y) : rows.row(y), data.rowBytes);
    rows.first = first;
    bufferRegion[region % 2] = region;
}

std::unique_ptr<RegionWork> RowImage::regionWork(uint32_t region, const RegionRows& rows, bool choiceTask) const
{
    auto work = std::make_unique<RegionWork>();
    work->region = region;
    work->rows = &rows;
    const PngBand& band = data.bands.regions[region];
    if (data.libdeflateBands) {
        work->bands.resize(data.bands.slotsPerRegion);
        work->choiceTasks = choiceTask ? 1 : 0;
        work->taskCount = data.bands.slotsPerRegion + work->choiceTasks;
    } else {
        work->taskCount = (band.last - band.first + data.zlibBandRows - 1) / data.zlibBandRows;
        work->bands.resize(work->taskCount);
    }
    work->readers = work->taskCount;
    work->started.assign(work->taskCount, 0);
    return work;
}

bool RowImage::flushChunk()
{
    if (firstChunk && !chunk.empty())
        lowerWindowInHeader(chunk.data(), data.dataSize);
    firstChunk = false;
    const bool ok = chunk.empty() || writeChunk(device, "IDAT", chunk.data(), chunk.size());
    chunk.clear();
    return ok;
}

bool RowImage::append(const uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const std::size_t part = std::min(size, data.chunkBytes - chunk.size());
        chunk.insert(chunk.end(), bytes, bytes + part);
        bytes += part, size -= part;
        if (chunk.size() == data.chunkBytes && !flushChunk())
            return false;
    }
    return true;
}

// Writes a region's bands in order, each let go once written.
bool RowImage::writeRegion(RegionWork& work, QString& failure)
{
    for (unsigned task = 0; task < work.taskCount; ++task)
        work.tasks->wait(work.firstTask + task);
    for (DeflatedBand& band : work.bands) {
        if (!band.failure.isEmpty()) {
            failure = QStringLiteral("PNG writer failed on the image data: %1").arg(band.failure);
            return false;
        }
        if (band.size == 0)
            continue; // a slot past its region's cuts
        adler = anyBand ? zlib().adler32_combine(adler, band.adler, z_off_t(band.size)) : band.adler;
        anyBand = true;
        if (!append(band.bytes.data(), band.bytes.size())) {
            failure = pngDeviceFailure(*device);
            return false;
        }
        band = DeflatedBand();
    }
    return true;
}

// Writes the regions whose tasks have all ended, in order (with `all`, every region, waiting).
bool RowImage::writeDone(bool all, QString& failure)
{
    while (!inFlight.empty()) {
        RegionWork& work = *inFlight.front();
        if (!all) {
            std::lock_guard lock(mutex);
            if (work.finished < work.taskCount)
                return true;
        }
        if (!writeRegion(work, failure))
            return false;
        inFlight.pop_front();
    }
    return true;
}

RowImage::RowImage(QIODevice* device, const ImageData& data) : device(device), data(data)
{
    chunk.reserve(data.chunkBytes);
    if (data.libdeflateBands) {
        choices = std::vector<RegionOnce>(data.bands.regions.size());
        const uint8_t header[2] = {0x78, 0x9C}; // deflate, 32 KiB window, the default compression
        append(header, sizeof header);
    }
}

bool RowImage::addRows(const uint8_t* rows, std::size_t stride, uint32_t count, QString& failure)
{
    if (finished || count > data.height - nextRow) {
        failure = QStringLiteral("PNG writer was given more rows than the image's %1").arg(data.height);
        return false;
    }
    while (count > 0) {
        if (!fillingHeld)
            takeBuffer(filling);
        fillingHeld = true;
        const PngBand& region = data.bands.regions[filling];
        const uint32_t rowsHere = std::min(count, region.last - nextRow);
        RegionRows& buffer = buffers[filling % 2];
        for (uint32_t y = nextRow; y < nextRow + rowsHere; ++y, rows += stride)
            fileRow(rows, data.width, data.givenPixelBytes, data.layout, buffer.copiedRow(y));
        nextRow += rowsHere, count -= rowsHere;
        if (nextRow == region.last) {
            if (data.libdeflateBands)
                choices[filling].rows = &buffer;
            auto work = regionWork(filling++, buffer, true);
            RegionWork& started = *work;
            work->ownTasks =
                std::make_unique<Core::PoolTasks>([this, &started](unsigned task) { runTask(started, task); });
            work->tasks = work->ownTasks.get();
            inFlight.push_back(std::move(work));
            started.tasks->start(started.taskCount);
            fillingHeld = false;
            if (!writeDone(false, failure))
                return false;
        }
    }
    return true;
}

// Every region's choice is queued before any band, so that on several threads the choices run
// side by side instead of each region's holding its bands up in turn.
bool RowImage::addImage(const uint8_t* rows, std::size_t stride, QString& failure)
{
    if (finished || nextRow > 0) {
        failure = QStringLiteral("PNG writer was given a whole image after rows");
        return false;
    }
    wholeImage.base = rows;
    wholeImage.stride = stride;
    wholeImage.fileRows = givenRowsAreFileRows(data.layout, data.givenPixelBytes);
    nextRow = data.height;
    const uint32_t regions = uint32_t(data.bands.regions.size());
    const unsigned choiceCount = data.libdeflateBands ? regions : 0;
    std::vector<std::pair<RegionWork*, unsigned>> bandTasks; // after the choices
    for (uint32_t region = 0; region < regions; ++region) {
        if (data.libdeflateBands)
            choices[region].rows = &wholeImage;
        inFlight.push_back(regionWork(region, wholeImage, false));
        RegionWork& work = *inFlight.back();
        work.firstTask = choiceCount + unsigned(bandTasks.size());
        for (unsigned task = 0; task < work.taskCount; ++task)
            bandTasks.emplace_back(&work, task);
    }
    imageTasks = std::make_unique<Core::PoolTasks>([this, choiceCount, bandTasks](unsigned task) {
        if (task < choiceCount)
            choiceOf(data, choices, task);
        else
            runTask(*bandTasks[task - choiceCount].first, bandTasks[task - choiceCount].second);
    });
    for (const auto& work : inFlight)
        work->tasks = imageTasks.get();
    imageTasks->start(choiceCount + unsigned(bandTasks.size()));
    return true;
}

bool RowImage::finish(QString& failure)
{
    if (std::exchange(finished, true)) {
        failure = QStringLiteral("PNG writer was finished twice");
        return false;
    }
    if (nextRow < data.height) {
        failure = QStringLiteral("PNG writer was given %1 of the image's %2 rows").arg(nextRow).arg(data.height);
        return false;
    }
    if (!writeDone(true, failure))
        return false;
    bool ok = true;
    if (data.zlibBands > 1 || data.libdeflateBands) {
        const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
        ok = append(trailer, sizeof trailer);
    }
    if (!(ok && flushChunk() && writeChunk(device, "IEND", nullptr, 0))) {
        failure = pngDeviceFailure(*device);
        return false;
    }
    return true;
}

} // namespace RowWriting

struct PngRowWriter::Image : RowWriting::RowImage
{
    using RowImage::RowImage;
};

PngRowWriter::PngRowWriter(QIODevice* device, uint32_t width, uint32_t height, SurfaceFormat format, bool keepsAlpha,
                           const PngSettings& settings, const SaveMetadata& metadata)
{
    if (!device || width == 0 || height == 0) {
        fail(QStringLiteral("PNG writer was given no device or no pixels"));
        return;
    }
    if (!pngWritesFormat(format) || !streams(settings)) {
        fail(QStringLiteral("PNG writer cannot stream rows of this format or interlaced rows"));
        return;
    }
    const PngWriteLayout layout = pngWriteLayout(format, keepsAlpha);
    PngLibpngWrite start(device, width, height, layout, settings, metadata);
    if (!start.writeStart()) {
        fail(start.failure());
        return;
    }
    guarded([&] {
        image_ = std::make_unique<Image>(
            device, RowWriting::imageDataOf(width, height, format, layout, settings, start.compressionBufferSize()));
        return true;
    });
}

PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::streams(const PngSettings& settings)
{
    return !settings.interlaced;
}

bool PngRowWriter::fail(const QString& reason)
{
    if (!failed_) {
        failed_ = true;
        failure_ = reason;
    }
    return false;
}

bool PngRowWriter::guarded(const std::function<bool()>& step)
{
    if (failed_)
        return false;
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("PNG writer failed on the image data: no memory for the filtered rows"));
    } catch (const std::exception& error) {
        return fail(QStringLiteral("PNG writer failed on the image data: %1").arg(QString::fromUtf8(error.what())));
    }
}

bool PngRowWriter::addRows(const uint8_t* rows, std::size_t stride, uint32_t count)
{
    return guarded([&] {
        QString failure;
        return image_->addRows(rows, stride, count, failure) || fail(failure);
    });
}

bool PngRowWriter::addImage(const uint8_t* rows, std::size_t stride)
{
    return guarded([&] {
        QString failure;
        return image_->addImage(rows, stride, failure) || fail(failure);
    });
}

bool PngRowWriter::finish()
{
    return guarded([&] {
        QString failure;
        return image_->finish(failure) || fail(failure);
    });
}

} // namespace Zelk::Image::Codec
