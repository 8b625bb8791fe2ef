#pragma once
// Plain double-precision versions of the basic kernels (colour, shuffle, grey, levels, ...), for
// comparison.

#include "tests/platform/quelm_engine/reference/ReferenceImage.h"

#include <array>
#include <cstdint>

namespace QuelmReference {

// Every pixel the colour; a gray output (channels 1) takes (r + g + b) / 3.
RefImage uniformColor(uint32_t width, uint32_t height, uint32_t channels, const std::array<double, 4>& color);

// Output channel k from selector s_k: s < 4 channel s of input 1, s in 4..7 channel s - 4 of
// input 2 (inputs read as colour), anything above 7 gives 0. The output has 4 channels.
RefImage channelShuffle(const RefImage& input1, const RefImage& input2, const std::array<uint8_t, 4>& selectors);

// v = wr r + wg g + wb b + wa a of the input read as colour; with flatten alpha
// v = lerp(matte, v, a). One channel.
RefImage grayscaleConversion(const RefImage& input, const std::array<double, 4>& weights, bool flattenAlpha,
                             double matte);

} // namespace QuelmReference
