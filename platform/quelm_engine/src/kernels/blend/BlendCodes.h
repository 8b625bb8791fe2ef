#pragma once
// Blends of whole RGBA8 and Gray16 rows from codes to codes, converted in registers.

#include "platform/quelm_engine/src/kernels/blend/Blend.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// Blends of whole rows from codes to codes: RGBA8 colour rows (destination, source and output
// all RGBA8) and Gray16 gray rows, by the opacities op (one per texel). The texels go through
// the float formulas of BlendRows.h with texels in the lanes of a register (colour rows: from
// the loaded texel words to the stored ones; gray rows: in blocks held in the first-level
// cache) and are converted and quantised in registers: the bits of loading the rows, blending
// them as floats and storing the result.
// For AVX2, AVX-512 and AVX-512 with its byte instructions (BlendCodesAvx2.cpp,
// BlendCodesAvx512.cpp, BlendCodesAvx512Vbmi.cpp); the baseline has none.
struct BlendCodeRows {
    // opacitiesInUnit: every op of the row lies in [0, 1] (not NaN), which spares some rows the
    // store's clamp; false is always right.
    void (*color)(BlendMode mode, BlendAlpha alpha, const uint8_t* d, const uint8_t* s, const float* op, uint8_t* out,
                  uint32_t width, bool opacitiesInUnit);
    void (*gray)(BlendMode mode, const uint16_t* d, const uint16_t* s, const float* op, uint16_t* out, uint32_t width);
};

const BlendCodeRows& blendCodeRowsAvx2();
const BlendCodeRows& blendCodeRowsAvx512();
const BlendCodeRows& blendCodeRowsAvx512Vbmi();

// The widest rows of this level, or null for the baseline.
inline const BlendCodeRows* blendCodeRows(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Sse2: return nullptr;
    case SimdLevel::Avx2: return &blendCodeRowsAvx2();
    case SimdLevel::Avx512: return &blendCodeRowsAvx512();
    default: return &blendCodeRowsAvx512Vbmi(); // and wider
    }
}

} // namespace Vornik::QuelmCpu
