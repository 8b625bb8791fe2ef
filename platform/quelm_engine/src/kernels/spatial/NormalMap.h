#pragma once
// The normal map kernel: Sobel derivatives of a height turned into normals.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

namespace Vornik::QuelmCpu {

struct NormalMapSettings {
    double intensity = 0.0;    // "intensity": k
    bool openGl = true;        // "inversedy": true OpenGL (s = +1), false DirectX (s = -1)
    bool heightInAlpha = false; // "input2alpha": alpha = h instead of 1
    SpatialFrame frame;
};

// Normal map of a height h (the input's gray): Sobel derivatives divided by 8 (change per
// pixel), times Px and Py (change per reference unit), neighbours addressed by the tiling
// mode; n = normalize(-4k gx, s 4k gy, 1); rgb = 0.5 n + 0.5; alpha = h or 1. The input
// has the output's size; a gray output keeps (r + g + b) / 3.
void renderNormalMap(const NodeImage& input, NodeImage& output, const NormalMapSettings& settings);

} // namespace Vornik::QuelmCpu
