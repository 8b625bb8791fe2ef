#pragma once
// The warp kernel: the input displaced by the gradient of a height image.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

namespace Vornik::QuelmCpu {

struct WarpSettings {
    double intensity = 0.0;              // "intensity": I
    SampleFilter filter = SampleFilter::Bilinear; // "warpfilter": false bilinear, true nearest
    SpatialFrame frame;
};

// Warp by the gradient of a height h (the gray of the gradient input): in UV,
// (du, dv) = ((h(x+1) - h(x-1)) W / 2, (h(y+1) - h(y-1)) H / 2) with neighbours addressed by
// the tiling mode; the input is read at q = p + (I / 16)(Cx du, Cy dv), so a ramp from 0 to 1
// across the width moves the image by I / 16 of its width. The gradient has the output's
// size; the input is read in UV and may have any size.
void renderWarp(const NodeImage& input, const NodeImage& gradient, NodeImage& output, const WarpSettings& settings);

} // namespace Vornik::QuelmCpu
