#pragma once
// One copy of an image pattern drawn over a block of a colour canvas, per instruction set.

#include "platform/quelm_engine/src/kernels/fxmaps/FxMapShapeRows.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

// One copy of an image pattern over the canvas block [x0, x1) x [y0, y1) of a colour canvas,
// its image as RGBA floats: each row draws the steps from x0 that pass the pattern square's
// test; a step with local (u, v) reads the image at ((u + 1) / 2, (v + 1) / 2), clamped to
// its edges, nearest texel (floor(q w), floor(r h)) or bilinear between the texel centres
// around (q w - 0.5, r h - 0.5); premultiplied texels are divided by their alpha (0 where it
// is not positive); texel x colour is blended into out as FxBlend says.
struct FxImageBlock {
    FxLocalMap map;
    uint32_t x0, x1, y0, y1;
    const float* texels;         // the image's rows, 4 floats a texel
    std::size_t texelRowFloats;  // floats from one image row to the next
    float width, height;         // the image's size
    int32_t lastX, lastY;        // width - 1, height - 1
    bool premultiplied;
    const float* colour;         // 4 channels
    float* out;                  // the canvas at (x0, y0)
    std::size_t rowFloats;       // floats from one canvas row to the next
};

using FxImageBlockDrawer = void (*)(const FxImageBlock& block);

// Drawers by blending (FxBlend) and filtering (0 bilinear, 1 nearest).
struct FxImageBlockDrawers {
    FxImageBlockDrawer at[fxBlendCount][2];
};

// Per level, each in its own file (the AVX2 and AVX-512 ones compiled for their instruction
// sets); they give the same bits.
const FxImageBlockDrawers& fxImageBlockDrawersSse2();
const FxImageBlockDrawers& fxImageBlockDrawersAvx2();
const FxImageBlockDrawers& fxImageBlockDrawersAvx512();

inline const FxImageBlockDrawers& fxImageBlockDrawers(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Avx512: return fxImageBlockDrawersAvx512();
    case SimdLevel::Avx2: return fxImageBlockDrawersAvx2();
    default: return fxImageBlockDrawersSse2();
    }
}

} // namespace Vornik::QuelmCpu
