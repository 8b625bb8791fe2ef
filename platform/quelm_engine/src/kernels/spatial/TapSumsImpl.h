#pragma once

// The tap sums written once for a lane type V (Lanes4 or Lanes8): included by the file of
// each instruction set, which instantiates them for its own lanes only.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"
#include "platform/quelm_engine/src/kernels/spatial/TapSums.h"

#include <cstring>

namespace Vornik::QuelmCpu::TapSumsOf {

template <class V>
void sum(const float* const* from, const float* weights, std::size_t taps, float* sum, std::size_t count)
{
    constexpr std::size_t lanes = sizeof(V) / sizeof(float), registers = 8, block = registers * lanes;
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        V acc[registers] = {};
        for (std::size_t t = 0; t < taps; ++t) {
            const float* at = from[t] + i;
            const float w = weights[t];
            for (std::size_t r = 0; r < registers; ++r) {
                V v;
                std::memcpy(&v, at + lanes * r, sizeof v);
                acc[r] = acc[r] + w * v;
            }
        }
        std::memcpy(sum + i, acc, sizeof acc);
    }
    for (; i < count; ++i) {
        float acc = 0.0f;
        for (std::size_t t = 0; t < taps; ++t)
            acc += weights[t] * from[t][i];
        sum[i] = acc;
    }
}

} // namespace Vornik::QuelmCpu::TapSumsOf
