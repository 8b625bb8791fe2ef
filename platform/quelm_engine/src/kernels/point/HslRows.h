#pragma once
// HSL shifts applied to groups of colour texels in place, on SSE2 and AVX2.

#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// The shifts of an HSL adjustment as the row loops apply them.
struct HslShift {
    float hue; // in [0, 1)
    float saturation;
    float lightness;
};

// Adjusts the leading texels of a colour row (4 floats a texel) in place, in groups of four
// (SSE2) or eight (AVX2) texels, and returns how many it adjusted: the rest of the row is left
// for the smaller groups and the scalar loop. Every level gives the bits of the scalar loop.
using HslGroupAdjuster = uint32_t (*)(float* rgba, uint32_t width, HslShift shift);

uint32_t adjustHslGroupsSse2(float* rgba, uint32_t width, HslShift shift);
uint32_t adjustHslGroupsAvx2(float* rgba, uint32_t width, HslShift shift);

inline HslGroupAdjuster hslGroupAdjuster(SimdLevel level)
{
    return level == SimdLevel::Avx2 ? adjustHslGroupsAvx2 : adjustHslGroupsSse2;
}

// Adjusts a row of width RGBA8 texels from `in` into `out`, codes to codes, sixteen (AVX-512)
// or eight (AVX2) texels a register: the bits of loading the row as floats, adjusting it and
// storing it. The baseline has none (null).
using HslCodeAdjuster = void (*)(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift);

void adjustHslCodesAvx2(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift);
void adjustHslCodesAvx512(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift);

inline HslCodeAdjuster hslCodeAdjuster(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Sse2: return nullptr;
    case SimdLevel::Avx2: return adjustHslCodesAvx2;
    default: return adjustHslCodesAvx512; // AVX-512 and wider
    }
}

} // namespace Vornik::QuelmCpu
