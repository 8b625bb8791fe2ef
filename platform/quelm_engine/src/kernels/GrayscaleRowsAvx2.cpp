// The grayscale conversion of integer rows eight texels a register, with the bits of the
// baseline's row loads and weights: the same single-precision operations per value in the
// same order (no FMA). Compiled for AVX2: only reached through hostSimdLevel().
#include "platform/quelm_engine/src/kernels/GrayscaleRows.h"

#include <immintrin.h>

#include <cstddef>

namespace Vornik::QuelmCpu {

namespace {

template <bool Flatten>
struct GrayLanes {
    explicit GrayLanes(const GrayWeights& weights)
        : r(_mm256_set1_ps(weights.w[0])), g(_mm256_set1_ps(weights.w[1])), b(_mm256_set1_ps(weights.w[2])),
          a(_mm256_set1_ps(weights.w[3])), matte(_mm256_set1_ps(weights.matte))
    {
    }

    __m256 operator()(__m256 red, __m256 green, __m256 blue, __m256 alpha) const
    {
        const __m256 v = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(r, red), _mm256_mul_ps(g, green)), _mm256_mul_ps(b, blue)),
            _mm256_mul_ps(a, alpha));
        if constexpr (!Flatten)
            return v;
        return _mm256_add_ps(matte, _mm256_mul_ps(_mm256_sub_ps(v, matte), alpha));
    }

    __m256 r, g, b, a, matte;
};

// Channel codes in int32 lanes as floats over max.
inline __m256 unit(__m256i codes, __m256 max)
{
    return _mm256_div_ps(_mm256_cvtepi32_ps(codes), max);
}

template <bool Flatten>
uint32_t rgba8Groups(const uint8_t* rgba, float* gray, uint32_t width, const GrayWeights& weights)
{
    const GrayLanes<Flatten> lanes(weights);
    const __m256 max = _mm256_set1_ps(255.0f);
    const __m256i low = _mm256_set1_epi32(0xFF);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * std::size_t(x)));
        const __m256 r = unit(_mm256_and_si256(t, low), max);
        const __m256 g = unit(_mm256_and_si256(_mm256_srli_epi32(t, 8), low), max);
        const __m256 b = unit(_mm256_and_si256(_mm256_srli_epi32(t, 16), low), max);
        const __m256 a = unit(_mm256_srli_epi32(t, 24), max);
        _mm256_storeu_ps(gray + x, lanes(r, g, b, a));
    }
    return x;
}

template <bool Flatten>
uint32_t gray16Groups(const uint16_t* codes, float* gray, uint32_t width, const GrayWeights& weights)
{
    const GrayLanes<Flatten> lanes(weights);
    const __m256 max = _mm256_set1_ps(65535.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256 v =
            unit(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + x))), max);
        _mm256_storeu_ps(gray + x, lanes(v, v, v, one));
    }
    return x;
}

} // namespace

uint32_t grayOfRgba8GroupsAvx2(const uint8_t* rgba, float* gray, uint32_t width, const GrayWeights& weights)
{
    return weights.flatten ? rgba8Groups<true>(rgba, gray, width, weights)
                           : rgba8Groups<false>(rgba, gray, width, weights);
}

uint32_t grayOfGray16GroupsAvx2(const uint16_t* codes, float* gray, uint32_t width, const GrayWeights& weights)
{
    return weights.flatten ? gray16Groups<true>(codes, gray, width, weights)
                           : gray16Groups<false>(codes, gray, width, weights);
}

} // namespace Vornik::QuelmCpu
