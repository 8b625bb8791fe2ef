#pragma once
// The directional warp kernel: the input read at an offset along one direction, scaled by intensity.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

namespace Vornik::QuelmCpu {

struct DirectionalWarpSettings {
    double intensity = 0.0;       // "intensity": I
    double angle = 0.0;           // "warpangle", in turns
    double intensityOffset = 0.0; // "intensityoffset"
    SampleFilter filter = SampleFilter::Bilinear; // "warpfilter": false bilinear, true nearest
    SpatialFrame frame;
};

// Directional warp: the input is read at p + D, D = I (h(p) - offset)(Px cos 2 pi theta,
// Py sin 2 pi theta) pixels, h the gray of the intensity input (1 without one). The
// intensity input has the output's size (or is null); the input is read in UV.
void renderDirectionalWarp(const NodeImage& input, const NodeImage* intensity, NodeImage& output,
                           const DirectionalWarpSettings& settings);

} // namespace Vornik::QuelmCpu
