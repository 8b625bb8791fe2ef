#pragma once

// Sixteen floats in one AVX-512 register, for the files compiled for AVX-512 only (the others
// must not include this header: its instructions are not part of the baseline).
#include "platform/quelm_engine/src/kernels/FxMapLanes.h"

#include <immintrin.h>

namespace Vornik::QuelmCpu {

using Lanes16 = float __attribute__((vector_size(64)));
using LaneInts16 = int32_t __attribute__((vector_size(64)));

template <>
struct LaneOps<Lanes16> {
    using Ints = LaneInts16;
    static Lanes16 sqrt(Lanes16 x) { return _mm512_sqrt_ps(x); }
    // vminps / vmaxps answer the second operand for NaNs, as minps and maxps do.
    static Lanes16 minps(Lanes16 a, Lanes16 b) { return _mm512_min_ps(a, b); }
    static Lanes16 maxps(Lanes16 a, Lanes16 b) { return _mm512_max_ps(a, b); }
    static Lanes16 truncate(Lanes16 x) { return _mm512_cvtepi32_ps(_mm512_cvttps_epi32(x)); }
    static uint32_t bits(LaneInts16 mask) { return uint32_t(_mm512_movepi32_mask(__m512i(mask))); }
    // The first n floats at p (n <= 16; the other lanes 0), and the first n lanes of v stored
    // at p: the lanes left out touch no memory.
    static Lanes16 loadFirst(const float* p, uint32_t n) { return _mm512_maskz_loadu_ps(firstLanes(n), p); }
    static void storeFirst(float* p, Lanes16 v, uint32_t n) { _mm512_mask_storeu_ps(p, firstLanes(n), v); }
    static __mmask16 firstLanes(uint32_t n) { return __mmask16((uint32_t(1) << n) - 1); }
    // values[0] to values[3], each in four neighbouring lanes: one load and one permutation
    // (a shuffle of a four-lane register goes through the stack and stalls its store).
    static Lanes16 spreadFour(const float* values)
    {
        const __m512i lanes = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
        return _mm512_permutexvar_ps(lanes, _mm512_castps128_ps512(_mm_loadu_ps(values)));
    }
};

} // namespace Vornik::QuelmCpu
