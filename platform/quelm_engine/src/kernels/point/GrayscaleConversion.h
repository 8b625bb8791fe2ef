#pragma once
// The grayscale conversion kernel: weighted channels, optionally flattened over a matte.

#include "platform/quelm_engine/src/image/NodeImage.h"

namespace Vornik::QuelmCpu {

// Grayscale conversion of the input read as colour:
//   v = wr r + wg g + wb b + wa a;  with flatten alpha  v = lerp(matte, v, a) = matte + (v - matte) a.
struct GrayscaleConversionSettings {
    Texel weights{1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 0.0f};
    bool flattenAlpha = false;
    float matte = 0.0f;
};

// The input has the output's size; the output is a gray store.
void renderGrayscaleConversion(const NodeImage& input, NodeImage& output, const GrayscaleConversionSettings& settings);

} // namespace Vornik::QuelmCpu
