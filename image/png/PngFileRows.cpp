/*
 * Converts given rows to the file's byte layout and filters them into lines, each a type byte
 * followed by the row. filterRows takes rows directly when they are already the file's and
 * otherwise passes each through fileRow first, while filterRowsOver does no conversion and needs
 * rows already in file form. Both filter against the unfiltered row above, so neighbouring ranges
 * need no filtered output from each other. The scratch rows are per thread, and a given checksum
 * continues from the value the caller put in it.
 */
#include "image/png/PngFileRows.h"

#include "image/png/Adler32.h"
#include "image/png/PngRowFilter.h"
#include "image/png/RgbOfRgbaAvx2.h"
#include "image/ProcessorFeatures.h"

#include <cstring>
#include <utility>

namespace Zelk::Image::Codec::RowWriting {

void fileRow(const uint8_t* in, uint32_t width, unsigned pixelBytes, const PngWriteLayout& layout, uint8_t* out)
{
    const unsigned sampleBytes = unsigned(layout.bitDepth / 8);
    const unsigned channels = layout.fileChannels();
    if (sampleBytes == 1 && !layout.stripAlpha && !layout.blueFirst) {
        // Copies by the file's channel count and ignores pixelBytes, so the two must agree here.
        std::memcpy(out, in, std::size_t(width) * channels);
    } else if (sampleBytes == 1 && channels == 3 && pixelBytes == 4 && !layout.blueFirst && processorHasAvx2()) {
        rgbOfRgbaAvx2(in, out, width);
    } else if (sampleBytes == 1 && channels == 3 && pixelBytes == 4 && !layout.blueFirst && width > 0) {
        // Four bytes copied for each three kept, the next pixel writing over the filler; the
        // last pixel's three alone, so that nothing lands past the row.
        for (uint32_t x = 0; x + 1 < width; ++x, in += 4, out += 3)
            std::memcpy(out, in, 4);
        // Runs even where the loop did not, at a width of 1. An empty row must not get here, hence
        // the width test above: it falls to the next branch, whose loop writes nothing.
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
                // With blue first, colours 0, 1, 2 are read from samples 2, 1, 0 and a fourth
                // channel stays in place. A 16-bit sample is written second byte first: 0x1234
                // stored as 34 12 becomes 12 34.
                const uint8_t* sample = in + (layout.blueFirst && c < 3 ? 2 - c : c) * sampleBytes;
                if (sampleBytes == 2)
                    *out++ = sample[1];
                *out++ = sample[0];
            }
    }
}

bool givenRowsAreFileRows(const PngWriteLayout& layout, unsigned givenPixelBytes)
{
    return layout.bitDepth == 8 && !layout.stripAlpha && !layout.blueFirst && givenPixelBytes == layout.fileChannels();
}

void filterRows(const ImageData& data, const RegionRows& rows, uint32_t first, uint32_t last, unsigned filters,
                uint8_t* out, uint32_t* adler)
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
    thread_local GrowingBuffer pair;
    uint8_t* above = grownBuffer(pair, 2 * data.rowBytes);
    uint8_t* row = above + data.rowBytes;
    // The range's first row is filtered against a row outside the range, so that one is converted
    // again here.
    if (first > 0)
        fileRow(rows.row(first - 1), data.width, data.givenPixelBytes, data.layout, above);
    for (uint32_t y = first; y < last; ++y) {
        fileRow(rows.row(y), data.width, data.givenPixelBytes, data.layout, row);
        filtered(row, y > 0 ? above : nullptr);
        // The row just converted becomes the next one's above, so each is converted once per
        // range.
        std::swap(above, row);
    }
}

void filterRowsOver(const ImageData& data, const RegionRows& rows, uint32_t first, uint32_t last, unsigned filters,
                    uint32_t* adler)
{
    if (filters == PngFilterNone) {
        // An unfiltered line is its row where it lies behind the type byte: no row is copied
        // (most large regions keep their rows unfiltered).
        for (uint32_t y = first; y < last; ++y) {
            uint8_t* line = rows.lineOf(y);
            line[0] = 0;
            // The sum covers the type byte too, so that is set first.
            if (adler)
                *adler = adler32Update(*adler, line, data.lineBytes);
        }
        return;
    }
    const unsigned pixelBytes = data.layout.filePixelBytes();
    thread_local GrowingBuffer pair;
    uint8_t* above = grownBuffer(pair, 2 * data.rowBytes);
    uint8_t* row = above + data.rowBytes;
    if (first > 0)
        std::memcpy(above, rows.row(first - 1), data.rowBytes);
    for (uint32_t y = first; y < last; ++y) {
        // The line overwrites the row it is made from, and the next row still needs these bytes
        // unfiltered, so filtering reads copies only.
        std::memcpy(row, rows.row(y), data.rowBytes);
        uint8_t* line = rows.lineOf(y);
        filterPngRow(row, y > 0 ? above : nullptr, data.rowBytes, pixelBytes, filters, line);
        if (adler)
            *adler = adler32Update(*adler, line, data.lineBytes);
        std::swap(above, row);
    }
}

} // namespace Zelk::Image::Codec::RowWriting
