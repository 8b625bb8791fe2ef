#pragma once
// Texels as a function of the input's gray, through a table over gray levels for integer inputs.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstdint>
#include <functional>

namespace Vornik::QuelmCpu {

// Maps count gray values to count texels of the output's channel count (4 or 1), packed.
using GrayFunction = std::function<void(const float* gray, float* out, uint32_t count, uint32_t channels)>;

// out = f(gray of the input) for every texel (colour inputs read as (r + g + b) / 3).
// Integer inputs go through a table over their gray levels (65536 for Gray16, the 766 sums
// r + g + b for RGBA8) once the image has at least as many texels as the table has entries.
// Precondition: input and output have the same size.
void mapGray(const NodeImage& input, NodeImage& output, const GrayFunction& function);

} // namespace Vornik::QuelmCpu
