#pragma once

#include <cstddef>
#include <cstdint>

namespace Zelk::Image::Codec {

// filterPngRow's choice among None, Sub and Paeth or among all five, 32 bytes a step; false
// (nothing written) for other masks. Only where the processor has AVX2.
bool choosePngFilterAvx2(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bytesPerPixel,
                         unsigned filters, uint8_t* out);

} // namespace Zelk::Image::Codec
