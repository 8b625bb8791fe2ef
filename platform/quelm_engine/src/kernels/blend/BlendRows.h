#pragma once
// The float row loops of a blend (modes, alpha combination, gray mix) per instruction set.

#include "platform/quelm_engine/src/kernels/blend/Blend.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

// The row loops of a blend, per instruction set: `mode` writes f(d, s) over count values,
// `combine` mixes width colour texels (4 floats each) of d, s and f by their opacities op into
// out as the alpha combination says (f is not read for premultiplied); `mixGray` writes the
// gray outputs lerp(d, f, op) of width values. Both levels give the
// same bits (BlendRowsAvx2.cpp is compiled for AVX2; the SSE2 loops live in Blend.cpp).
struct BlendRows {
    void (*mode)(BlendMode mode, const float* d, const float* s, float* f, std::size_t count);
    void (*combine)(BlendAlpha alpha, const float* d, const float* s, const float* f, const float* op, float* out,
                    uint32_t width);
    void (*mixGray)(const float* d, const float* f, const float* op, float* out, uint32_t width);
};

const BlendRows& blendRowsSse2();
const BlendRows& blendRowsAvx2();

inline const BlendRows& blendRows(SimdLevel level)
{
    return level == SimdLevel::Avx2 ? blendRowsAvx2() : blendRowsSse2();
}

} // namespace Vornik::QuelmCpu
