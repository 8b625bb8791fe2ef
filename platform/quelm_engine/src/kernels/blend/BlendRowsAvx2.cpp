// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel(). The mode loops of BlendRowsImpl.h vectorise eight values a register here;
// the combinations take two texels a register, each half computed as the baseline's one
// texel, and the odd texel at a row's end goes through the baseline's loop.
#include "platform/quelm_engine/src/kernels/blend/BlendRows.h"
#include "platform/quelm_engine/src/kernels/blend/BlendRowsImpl.h"

#include <immintrin.h>

namespace Vornik::QuelmCpu {

namespace {

// lo in the four lanes of the first texel, hi in those of the second.
inline __m256 halves(float lo, float hi)
{
    return _mm256_set_m128(_mm_set1_ps(hi), _mm_set1_ps(lo));
}

void combinePairs(BlendAlpha alpha, const float* d, const float* s, const float* f, const float* op, float* out,
                  uint32_t width)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 alphaLanes = _mm256_castsi256_ps(_mm256_set_epi32(-1, 0, 0, 0, -1, 0, 0, 0));
    const auto withAlpha = [&](__m256 rgb, __m256 a) { return _mm256_blendv_ps(rgb, a, alphaLanes); };
    const uint32_t pairs = width & ~1u;
    switch (alpha) {
    case BlendAlpha::SourceAlpha:
        for (uint32_t x = 0; x < pairs; x += 2) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const __m256 k = halves(op[x] * s[i + 3], op[x + 1] * s[i + 7]);
            const __m256 dv = _mm256_loadu_ps(d + i);
            const __m256 rgb = _mm256_add_ps(dv, _mm256_mul_ps(k, _mm256_sub_ps(_mm256_loadu_ps(f + i), dv)));
            const __m256 a = _mm256_add_ps(dv, _mm256_mul_ps(k, _mm256_sub_ps(one, dv)));
            _mm256_storeu_ps(out + i, withAlpha(rgb, a));
        }
        break;
    case BlendAlpha::IgnoreAlpha:
        for (uint32_t x = 0; x < pairs; x += 2) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const __m256 dv = _mm256_loadu_ps(d + i);
            _mm256_storeu_ps(out + i, _mm256_add_ps(dv, _mm256_mul_ps(halves(op[x], op[x + 1]),
                                                                      _mm256_sub_ps(_mm256_loadu_ps(f + i), dv))));
        }
        break;
    case BlendAlpha::Straight:
        for (uint32_t x = 0; x < pairs; x += 2) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const float k0 = op[x] * s[i + 3], k1 = op[x + 1] * s[i + 7];
            const float da0 = d[i + 3], da1 = d[i + 7];
            const float a0 = k0 + da0 * (1.0f - k0), a1 = k1 + da1 * (1.0f - k1);
            // Divided by a stand-in where a = 0 and then cleared, as the baseline does.
            const __m256 covered = _mm256_castsi256_ps(
                _mm256_set_m128i(_mm_set1_epi32(a1 != 0.0f ? -1 : 0), _mm_set1_epi32(a0 != 0.0f ? -1 : 0)));
            const __m256 divisor = halves(a0 != 0.0f ? a0 : 1.0f, a1 != 0.0f ? a1 : 1.0f);
            const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(halves(1.0f - da0, 1.0f - da1), _mm256_loadu_ps(s + i)),
                                               _mm256_mul_ps(halves(da0, da1), _mm256_loadu_ps(f + i)));
            const __m256 sum = _mm256_add_ps(_mm256_mul_ps(halves(k0, k1), mixed),
                                             _mm256_mul_ps(halves((1.0f - k0) * da0, (1.0f - k1) * da1), _mm256_loadu_ps(d + i)));
            const __m256 rgb = _mm256_and_ps(covered, _mm256_div_ps(sum, divisor));
            _mm256_storeu_ps(out + i, withAlpha(rgb, halves(a0, a1)));
        }
        break;
    case BlendAlpha::Premultiplied:
        for (uint32_t x = 0; x < pairs; x += 2) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const __m256 keep = halves(1.0f - op[x] * s[i + 3], 1.0f - op[x + 1] * s[i + 7]);
            _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_mul_ps(halves(op[x], op[x + 1]), _mm256_loadu_ps(s + i)),
                                                    _mm256_mul_ps(keep, _mm256_loadu_ps(d + i))));
        }
        break;
    }
    combineTexels(alpha, d, s, f, op, out, pairs, width);
}

} // namespace

const BlendRows& blendRowsAvx2()
{
    static const BlendRows rows{applyBlendMode, combinePairs, mixGray};
    return rows;
}

} // namespace Vornik::QuelmCpu
