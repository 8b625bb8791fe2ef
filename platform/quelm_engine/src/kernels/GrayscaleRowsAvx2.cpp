// The grayscale conversion of integer rows eight texels a register, with the bits of the
// baseline's row loads and weights: the same single-precision operations per value in the
// same order (no FMA). Compiled for AVX2: only reached through hostSimdLevel().
#include "platform/quelm_engine/src/kernels/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/GrayscaleRows.h"

#include <immintrin.h>

#include <cstddef>

namespace Vornik::QuelmCpu {

namespace {

// Channel codes in int32 lanes as floats over max.
inline Lanes8 unit(__m256i codes, __m256 max)
{
    return _mm256_div_ps(_mm256_cvtepi32_ps(codes), max);
}

// RGBA8 texels (Code uint8_t) or Gray16 codes read as (v, v, v, 1); the weights are a local
// copy, kept in registers across the stores.
template <bool Flatten, class Code>
uint32_t grayGroups(const Code* codes, float* gray, uint32_t width, const GrayWeights& weights)
{
    const GrayWeights w = weights;
    const __m256 max = _mm256_set1_ps(sizeof(Code) == 1 ? 255.0f : 65535.0f);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        Lanes8 v;
        if constexpr (sizeof(Code) == 1) {
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + 4 * std::size_t(x)));
            const __m256i low = _mm256_set1_epi32(0xFF);
            v = w.gray<Flatten>(unit(_mm256_and_si256(t, low), max), unit(_mm256_and_si256(_mm256_srli_epi32(t, 8), low), max),
                                unit(_mm256_and_si256(_mm256_srli_epi32(t, 16), low), max),
                                unit(_mm256_srli_epi32(t, 24), max));
        } else {
            const Lanes8 g = unit(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + x))), max);
            v = w.gray<Flatten>(g, g, g, Lanes::splat<Lanes8>(1.0f));
        }
        _mm256_storeu_ps(gray + x, v);
    }
    return x;
}

} // namespace

uint32_t grayOfRgba8GroupsAvx2(const uint8_t* rgba, float* gray, uint32_t width, const GrayWeights& weights)
{
    return weights.flatten ? grayGroups<true>(rgba, gray, width, weights) : grayGroups<false>(rgba, gray, width, weights);
}

uint32_t grayOfGray16GroupsAvx2(const uint16_t* codes, float* gray, uint32_t width, const GrayWeights& weights)
{
    return weights.flatten ? grayGroups<true>(codes, gray, width, weights) : grayGroups<false>(codes, gray, width, weights);
}

} // namespace Vornik::QuelmCpu
