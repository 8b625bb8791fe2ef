#pragma once
// The channel shuffle kernel: each output channel taken from a channel of one of two inputs.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <array>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Channel shuffle: output channel k (R, G, B, A) takes selector s_k: s < 4 channel s of input 1,
// s in 4..7 channel s - 4 of input 2, both read as colour (gray v as (v, v, v, 1)); a selector
// above 7 gives 0.
struct ChannelShuffleSettings {
    std::array<uint8_t, 4> selectors{0, 1, 2, 3};
};

// Both inputs have the output's size.
void renderChannelShuffle(const NodeImage& input1, const NodeImage& input2, NodeImage& output,
                          const ChannelShuffleSettings& settings);

} // namespace Vornik::QuelmCpu
