#pragma once
// Weighted sums of many rows tap by tap, sums held in registers, per instruction set.

#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstddef>

namespace Vornik::QuelmCpu {

// sum[i] = weights[0] from[0][i] + weights[1] from[1][i] + ... summed in that order from 0,
// for i in [0, count): what passes over the rows tap by tap give, element by element, with
// a block of sums held in registers across all taps instead of loaded and stored per tap.
using TapSum = void (*)(const float* const* from, const float* weights, std::size_t taps, float* sum,
                        std::size_t count);

// Per level, each in its own file (the AVX2 one compiled for AVX2); they give the same bits.
TapSum tapSumSse2();
TapSum tapSumAvx2();

inline TapSum tapSum(SimdLevel level)
{
    return level == SimdLevel::Avx2 ? tapSumAvx2() : tapSumSse2();
}

} // namespace Vornik::QuelmCpu
