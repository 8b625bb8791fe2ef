#pragma once
// The one-pass choice of a PNG row's filter in SSE2 and AVX2.

#include <cstddef>
#include <cstdint>

namespace Zelk::Image::Codec {

// filterPngRow's choice among None, Sub and Paeth or among all five, in one pass over the row,
// 16 bytes a step (SSE2) or 32 (AVX2, only where the processor has it); false, with nothing
// written, for other masks.
bool choosePngFilterSse2(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bytesPerPixel,
                         unsigned filters, uint8_t* out);
bool choosePngFilterAvx2(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bytesPerPixel,
                         unsigned filters, uint8_t* out);

} // namespace Zelk::Image::Codec
