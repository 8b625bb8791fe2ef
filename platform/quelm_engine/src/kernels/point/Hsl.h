#pragma once
// The HSL kernel: hue, saturation and lightness shifted in the hexcone model.

#include "platform/quelm_engine/src/image/NodeImage.h"

namespace Vornik::QuelmCpu {

// Shifts in [0, 1]; 0.5 leaves that component unchanged.
struct HslSettings {
    float hue = 0.5f;
    float saturation = 0.5f;
    float lightness = 0.5f;
};

// HSL adjustment of a colour image: (h, s, l) of clamp(rgb, 0, 1) in the hexcone model, h in
// turns; h' = fract(h + hue - 0.5); s' = clamp(s + 2 (saturation - 0.5), 0, 1);
// l' = clamp(l + 2 (lightness - 0.5), 0, 1); back to RGB; alpha unchanged.
// The output is a colour store; the input (any store) has its size.
void renderHsl(const NodeImage& input, const HslSettings& settings, NodeImage& output);

} // namespace Vornik::QuelmCpu
