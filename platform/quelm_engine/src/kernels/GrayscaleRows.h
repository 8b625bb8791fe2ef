#pragma once

#include <array>
#include <cstdint>

namespace Vornik::QuelmCpu {

// v = ((wr r + wg g) + wb b) + wa a, then matte + (v - matte) a when flattening: the same
// operations in the same order for one texel and for every lane of the row loops.
struct GrayWeights {
    std::array<float, 4> w;
    bool flatten;
    float matte;

    float operator()(float r, float g, float b, float a) const
    {
        const float v = w[0] * r + w[1] * g + w[2] * b + w[3] * a;
        return flatten ? matte + (v - matte) * a : v;
    }
};

// Integer rows straight to gray floats eight texels a register: each code read as code / max
// (the division the row loads do), then the weights. They do the leading groups of eight and
// return how many texels they did. Compiled for AVX2: only reached through hostSimdLevel().
uint32_t grayOfRgba8GroupsAvx2(const uint8_t* rgba, float* gray, uint32_t width, const GrayWeights& weights);
// Gray16 codes read as colour (v, v, v, 1).
uint32_t grayOfGray16GroupsAvx2(const uint16_t* codes, float* gray, uint32_t width, const GrayWeights& weights);

} // namespace Vornik::QuelmCpu
