#pragma once
// Reverses one PNG row's filter in place, as libpng does.

#include <cstddef>

namespace Zelk::Image::Codec {

// Reverses one PNG row's filter (0 None ... 4 Paeth) in place, as libpng does; prior is the
// unfiltered row above (zeros for the first), bpp the bytes of a pixel (at least 1). False
// for a filter type past 4. Qt-free: the render engine unfilters the files it decodes with it.
bool unfilterPngRow(unsigned filter, unsigned char* row, const unsigned char* prior, size_t length, size_t bpp);

} // namespace Zelk::Image::Codec
