// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel(). The interval, its fraction and the interpolation per value are the
// operations of SampledFunction::operator(), in double where it computes in double (or in
// float where that is exact, see SampledLaneTables::floatSteps).
#include "platform/quelm_engine/src/kernels/SampledLanes.h"

#include <immintrin.h>

namespace Vornik::QuelmCpu {

namespace {

constexpr int32_t intervals = int32_t(SampledFunction::intervals);

// Two intervals' (a, step) pairs in one register.
inline __m128 pairsAt(const uint64_t* first, int32_t i, const uint64_t* second, int32_t j)
{
    return _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(first + i)),
                                      reinterpret_cast<const double*>(second + j)));
}

class EightValues {
public:
    explicit EightValues(const SampledLaneTables& tables)
        : tables_(tables), firstValue_(twice(tables.firstValue)), lastValue_(twice(tables.lastValue)),
          below_(twice(tables.below)), above_(twice(tables.above)), keep_(twice(reinterpret_cast<const float*>(tables.keep)))
    {
    }

    __m256 firstValue() const { return firstValue_; }
    // x inside [first, last] (NaN is not).
    __m256 inside(__m256 x) const
    {
        return _mm256_and_ps(_mm256_cmp_ps(x, firstValue_, _CMP_GE_OQ), _mm256_cmp_ps(x, lastValue_, _CMP_LE_OQ));
    }

    // The eight values at `out` from their intervals and fractions (values outside the range
    // looked up the range's start: they take `below` or `above` instead).
    void finish(__m256 x, __m256 inside, __m256i interval, __m256 fraction, float* out) const
    {
        alignas(32) int32_t index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), interval);
        // (a, step) of values 0-1 and 4-5 in the first register, 2-3 and 6-7 in the second, so
        // that the shuffles give a and step in value order.
        const uint64_t* const* table = tables_.intervals;
        const __m256 even = _mm256_set_m128(pairsAt(table[0], index[4], table[1], index[5]),
                                            pairsAt(table[0], index[0], table[1], index[1]));
        const __m256 odd = _mm256_set_m128(pairsAt(table[2], index[6], table[3], index[7]),
                                           pairsAt(table[2], index[2], table[3], index[3]));
        const __m256 a = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 step = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 line = _mm256_add_ps(a, _mm256_mul_ps(fraction, step));
        // Below the range or NaN: `below`; above it: `above`.
        const __m256 outside = _mm256_blendv_ps(above_, below_, _mm256_cmp_ps(x, firstValue_, _CMP_NGE_UQ));
        _mm256_storeu_ps(out, _mm256_blendv_ps(_mm256_blendv_ps(outside, line, inside), x, keep_));
        // A NaN line: an interval evaluated exactly (or NaN samples), through the function.
        int again = _mm256_movemask_ps(_mm256_andnot_ps(keep_, _mm256_and_ps(inside, _mm256_cmp_ps(line, line, _CMP_UNORD_Q))));
        while (again != 0) {
            const int lane = __builtin_ctz(unsigned(again));
            again &= again - 1;
            out[lane] = tables_.value(tables_.owner, uint32_t(lane % 4), x[lane]);
        }
    }

private:
    static __m256 twice(const float* four) { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(four)); }

    const SampledLaneTables& tables_;
    __m256 firstValue_, lastValue_, below_, above_, keep_;
};

} // namespace

std::size_t mapSampledLanesAvx2(const SampledLaneTables& tables, const float* in, float* out, std::size_t count)
{
    const EightValues eight(tables);
    std::size_t k = 0;
    if (tables.floatSteps) {
        const __m256 scale = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(tables.floatScale));
        const __m256i lastInterval = _mm256_set1_epi32(intervals - 1);
        for (; k + 8 <= count; k += 8) {
            const __m256 x = _mm256_loadu_ps(in + k);
            const __m256 inside = eight.inside(x);
            const __m256 s = _mm256_mul_ps(_mm256_blendv_ps(eight.firstValue(), x, inside), scale);
            const __m256i interval = _mm256_min_epi32(_mm256_cvttps_epi32(s), lastInterval);
            eight.finish(x, inside, interval, _mm256_sub_ps(s, _mm256_cvtepi32_ps(interval)), out + k);
        }
        return k;
    }
    const __m256d first = _mm256_load_pd(tables.first);
    const __m256d scale = _mm256_load_pd(tables.scale);
    const __m128i lastInterval = _mm_set1_epi32(intervals - 1);
    for (; k + 8 <= count; k += 8) {
        const __m256 x = _mm256_loadu_ps(in + k);
        const __m256 inside = eight.inside(x);
        // Values outside the range look up the range's start, and are replaced.
        const __m256 at = _mm256_blendv_ps(eight.firstValue(), x, inside);
        const __m256d sLow = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(at)), first), scale);
        const __m256d sHigh = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(at, 1)), first), scale);
        // s >= 0 here; the interval is min(trunc(s), intervals - 1) and the fraction s minus it.
        const __m128i iLow = _mm_min_epi32(_mm256_cvttpd_epi32(sLow), lastInterval);
        const __m128i iHigh = _mm_min_epi32(_mm256_cvttpd_epi32(sHigh), lastInterval);
        const __m256 fraction = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(sHigh, _mm256_cvtepi32_pd(iHigh))),
                                                _mm256_cvtpd_ps(_mm256_sub_pd(sLow, _mm256_cvtepi32_pd(iLow))));
        eight.finish(x, inside, _mm256_set_m128i(iHigh, iLow), fraction, out + k);
    }
    return k;
}

} // namespace Vornik::QuelmCpu
