#pragma once
// One copy of a shape pattern drawn over a canvas block, and the pixel-to-local mapping.

#include "platform/quelm_engine/src/kernels/fxmaps/FxMapBlend.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapPatterns.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Canvas pixels to the local coordinates of one copy of a pattern: the pixel centre (x, y)
// has dx = (x + 0.5) invWidth - cx, dy = (y + 0.5) invHeight - cy, u = (cosR dx + sinR dy)
// invHalfX, v = (-sinR dx + cosR dy) invHalfY; along a row, the i-th pixel from a row start
// x0 has u = u0 + i ux, v = v0 + i vx, with (u0, v0) those of x0 (no running sum).
struct FxLocalMap {
    float cosR, sinR;
    float invHalfX, invHalfY;
    float cx, cy;       // the copy's centre in UV
    float invWidth, invHeight;
    float ux, vx;       // change of (u, v) per pixel step in x
    float invUx, invVx; // their reciprocals (infinite for no change)

    void rowStart(uint32_t y, uint32_t x0, float& u, float& v) const
    {
        const float dx = (float(x0) + 0.5f) * invWidth - cx;
        const float dy = (float(y) + 0.5f) * invHeight - cy;
        u = (cosR * dx + sinR * dy) * invHalfX;
        v = (-sinR * dx + cosR * dy) * invHalfY;
    }
};

// One copy of a shape pattern over the canvas block [x0, x1) x [y0, y1): each row draws the
// steps from x0 whose local coordinates pass |u| <= 1 and |v| <= 1, blending shape x colour
// into out as FxBlend says. out is the canvas at (x0, y0), C floats
// a texel (C = 4 for colour, 1 for gray), rowFloats the floats from one canvas row to the next.
struct FxShapeBlock {
    FxLocalMap map;
    uint32_t x0, x1, y0, y1;
    float variation; // "patternsuppl"
    float invPixel;  // 1 / one pixel in local units
    const float* colour; // C channels
    float* out;
    std::size_t rowFloats;
};

using FxShapeBlockDrawer = void (*)(const FxShapeBlock& block);

// Drawers by channel count (index 0: gray, 1: colour), blending (FxBlend) and shape.
struct FxShapeRowDrawers {
    FxShapeBlockDrawer at[2][fxBlendCount][fxMapShapeCount];
};

// Per level, each in its own file (the AVX2 and AVX-512 ones compiled for their instruction
// sets); they give the same bits.
const FxShapeRowDrawers& fxShapeRowDrawersSse2();
const FxShapeRowDrawers& fxShapeRowDrawersAvx2();
const FxShapeRowDrawers& fxShapeRowDrawersAvx512();

inline const FxShapeRowDrawers& fxShapeRowDrawers(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Avx512: return fxShapeRowDrawersAvx512();
    case SimdLevel::Avx2: return fxShapeRowDrawersAvx2();
    default: return fxShapeRowDrawersSse2();
    }
}

} // namespace Vornik::QuelmCpu
