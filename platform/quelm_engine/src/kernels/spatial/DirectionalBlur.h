#pragma once
// The directional blur kernel: trapezoid-weighted samples along one direction, both ways.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

namespace Vornik::QuelmCpu {

struct DirectionalBlurSettings {
    double intensity = 0.0; // "intensity": the length in reference units
    double angle = 0.0;     // "mblurangle", in turns
    SpatialFrame frame;
};

// Directional blur: length L = I Px pixels along d = (cos 2 pi theta, (Py / Px) sin 2 pi theta);
// out(p) = sum_i w_i bilinear(p + t_i d) / sum_i w_i with the line samples t_i from -L/2 to
// L/2 (n = ceil(L) + 1, trapezoid weights). L = 0 is the identity. The input has the
// output's size. Every pixel uses the same taps, so they are merged once into a sparse
// kernel of integer offsets applied row by row.
void renderDirectionalBlur(const NodeImage& input, NodeImage& output, const DirectionalBlurSettings& settings);

} // namespace Vornik::QuelmCpu
