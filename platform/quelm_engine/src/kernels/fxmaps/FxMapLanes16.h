#pragma once

// Sixteen floats in one AVX-512 register, for the files compiled for AVX-512 only (the others
// must not include this header: its instructions are not part of the baseline).
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"

#include <immintrin.h>

namespace Vornik::QuelmCpu {

using Lanes16 = float __attribute__((vector_size(64)));
using LaneInts16 = int32_t __attribute__((vector_size(64)));

template <>
struct LaneOps<Lanes16> {
    using Ints = LaneInts16;
    // The masked forms with every lane set, and masked loads of four floats: the plain forms
    // pass an undefined register through to the builtins, which GCC 12 warns about.
    static constexpr __mmask16 all = 0xffff;
    static Lanes16 sqrt(Lanes16 x) { return _mm512_mask_sqrt_ps(x, all, x); }
    // vminps / vmaxps answer the second operand for NaNs, as minps and maxps do.
    static Lanes16 minps(Lanes16 a, Lanes16 b) { return _mm512_mask_min_ps(a, all, a, b); }
    static Lanes16 maxps(Lanes16 a, Lanes16 b) { return _mm512_mask_max_ps(a, all, a, b); }
    // Signed 32-bit minimum and maximum per lane.
    static LaneInts16 mini(LaneInts16 a, LaneInts16 b)
    {
        return LaneInts16(_mm512_mask_min_epi32(__m512i(a), all, __m512i(a), __m512i(b)));
    }
    static LaneInts16 maxi(LaneInts16 a, LaneInts16 b)
    {
        return LaneInts16(_mm512_mask_max_epi32(__m512i(a), all, __m512i(a), __m512i(b)));
    }
    static Lanes16 truncate(Lanes16 x)
    {
        const __m512i integral = _mm512_mask_cvttps_epi32(_mm512_castps_si512(x), all, x);
        return _mm512_mask_cvtepi32_ps(x, all, integral);
    }
    static uint32_t bits(LaneInts16 mask) { return uint32_t(_mm512_movepi32_mask(__m512i(mask))); }
    // The first n floats at p (n <= 16; the other lanes 0), and the first n lanes of v stored
    // at p: the lanes left out touch no memory.
    static Lanes16 loadFirst(const float* p, uint32_t n) { return _mm512_maskz_loadu_ps(firstLanes(n), p); }
    static void storeFirst(float* p, Lanes16 v, uint32_t n) { _mm512_mask_storeu_ps(p, firstLanes(n), v); }
    static __mmask16 firstLanes(uint32_t n) { return __mmask16((uint32_t(1) << n) - 1); }
    // The four floats at each of a, b, c and d, in that order.
    static Lanes16 fourTexels(const float* a, const float* b, const float* c, const float* d)
    {
        __m512 v = _mm512_maskz_loadu_ps(0xf, a);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(b), 1);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(c), 2);
        return _mm512_insertf32x4(v, _mm_loadu_ps(d), 3);
    }
    // values[0] to values[3], each in four neighbouring lanes: one load and one permutation
    // (a shuffle of a four-lane register goes through the stack and stalls its store).
    static Lanes16 spreadFour(const float* values)
    {
        const __m512i lanes = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
        const __m512 four = _mm512_maskz_loadu_ps(0xf, values);
        return _mm512_mask_permutexvar_ps(four, all, lanes, four);
    }
};

} // namespace Vornik::QuelmCpu
