#pragma once

// Four-value forms shared by the gradient kernels' row loops (SSE2, the baseline).
#include <emmintrin.h>

namespace Vornik::QuelmCpu {

// gradientCoordinate on four values, operation for operation: the clamp as std::clamp
// orders its comparisons (maxps and minps keep NaN as their second operand); the turn
// selected, not added, so that -0 stays -0; values of 0 to 1 kept.
inline __m128 gradientCoordinateFour(__m128 v, bool repeat)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 clamped = _mm_min_ps(one, _mm_max_ps(_mm_setzero_ps(), v));
    if (!repeat)
        return clamped;
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(v, _mm_setzero_ps()), _mm_cmple_ps(v, one));
    const __m128 whole = _mm_cmpnlt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_set1_ps(8388608.0f));
    const __m128 f = _mm_sub_ps(v, _mm_cvtepi32_ps(_mm_cvttps_epi32(v)));
    const __m128 negative = _mm_cmplt_ps(f, _mm_setzero_ps());
    const __m128 turned = _mm_or_ps(_mm_and_ps(negative, _mm_add_ps(f, one)), _mm_andnot_ps(negative, f));
    const __m128 folded = _mm_or_ps(_mm_and_ps(whole, _mm_sub_ps(v, v)), _mm_andnot_ps(whole, turned));
    return _mm_or_ps(_mm_and_ps(inside, clamped), _mm_andnot_ps(inside, folded));
}

} // namespace Vornik::QuelmCpu
