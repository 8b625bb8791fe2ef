#pragma once
// The 2-D Haar wavelet OpenEXR's PIZ compression applies to each 16-bit component of a block.

#include <cstdint>

namespace Zelk::Image::Codec {

// Transforms the `width` x `height` values at `values` in place: value (x, y) at
// values[x * xStride + y * yStride]. Each level pairs the values `p` apart (p = 1, 2, 4, ...)
// while 2p fits in the smaller side, 2 x 2 where it can, 1-D in an odd column or row. Where the
// largest value is below 2^14 the pairs are mean and difference, else the same modulo 2^16.
void encodePizWavelet(uint16_t* values, int width, int xStride, int height, int yStride, uint16_t largest);

} // namespace Zelk::Image::Codec
