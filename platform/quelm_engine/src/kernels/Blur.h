#pragma once

#include "platform/quelm_engine/src/kernels/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/SpatialFrame.h"

namespace Vornik::QuelmCpu {

struct BlurSettings {
    double intensity = 0.0; // "intensity": the radius in reference units
    SpatialFrame frame;
};

// Box blur: radii rx = I Px and ry = I Py pixels; each output texel is the mean of the
// piecewise-constant input over [x - rx - 0.5, x + rx + 0.5] x [y - ry - 0.5, y + ry + 0.5]
// (texel x covering [x - 0.5, x + 0.5]; partly covered texels weigh by their covered
// part), wrapping on tiled axes and extending the edge texel on the others. Separable,
// with prefix sums, so the cost does not depend on the radius; a radius below 1e-6 leaves
// that axis as it is. The input has the output's size.
void renderBlur(const Image& input, Image& output, const BlurSettings& settings);

// The same from plane to plane (distinct, of the same size), with radii in pixels; sharpen
// reuses it.
void blurInto(const FloatPlane& input, FloatPlane& output, double radiusX, double radiusY, SampleAddressing addressing);

} // namespace Vornik::QuelmCpu
