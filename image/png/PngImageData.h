#pragma once
// What the PNG row writer settles about a file's image data before its first row, and the rows
// its band tasks read.

#include "image/png/GrowingBuffer.h"
#include "image/png/PngBands.h"
#include "image/png/PngLibpngWrite.h"
#include "image/png/PngLibrary.h"
#include "image/png/PngWriter.h"
#include "image/surfaces/SurfaceFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Zelk::Image::Codec::RowWriting {

// Named, not file-local: the row writer's files share these parts; nothing else uses them.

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
    // libdeflate's regions and the most bands each is cut into; at a zlib level regions of whole bands
    PngBandLayout bands;
    uint32_t zlibBandRows = 0, zlibBands = 0;
    std::size_t chunkBytes = 0; // libpng's compression buffer: one IDAT chunk each
    int level = PNG_Z_DEFAULT_COMPRESSION;
    int windowBits = 15;
    int strategy = PNG_Z_DEFAULT_STRATEGY;
    bool libdeflateBands = false; // the default compression

    // The rows of the region before a region's first row that its first band's window and
    // the filter of the first of them need.
    uint32_t windowRowsBefore(uint32_t first) const
    {
        return std::min(first, pngPrimingRows({first, first}, lineBytes) + 1);
    }
    // Whether rows given in order are filtered over themselves (RegionRows::filteredOver): at the
    // default compression where every region is one band and the window before each lies in the
    // region before. A region's rows are then held until its band has deflated them, where a
    // band's copy of them was a region more for each thread deflating (three on three CPUs).
    bool filtersRowsOver() const
    {
        return libdeflateBands && bands.slotsPerRegion == 1 &&
               (bands.regions.size() == 1 ||
                bands.regions[0].last - bands.regions[0].first >= windowRowsBefore(bands.regions[1].first));
    }
    // The rows a region's buffer holds at most: its own and the rows before it.
    uint32_t mostRegionRows() const { return bands.regions[0].last + windowRowsBefore(height); }
    // Whether rows given in order, at the default compression where regions are cut into bands,
    // are made lines where they lie (RegionRows::linesInPlace), where band rooms of their own
    // were a region's more fresh memory on three threads: where a region holds fewer rows than
    // a row has bytes, so that no line lies a whole row past its row.
    bool makesLinesInPlace() const { return libdeflateBands && !filtersRowsOver() && mostRegionRows() < rowBytes; }
    // At a zlib level: band `index` of a region.
    PngBand zlibBandOf(const PngBand& region, uint32_t index) const
    {
        const uint32_t first = region.first + index * zlibBandRows;
        return {first, std::min(region.last, first + zlibBandRows)};
    }
};

// Settles the image data of a non-interlaced file as libpng would compress it: its filters
// for this size, its zlib parameters (level, 15-bit window lowered for small images, memory
// level 8, strategy), and the band strategy (libdeflate's at the default compression, zlib's
// at a level the caller chose) with the regions and bands its rows are deflated in.
ImageData imageDataOf(uint32_t width, uint32_t height, Surfaces::SurfaceFormat format, const PngWriteLayout& layout,
                      const PngSettings& settings, std::size_t chunkBytes);

// The rows a region's tasks read, from `first` to the region's end. Rows given in order are
// copied in as the file's rows: the region's own, and before them the rows of the region before
// that its window and first filter need (ImageData::windowRowsBefore), so that a region's rows
// are all in one place. A whole image is read where it lies, every region's rows from row 0, in
// the given format.
struct RegionRows
{
    GrowingBuffer copied; // the copied rows
    const uint8_t* base = nullptr; // row `first`
    uint32_t first = 0;
    std::size_t stride = 0;
    bool fileRows = true; // else made the file's rows (fileRow) as they are filtered
    // Copied rows each after a byte of room, a line apart, that the region's one band filters
    // over themselves (filterRowsOver): no band's copy of them is made.
    bool filteredOver = false;
    // Copied rows packed, a row apart, that each band of the region makes lines where they lie,
    // from its last row up (makeLinesInPlace in PngBandDeflate.cpp): line y at lineAt(y), as
    // far past row `first` as its row is in lines, so that each line lies at or past its row
    // and before the rows below it. No band's copy of them is made.
    bool linesInPlace = false;
    // Where row `first` lies in the copied bytes: after the byte of room of rows filtered over
    // themselves; else where a row lies on 64 bytes if its offset in the packed image does
    // (PngRowWriter::rowsPlace).
    std::size_t lead = 0;
    const uint8_t* row(uint32_t y) const { return base + std::size_t(y - first) * stride; }
    uint8_t* copiedRow(uint32_t y) const { return copied.bytes.get() + lead + std::size_t(y - first) * stride; }
    uint8_t* lineAt(uint32_t y) const { return copied.bytes.get() + lead + std::size_t(y - first) * (stride + 1); }
    // Where filterRowsOver leaves row y's filtered line.
    uint8_t* lineOf(uint32_t y) const { return copied.bytes.get() + std::size_t(y - first) * stride; }
};

} // namespace Zelk::Image::Codec::RowWriting
