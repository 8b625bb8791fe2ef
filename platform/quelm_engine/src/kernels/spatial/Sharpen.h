#pragma once
// The sharpen kernel: an unsharp mask against a box blur of radius one reference unit.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/Blur.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

#include <cstddef>

namespace Vornik::QuelmCpu {

struct SharpenSettings {
    double intensity = 0.0;     // "intensity": k
    bool keepAlpha = false;     // "punchthrough": true keeps the input's alpha
    SpatialFrame frame;
    std::size_t planeLimit = wholePlaneBytes; // the blur's, see Blur.h
};

// Unsharp mask: out = x + k (x - B(x)), B the box blur with I = 1, that is radii
// max(Px, 0.5) and max(Py, 0.5) pixels. Alpha is sharpened like the colour unless
// keepAlpha. The input has the output's size.
void renderSharpen(const NodeImage& input, NodeImage& output, const SharpenSettings& settings);

} // namespace Vornik::QuelmCpu
