#pragma once
// RGBA8 rows through a table of texels by gray level, on the baseline and with AVX2 gathers.

#include <cstdint>

namespace Vornik::QuelmCpu {

// RGBA8 rows through a table of 4-byte texels by gray level: out texel x = texels[r + g + b]
// of input texel x (766 levels). The AVX2 loop sums eight texels' channels at once and
// gathers their table texels in one instruction (the table stays in the first-level cache,
// where a gather of eight costs half the scalar loads); it does the leading groups of eight
// and returns how many texels it did, the rest is left for the plain loop. Both give the same
// bytes.
void copyLevelTexelsRow(const uint8_t* in, uint8_t* out, const uint8_t* texels, uint32_t width);
uint32_t copyLevelTexelGroupsAvx2(const uint8_t* in, uint8_t* out, const uint8_t* texels, uint32_t width);

} // namespace Vornik::QuelmCpu
