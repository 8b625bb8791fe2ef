#pragma once
// Reading an image at a UV point: nearest or bilinear, each axis wrapping or clamped.

#include "platform/quelm_engine/src/image/NodeImage.h"

namespace Vornik::QuelmCpu {

enum class SampleFilter : uint8_t { Nearest, Bilinear };

// Per axis: coordinates outside [0, 1) wrap around, or clamp to the edge texel.
struct SampleAddressing {
    bool wrapX = false;
    bool wrapY = false;

    // A node's tiling mode: 1 horizontal, 2 vertical, 3 both, else none.
    static SampleAddressing fromTilingMode(uint32_t mode) { return {(mode & 1u) != 0, (mode & 2u) != 0}; }
};

// Reads the image at UV (u, v), row 0 at the top, as colour (gray v reads as (v, v, v, 1)).
// Nearest: texel (floor(u w), floor(v h)). Bilinear: between texel centres, from texels
// floor(u w - 0.5) and the next one, weighted by the fraction. Each texel index wraps
// modulo the size on a wrapping axis and clamps to [0, size - 1] on the other. A UV
// coordinate that is not finite reads as 0.
Texel sampleImage(const NodeImage& image, double u, double v, SampleFilter filter, SampleAddressing addressing);

} // namespace Vornik::QuelmCpu
