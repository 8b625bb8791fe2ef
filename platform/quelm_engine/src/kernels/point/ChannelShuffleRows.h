#pragma once
// RGBA8 rows of a channel shuffle, bytes moved unchanged, on the baseline and AVX2.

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

// The 8-bit code of a Gray16 code read as a float: round(c / 257) (never a half), which is
// (min(c + 128, 65535) x 65281) >> 24 for every code.
constexpr uint32_t eightBitOfGray16(uint32_t code)
{
    return ((code + 128 < 65535 ? code + 128 : 65535) * 65281) >> 24;
}

// Gray16 rows of both inputs into an RGBA8 row, read as colour (v, v, v, 1) and stored: the
// AVX2 loop over the leading groups of eight texels, which returns how many texels it did.
uint32_t shuffleGray16GroupsAvx2(const uint16_t* first, const uint16_t* second, uint8_t* out, uint32_t width,
                                 const ChannelRouting& routing);

} // namespace Vornik::QuelmCpu
