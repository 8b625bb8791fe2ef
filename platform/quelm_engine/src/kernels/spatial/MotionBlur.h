#pragma once
// The motion blur kernel: each pixel averages what lies behind it along the motion.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

namespace Vornik::QuelmCpu {

struct MotionBlurSettings {
    double intensity = 0.0; // "intensity": the length in reference units
    double angle = 0.0;     // "shiftangle", in turns
    SpatialFrame frame;
};

// Motion blur: a trailing average. Per pixel the length is L(p) = I Px g(p), g the gray of
// the gradient input (1 without one); out(p) = sum_i w_i bilinear(p - t_i d) / sum_i w_i with
// d = (cos 2 pi theta, (Py / Px) sin 2 pi theta) and the line samples t_i from 0 to L(p)
// (n = ceil(|L|) + 1, trapezoid weights): each pixel averages what lies behind it along the
// motion. Inputs have the output's size; gradient may be null.
void renderMotionBlur(const NodeImage& input, const NodeImage* gradient, NodeImage& output, const MotionBlurSettings& settings);

} // namespace Vornik::QuelmCpu
