#pragma once

// Eight floats in one AVX register, for the files compiled for AVX2 only (the others must not
// include this header: its instructions are not part of the baseline).
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"

#include <immintrin.h>

namespace Vornik::QuelmCpu {

using Lanes8 = float __attribute__((vector_size(32)));
using LaneInts8 = int32_t __attribute__((vector_size(32)));

template <>
struct LaneOps<Lanes8> {
    using Ints = LaneInts8;
    static Lanes8 sqrt(Lanes8 x) { return _mm256_sqrt_ps(x); }
    static Lanes8 minps(Lanes8 a, Lanes8 b) { return _mm256_min_ps(a, b); }
    static Lanes8 maxps(Lanes8 a, Lanes8 b) { return _mm256_max_ps(a, b); }
    // Signed 32-bit minimum and maximum per lane.
    static LaneInts8 mini(LaneInts8 a, LaneInts8 b) { return LaneInts8(_mm256_min_epi32(__m256i(a), __m256i(b))); }
    static LaneInts8 maxi(LaneInts8 a, LaneInts8 b) { return LaneInts8(_mm256_max_epi32(__m256i(a), __m256i(b))); }
    static Lanes8 truncate(Lanes8 x) { return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x)); }
    static uint32_t bits(LaneInts8 mask) { return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(__m256i(mask)))); }
    // The first n floats at p (n <= 8; the other lanes 0), and the first n lanes of v stored
    // at p: the lanes left out touch no memory.
    static Lanes8 loadFirst(const float* p, uint32_t n) { return _mm256_maskload_ps(p, firstLanes(n)); }
    static void storeFirst(float* p, Lanes8 v, uint32_t n) { _mm256_maskstore_ps(p, firstLanes(n), v); }
    static __m256i firstLanes(uint32_t n) { return __m256i(LaneInts8{0, 1, 2, 3, 4, 5, 6, 7} < int32_t(n)); }
};

} // namespace Vornik::QuelmCpu
