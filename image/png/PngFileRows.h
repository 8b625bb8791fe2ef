#pragma once
// Rows of the surface formats the PNG writer takes made the file's rows, and filtered.

#include "image/png/PngImageData.h"
#include "image/png/PngLibpngWrite.h"

#include <cstdint>

namespace Zelk::Image::Codec::RowWriting {

// Named, not file-local: the row writer's files share these parts; nothing else uses them.

// The file's bytes of one row of the given format, as libpng's write transforms make them:
// alpha left out, blue and red swapped back, 16-bit samples big-endian.
void fileRow(const uint8_t* in, uint32_t width, unsigned pixelBytes, const PngWriteLayout& layout, uint8_t* out);

// Whether rows of the given format are the file's rows byte for byte.
bool givenRowsAreFileRows(const PngWriteLayout& layout, unsigned givenPixelBytes);

// Filters rows [first, last) into out (each row with its type byte), with the filter of the
// mask or libpng's choice among its filters: a row depends only on itself and the row above.
// Rows that are not the file's are made so a row at a time, into memory of the thread's own.
// With `adler`, the filtered rows are summed into it each while it is in the cache, not in a
// pass of their own.
void filterRows(const ImageData& data, const RegionRows& rows, uint32_t first, uint32_t last, unsigned filters,
                uint8_t* out, uint32_t* adler = nullptr);

// Filters rows [first, last) of rows filtered over themselves (RegionRows::filteredOver) as
// filterRows does, each line written where its row's room begins (RegionRows::lineOf), top
// down, a row kept apart until the row below it is filtered: row first - 1 must still be as
// given, so ranges are filtered from the bottom one up.
void filterRowsOver(const ImageData& data, const RegionRows& rows, uint32_t first, uint32_t last, unsigned filters,
                    uint32_t* adler = nullptr);

} // namespace Zelk::Image::Codec::RowWriting
