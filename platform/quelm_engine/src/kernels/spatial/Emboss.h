#pragma once
// The emboss kernel: height gradients lit from one direction, towards highlight or shadow.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

namespace Vornik::QuelmCpu {

struct EmbossSettings {
    double intensity = 0.0;  // "intensity": k
    double lightAngle = 0.0; // "lightangle", in turns
    Texel highlight{1.0f, 1.0f, 1.0f, 1.0f}; // "highlightcolor" (gray outputs use lane 0)
    Texel shadow{0.0f, 0.0f, 0.0f, 1.0f};    // "shadowcolor"
    SpatialFrame frame;
};

// Emboss: h the gray of the gradient input, or of the input when there is none;
// gx = (h(x+1) - h(x-1)) Px / 2, gy = (h(y+1) - h(y-1)) Py / 2 (changes per reference unit,
// neighbours addressed by the tiling mode); L = (cos 2 pi theta, sin 2 pi theta);
// s = clamp(-(k / 4)(gx Lx + gy Ly), -1, 1); out = s >= 0 ? lerp(x, highlight, s)
// : lerp(x, shadow, -s) on every channel. Inputs have the output's size; gradient may be null.
void renderEmboss(const NodeImage& input, const NodeImage* gradient, NodeImage& output, const EmbossSettings& settings);

} // namespace Vornik::QuelmCpu
