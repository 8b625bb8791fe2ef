#pragma once
// The grayscale weights for floats and lanes, and integer rows straight to gray per level.

#include <array>
#include <cstdint>

namespace Vornik::QuelmCpu {

// v = ((wr r + wg g) + wb b) + wa a, then matte + (v - matte) a when flattening: written once
// for a float and for lanes (Lanes4, Lanes8), so every lane goes through the same operations in
// the same order as one texel.
struct GrayWeights {
    std::array<float, 4> w;
    bool flatten;
    float matte;

    float operator()(float r, float g, float b, float a) const
    {
        return flatten ? gray<true>(r, g, b, a) : gray<false>(r, g, b, a);
    }

    template <bool Flatten, class V>
    V gray(V r, V g, V b, V a) const
    {
        const V v = w[0] * r + w[1] * g + w[2] * b + w[3] * a;
        if constexpr (Flatten)
            return matte + (v - matte) * a;
        return v;
    }
};

// Integer rows straight to gray floats eight (AVX2) or sixteen (AVX-512) texels a register:
// each code read as code / max (the division the row loads do), then the weights. They do the
// leading groups and return how many texels they did; Gray16 codes read as colour (v, v, v, 1).
// Only reached through hostSimdLevel(): the baseline has no groups (the float rows do it all).
struct GrayscaleGroups {
    uint32_t (*rgba8)(const uint8_t* rgba, float* gray, uint32_t width, const GrayWeights& weights);
    uint32_t (*gray16)(const uint16_t* codes, float* gray, uint32_t width, const GrayWeights& weights);
};

const GrayscaleGroups& grayscaleGroupsAvx2();
const GrayscaleGroups& grayscaleGroupsAvx512();

} // namespace Vornik::QuelmCpu
