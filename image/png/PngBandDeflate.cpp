#include "image/png/PngBandDeflate.h"

#include "image/png/Adler32.h"
#include "image/png/DeflateJoin.h"
#include "image/png/LibdeflateLibrary.h"
#include "image/png/PngFileRows.h"
#include "image/png/PngRowFilter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

namespace Zelk::Image::Codec::RowWriting {

namespace {

constexpr std::size_t deflateWindowBytes = 32768;

// At a zlib level the caller chose: a raw deflate stream with the 32 KiB of filtered rows
// before the band as its preset dictionary (the window one stream would still see), ended by a
// sync flush that closes its last block on a byte boundary; the first band carries the zlib
// header, the last ends the stream and the Adler-32 of all the data follows it. An image of one band is the stream
// libpng's row writer makes.
void zlibBand(const ImageData& data, const RegionRows& regionRows, const PngBand& band, DeflatedBand& result,
              const RowsRead& rowsRead)
{
    const uint32_t lineBytes = uint32_t(data.lineBytes);
    const uint32_t first = band.first, last = band.last;
    const uint32_t windowRows = pngPrimingRows(band, lineBytes);
    const HeldBandRooms rooms;
    GrowingBuffer &filtered = rooms->filtered, &deflated = rooms->deflated;
    const std::size_t windowBytes = std::size_t(windowRows) * lineBytes;
    uint8_t* rows = grownBuffer(filtered, std::size_t(last - first + windowRows) * lineBytes);
    filterRows(data, regionRows, first - windowRows, last, data.filters, rows);
    rowsRead();
    const std::size_t dictionaryBytes = std::min(windowBytes, deflateWindowBytes);
    const uint8_t* input = rows + windowBytes;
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
    // A buffer for the band, its flush and the trailer: one call normally does it all. The band
    // keeps a copy of its own size: bands may all be deflated before the first is written
    // (the waiting thread takes the ones nobody started), and a buffer of the bound for each
    // was most of a save's fresh memory.
    std::size_t capacity = zlib().deflateBound(&stream, uLong(result.size)) + 16;
    grownBuffer(deflated, capacity);
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = uInt(result.size);
    for (;;) {
        stream.next_out = deflated.bytes.get() + stream.total_out;
        stream.avail_out = uInt(capacity - stream.total_out);
        const int status = zlib().deflate(&stream, flush);
        // A flush that filled the buffer exactly is asked again: nothing left gives Z_BUF_ERROR.
        const bool done = lastBand ? status == Z_STREAM_END
                                   : (status == Z_OK || status == Z_BUF_ERROR) && stream.avail_in == 0 &&
                                         stream.avail_out > 0;
        if (done)
            break;
        if (status != Z_OK && status != Z_BUF_ERROR) {
            result.failure = QString::fromUtf8(stream.msg ? stream.msg : "zlib failed on the image data");
            return;
        }
        capacity *= 2;
        grownBuffer(deflated, capacity, stream.total_out);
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

// The bytes a filter candidate makes of a region's filter trial runs, deflated at `level`, in
// memory of the thread that tries it.
std::size_t candidateBytes(const ImageData& data, const RegionRows& regionRows, const PngBand& region, unsigned runs,
                           unsigned filters, int level)
{
    const std::size_t lineBytes = data.lineBytes;
    const PngBand firstRun = pngTrialRun(data.bands, region, lineBytes, 0);
    const std::size_t runBytes = std::size_t(firstRun.last - firstRun.first) * lineBytes;
    libdeflate_compressor* compressor = threadCompressor(level);
    if (!compressor)
        throw std::bad_alloc();
    thread_local GrowingBuffer filtered, deflated;
    uint8_t* trial = grownBuffer(filtered, runBytes);
    const std::size_t bound = libdeflate().deflate_compress_bound(compressor, runBytes);
    uint8_t* out = grownBuffer(deflated, bound);
    std::size_t bytes = 0;
    for (unsigned run = 0; run < runs; ++run) {
        const PngBand rows = pngTrialRun(data.bands, region, lineBytes, run);
        filterRows(data, regionRows, rows.first, rows.last, filters, trial);
        bytes += libdeflate().deflate_compress(compressor, trial, runBytes, out, bound);
    }
    return bytes;
}

RegionChoice regionChoice(const ImageData& data, const RegionRows& regionRows, const PngBand& region,
                          const PngSideBySide& sideBySide)
{
    constexpr int filterTrialLevel = 1;
    const std::size_t lineBytes = data.lineBytes;
    const bool whole = data.bands.small;
    const unsigned runs = pngTrialRuns(data.bands);
    const int trialLevel = whole ? data.bands.level : filterTrialLevel;
    if (!threadCompressor(trialLevel))
        return {data.filters, {data.bands.level, 1}};
    const unsigned first = whole ? data.filters : unsigned(PngFilterNone);
    const unsigned candidates[] = {first,        data.filters, PngFilterNone,
                                   PngFilterSub, PngFilterUp,  PngFilterAvg, PngFilterPaeth};
    const unsigned possible = pngFiltersFor(PngFilterAll, data.width, data.height);
    std::vector<unsigned> tried;
    for (const unsigned filters : candidates)
        if ((filters & possible) == filters && std::find(tried.begin(), tried.end(), filters) == tried.end())
            tried.push_back(filters);
    // The candidates are tried side by side (on one CPU one after another); then, in their
    // order, each that beats the best before it by the margin is taken.
    std::vector<std::size_t> bytes(tried.size());
    sideBySide(unsigned(tried.size()),
               [&](unsigned k) { bytes[k] = candidateBytes(data, regionRows, region, runs, tried[k], trialLevel); });
    const double margin = whole ? 1.0 : 0.99; // of the best bytes, that a later candidate must make
    unsigned best = first;
    std::size_t bestBytes = SIZE_MAX;
    for (std::size_t k = 0; k < tried.size(); ++k)
        if (bestBytes == SIZE_MAX || double(bytes[k]) < margin * double(bestBytes))
            best = tried[k], bestBytes = bytes[k];
    thread_local GrowingBuffer filtered;
    // The level trial's run is longer than the filter trials': the buffers grow to it.
    const auto bestRows = [&](const PngBand& rows) {
        uint8_t* into = grownBuffer(filtered, std::size_t(rows.last - rows.first) * lineBytes);
        filterRows(data, regionRows, rows.first, rows.last, best, into);
        return into;
    };
    // Run side by side: each in memory of the thread that runs it.
    const auto deflatedSize = [](int level, const uint8_t* bytes, std::size_t seen, std::size_t size) {
        thread_local GrowingBuffer deflated, dropped(true);
        libdeflate_compressor* at = threadCompressor(level);
        if (!at)
            throw std::bad_alloc();
        const std::size_t bound = libdeflate().deflate_compress_bound(at, size);
        uint8_t* into = grownBuffer(deflated, bound);
        const std::size_t whole = libdeflate().deflate_compress(at, bytes, size, into, bound);
        if (seen == 0)
            return whole;
        const std::size_t droppedBound = whole + deflateDropBytes;
        return dropInflatedPrefix(into, whole, bytes, seen, grownBuffer(dropped, droppedBound), droppedBound);
    };
    return {best, pngRegionDeflate(data.bands, region, lineBytes, bestRows, deflatedSize, sideBySide)};
}

// Makes rows [first, last) of a region's packed rows lines where they lie (RegionRows::
// linesInPlace), from the last up, each filtered with the row above it as given: a line lies
// at or past its row and before the rows below it, so that the rows above are still as given
// when they are read. `given(y)` is row y as given.
template <class Given>
void makeLinesInPlace(const ImageData& data, const RegionRows& rows, uint32_t first, uint32_t last, unsigned filters,
                      const Given& given)
{
    const unsigned pixelBytes = data.layout.filePixelBytes();
    thread_local GrowingBuffer apart;
    uint8_t* row = grownBuffer(apart, data.rowBytes);
    for (uint32_t y = last; y-- > first;) {
        uint8_t* line = rows.lineAt(y);
        if (filters == PngFilterNone) {
            std::memmove(line + 1, given(y), data.rowBytes);
            line[0] = 0;
        } else {
            std::memcpy(row, given(y), data.rowBytes); // its line lies over it
            filterPngRow(row, y > 0 ? given(y - 1) : nullptr, data.rowBytes, pixelBytes, filters, line);
        }
    }
}

// Keeps what the bands of a region whose rows are made lines where they lie need as given
// before any of them starts (RegionOnce::bandEdges).
void keepBandEdges(const ImageData& data, RegionOnce& once, const PngBand& region)
{
    const uint32_t cuts = once.choice.deflate.cuts;
    once.bandEdges.assign(cuts, {});
    once.windowLines = std::make_unique<std::once_flag[]>(cuts);
    for (uint32_t k = 1; k < cuts; ++k) {
        const uint8_t* above = once.rows->row(pngBandOf(region, cuts, k).first - 1);
        once.bandEdges[k].assign(above, above + 2 * data.rowBytes);
    }
}

// Band `index`'s lines where its region's packed rows lie (RegionRows::linesInPlace): the next
// band's window first (its last rows, made once by it or the next band), then its own rows up
// from there, then the window before it: for the region's first band the region before's
// last rows, made here with that region's filters, else the band before's, made once by it
// or here. The band's first rows are read as kept (bandEdges): the lines of the band before
// reach into them.
void linesOfBand(const ImageData& data, const RegionRows& rows, uint32_t region, uint32_t index,
                 std::vector<RegionOnce>& regions, const PngBand& band)
{
    RegionOnce& once = regions[region];
    const unsigned filters = once.choice.filters;
    const uint32_t cuts = once.choice.deflate.cuts;
    const PngBand& whole = data.bands.regions[region];
    const auto given = [&](uint32_t y) { return rows.row(y); };
    const auto windowOf = [&](uint32_t k) {
        std::call_once(once.windowLines[k], [&] {
            const PngBand next = pngBandOf(whole, cuts, k);
            makeLinesInPlace(data, rows, next.first - pngPrimingRows(next, data.lineBytes), next.first, filters, given);
        });
    };
    uint32_t last = band.last;
    if (index + 1 < cuts) {
        windowOf(index + 1);
        const PngBand next = pngBandOf(whole, cuts, index + 1);
        last = next.first - pngPrimingRows(next, data.lineBytes);
    }
    const uint8_t* edge = index > 0 ? once.bandEdges[index].data() : nullptr;
    makeLinesInPlace(data, rows, band.first, last, filters, [&](uint32_t y) {
        return edge && y <= band.first ? edge + std::size_t(y + 1 - band.first) * data.rowBytes : rows.row(y);
    });
    if (index > 0)
        windowOf(index);
    else if (const uint32_t windowRows = pngPrimingRows(band, data.lineBytes); windowRows > 0)
        makeLinesInPlace(data, rows, band.first - windowRows, band.first, choiceOf(data, regions, region - 1).filters,
                         given);
}

// At the default compression: band `index` of a region, deflated with the rows before it in
// front (libdeflate has no dictionary) and those dropped from its stream (dropInflatedPrefix),
// so that it starts with their window as one stream would; a whole raw deflate stream that, but
// for the last band's, is made the start of a longer one (continueDeflateStream), so the bands
// joined behind one zlib header are one stream. The rows before a region's first band are the
// region before's, filtered as that region's choice has them. An index past the region's bands
// is no band and leaves the result empty.
void libdeflateBand(const ImageData& data, const RegionRows& regionRows, uint32_t region, uint32_t index,
                    std::vector<RegionOnce>& regions, DeflatedBand& result, const RowsRead& rowsRead)
{
    const uint32_t lineBytes = uint32_t(data.lineBytes);
    const RegionChoice& choice = choiceOf(data, regions, region);
    const PngBand band = pngBandOf(data.bands.regions[region], choice.deflate.cuts, index);
    if (band.empty())
        return;
    const uint32_t first = band.first, last = band.last;
    const uint32_t windowRows = pngPrimingRows(band, lineBytes);
    const std::size_t windowBytes = pngPrimingBytes(band, lineBytes);
    result.size = std::size_t(last - first) * lineBytes;
    const HeldBandRooms rooms;
    GrowingBuffer &deflated = rooms->deflated, &dropped = rooms->dropped;
    uint8_t* bandRows = nullptr;
    uint32_t adler = 1;
    if (regionRows.filteredOver) {
        // The region's one band, its window in the region before: the rows stay read until the task ends.
        filterRowsOver(data, regionRows, first, last, choice.filters, &adler);
        if (windowRows > 0)
            filterRowsOver(data, regionRows, first - windowRows, first, choiceOf(data, regions, region - 1).filters);
        bandRows = regionRows.lineOf(first);
    } else if (regionRows.linesInPlace) {
        // Its rows stay read until the task ends, as its window's, which the band before made.
        linesOfBand(data, regionRows, region, index, regions, band);
        bandRows = regionRows.lineAt(first);
        adler = adler32Update(1, bandRows, result.size);
    } else {
        uint8_t* rows = grownBuffer(rooms->filtered, result.size + std::size_t(windowRows) * lineBytes);
        uint32_t at = region;
        while (data.bands.regions[at].first > first - windowRows)
            --at;
        for (uint32_t y = first - windowRows; y < first; ++at) {
            const uint32_t end = std::min(first, data.bands.regions[at].last);
            filterRows(data, regionRows, y, end, choiceOf(data, regions, at).filters,
                       rows + std::size_t(y - (first - windowRows)) * lineBytes);
            y = end;
        }
        bandRows = rows + std::size_t(windowRows) * lineBytes;
        filterRows(data, regionRows, first, last, choice.filters, bandRows, &adler);
        rowsRead();
    }
    result.adler = adler;
    libdeflate_compressor* compressor = threadCompressor(choice.deflate.level);
    if (!compressor) {
        result.failure = QStringLiteral("no memory for libdeflate's compressor");
        return;
    }
    const uint8_t* input = bandRows - windowBytes;
    const std::size_t inputSize = windowBytes + result.size;
    const std::size_t bound = libdeflate().deflate_compress_bound(compressor, inputSize) + deflateDropBytes +
                              deflateContinuationBytes;
    uint8_t* out = grownBuffer(deflated, bound);
    std::size_t size = libdeflate().deflate_compress(compressor, input, inputSize, out,
                                                     bound - deflateDropBytes - deflateContinuationBytes);
    // The stream of a band past the image's first is walked once: the walk that drops its
    // prefix tells where it ends.
    if (size > 0 && windowBytes > 0) {
        uint8_t* bandStream = grownBuffer(dropped, bound);
        DeflateStreamEnd end;
        size = dropInflatedPrefix(out, size, input, windowBytes, bandStream, bound - deflateContinuationBytes, &end);
        out = bandStream;
        if (size > 0 && last < data.height)
            size = continueDeflateStream(out, end);
    } else if (size > 0 && last < data.height) {
        size = continueDeflateStream(out, size);
    }
    if (size == 0) {
        result.failure = QStringLiteral("libdeflate's stream of a band could not be continued");
        return;
    }
    result.bytes.assign(out, out + size);
}

} // namespace

const RegionChoice& choiceOf(const ImageData& data, std::vector<RegionOnce>& regions, uint32_t at)
{
    RegionOnce& once = regions[at];
    once.made.call([&](const PngSideBySide& share) {
        once.choice = regionChoice(data, *once.rows, data.bands.regions[at], share);
        if (once.rows->linesInPlace)
            keepBandEdges(data, once, data.bands.regions[at]);
    });
    return once.choice;
}

unsigned regionTaskCount(const ImageData& data, uint32_t region, unsigned choiceTasks)
{
    if (data.libdeflateBands)
        return data.bands.slotsPerRegion + choiceTasks;
    const PngBand& band = data.bands.regions[region];
    return (band.last - band.first + data.zlibBandRows - 1) / data.zlibBandRows;
}

void runRegionTask(const ImageData& data, const RegionRows& rows, uint32_t region, unsigned task,
                   unsigned choiceTasks, std::vector<RegionOnce>& choices, std::vector<DeflatedBand>& bands,
                   const RowsRead& rowsRead)
{
    if (!data.libdeflateBands)
        zlibBand(data, rows, data.zlibBandOf(data.bands.regions[region], task), bands[task], rowsRead);
    else if (task < choiceTasks)
        choiceOf(data, choices, region);
    else
        libdeflateBand(data, rows, region, task - choiceTasks, choices, bands[task - choiceTasks], rowsRead);
}

} // namespace Zelk::Image::Codec::RowWriting
