#pragma once
// Per-channel value maps over a whole image, through code tables for integer inputs.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstdint>
#include <functional>

namespace Vornik::QuelmCpu {

// Maps count values of one channel in place; values sit stride floats apart. Channel is the
// output channel (0-3 for colour outputs, 0 for gray ones).
using ChannelFunction = std::function<void(uint32_t channel, float* values, uint32_t count, uint32_t stride)>;

// out_c = f_c(in_c) for every texel, where the input is read in the output's channel count
// (gray as (v, v, v, 1), colour as (r + g + b) / 3). Integer inputs with the output's
// channel count go through one table per channel over all input codes, built with the same
// function, so the result is the same as mapping every texel; the table is quantised
// straight to the output's codes when the output is an integer store too.
// Precondition: input and output have the same size.
void mapChannels(const NodeImage& input, NodeImage& output, const ChannelFunction& function);

// Maps the texels of each row in place: values holds width x channels floats of the output's
// channel count (the input read as mapChannels reads it). For kernels that treat the channels
// of a texel together.
using RowValuesFunction = std::function<void(float* values, uint32_t width, uint32_t channels)>;
void mapRowValues(const NodeImage& input, NodeImage& output, const RowValuesFunction& function);

// The values per channel mapChannels evaluates through its table for these images (every
// input code), or 0 when it maps texel by texel.
uint32_t mapChannelsTableSize(const NodeImage& input, const NodeImage& output);

} // namespace Vornik::QuelmCpu
