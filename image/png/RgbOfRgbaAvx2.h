#pragma once
// Packs the RGB bytes of RGBA pixels, eight pixels a step in AVX2.

#include <cstdint>

namespace Zelk::Image::Codec {

// The first three bytes of each of `width` four-byte pixels, packed: eight pixels a step
// (256-bit shuffles). Only where the processor has AVX2.
void rgbOfRgbaAvx2(const uint8_t* in, uint8_t* out, uint32_t width);

} // namespace Zelk::Image::Codec
