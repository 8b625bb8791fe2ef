#pragma once
// The uniform colour kernel: every pixel one colour, or its gray.

#include "platform/quelm_engine/src/image/NodeImage.h"

namespace Vornik::QuelmCpu {

// Uniform colour: every pixel is the colour; a gray output takes its gray, (r + g + b) / 3.
// A uniform image (NodeImage::uniform) has its one row written.
struct UniformColorSettings {
    Texel color{0.0f, 0.0f, 0.0f, 1.0f};
};

void renderUniformColor(NodeImage& output, const UniformColorSettings& settings);

} // namespace Vornik::QuelmCpu
