#pragma once
// The background rows of generators: an image sampled to the output's size, or a colour.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// Row y of a generator's background at the output's size, in the output's channel count
// (4 floats a texel for colour outputs, 1 for gray ones): the background image (sampled
// bilinearly at the pixel's UV, clamped, when its size differs), or the colour when there is
// no image (gray outputs take (r + g + b) / 3 of it).
void loadBackgroundRow(const NodeImage* background, const Texel& color, const NodeImage& output, uint32_t y, float* values);

// values = lerp(values, color, k) for one texel in the output's channel count: gray outputs
// take the gray of the colour.
inline void blendTexel(float* values, uint32_t channels, const Texel& color, float k)
{
    if (channels == 1) {
        values[0] += k * (grayOfColor(color) - values[0]);
        return;
    }
    for (uint32_t c = 0; c < 4; ++c)
        values[c] += k * (color[c] - values[c]);
}

} // namespace Vornik::QuelmCpu
