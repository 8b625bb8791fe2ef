#pragma once

#include "platform/quelm_engine/src/kernels/FxMapPatterns.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// One row of one shape pattern inside a tile: step i of the row, i in [first, first + count),
// has the local coordinates (u0 + i ux, v0 + i vx); out is the canvas at step first, C floats
// a texel (C = 4 for colour, 1 for gray). Drawers that test steps draw only those inside the
// pattern square (|u| <= 1 and |v| <= 1), leaving the others as they are, and may be given a
// superset of the passing steps; the others draw every step and must be given exactly those.
struct FxShapeRow {
    float u0, ux, v0, vx;
    uint32_t first, count;
    float variation; // "patternsuppl"
    float invPixel;  // 1 / one pixel in local units
    const float* colour; // C channels
    float* out;
};

// Draws one row: out = out + shape x colour, or the larger of the two per channel (max).
using FxShapeRowDrawer = void (*)(const FxShapeRow& row);

// Drawers by channel count (index 0: gray, 1: colour), blending (0 add, 1 max) and shape.
struct FxShapeRowDrawers {
    FxShapeRowDrawer at[2][2][fxMapShapeCount];
    bool testsSteps;
};

// Per level, each in its own file (the AVX2 one compiled for AVX2); they give the same bits.
const FxShapeRowDrawers& fxShapeRowDrawersSse2();
const FxShapeRowDrawers& fxShapeRowDrawersAvx2();

inline const FxShapeRowDrawers& fxShapeRowDrawers(SimdLevel level)
{
    return level == SimdLevel::Avx2 ? fxShapeRowDrawersAvx2() : fxShapeRowDrawersSse2();
}

} // namespace Vornik::QuelmCpu
