#pragma once
// The CPU texel decoder behind "IKRXPixelFormatHelpers" canDecode/decodeTexels: blocks of the
// uncompressed formats 1-116 and the palette formats become RGBA floats, four per texel.
#include <array>
#include <cstdint>

#include "krx/formats/SmallFloats.h"

// Reads through `data`, advancing it past every block decoded. `palette` (may be null) holds
// the 32-bit entries of the palette formats, bytes R, G, B, A.
struct KRXTexelCursor {
    const uint8_t* data;
    const uint32_t* palette;
};

// The linear value of each 8-bit sRGB code.
extern const std::array<float, 256> krxSRGBToLinear8;

float krxUnsignedFloat11ToFloat(uint32_t bits); // 5-bit exponent above a 6-bit mantissa
float krxUnsignedFloat10ToFloat(uint32_t bits); // 5-bit exponent above a 5-bit mantissa
void krxDecodeRGB9E5(uint32_t packed, float* rgba);

bool krxCanDecode(uint32_t format);

// Decodes `count` blocks into `out` (texels per block × 4 floats each) and answers true; for a
// format it cannot decode it answers false and touches neither the cursor nor `out`.
// Palette formats: entry `index` of the cursor's palette, its bytes unscaled, with the stored
// alpha (P4A4, P8A8) in place of the entry's; without a palette the index itself is red
// (G = B = 0) and alpha is the stored alpha, or 1.0 where the format stores none.
bool krxDecodeTexels(KRXTexelCursor* cursor, uint32_t format, uint32_t count, float* out);
