#pragma once

#include <array>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Where output channel k comes from: row buffer source[k] (0 input 1, 1 input 2, 2 zeros),
// channel lane[k] of it.
struct ChannelRouting {
    std::array<uint32_t, 4> source{};
    std::array<uint32_t, 4> lane{};
};

// RGBA8 rows of both inputs into an RGBA8 row, every byte moved unchanged (or 0): the SSE2
// baseline over the whole row, and the AVX2 loop over its leading groups of eight texels, which
// returns how many texels it did (the rest is left for the baseline). Both give the same bytes.
void shuffleBytesRow(const uint8_t* first, const uint8_t* second, uint8_t* out, uint32_t width,
                     const ChannelRouting& routing);
uint32_t shuffleByteGroupsAvx2(const uint8_t* first, const uint8_t* second, uint8_t* out, uint32_t width,
                               const ChannelRouting& routing);

} // namespace Vornik::QuelmCpu
