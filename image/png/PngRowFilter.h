#pragma once
// Filters PNG rows as libpng's writer does: the filter masks and the choice for each row.

#include <cstddef>
#include <cstdint>

namespace Zelk::Image::Codec {

// libpng's row filter masks (PNG_FILTER_NONE ... PNG_FILTER_PAETH).
enum PngFilterMask : unsigned {
    PngFilterNone = 0x08,
    PngFilterSub = 0x10,
    PngFilterUp = 0x20,
    PngFilterAvg = 0x40,
    PngFilterPaeth = 0x80,
    PngFilterAll = 0xF8,
};

// The filters libpng tries for an image of that size: Up, Average and Paeth need a row above,
// Sub, Average and Paeth a pixel to the left; None when nothing is left.
unsigned pngFiltersFor(unsigned filters, uint32_t width, uint32_t height);

// Filters one row as libpng's writer does: with more than one filter in the mask, each is
// tried in the order None, Sub, Up, Average, Paeth and the first with the least sum of
// |byte| (bytes of 128 and more counted as 256 - byte) wins. Writes the filter type byte and
// rowBytes filtered bytes to out. The row above is all zeros for the first row (prev null).
void filterPngRow(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bytesPerPixel,
                  unsigned filters, uint8_t* out);

} // namespace Zelk::Image::Codec
