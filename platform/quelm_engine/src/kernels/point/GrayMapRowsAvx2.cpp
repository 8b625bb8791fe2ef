// The RGBA8 gray-level table lookups eight texels a register. Compiled for AVX2: only reached
// through hostSimdLevel().
#include "platform/quelm_engine/src/kernels/point/GrayMapRows.h"

#include <immintrin.h>

#include <cstddef>

namespace Vornik::QuelmCpu {

uint32_t copyLevelTexelGroupsAvx2(const uint8_t* in, uint8_t* out, const uint8_t* texels, uint32_t width)
{
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i ones8 = _mm256_set1_epi8(1);
    const __m256i ones16 = _mm256_set1_epi16(1);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i rgb =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * std::size_t(x))), colour);
        // r + g and b + 0 as 16-bit pairs (the bytes are unsigned, at most 510), then their sum.
        const __m256i levels = _mm256_madd_epi16(_mm256_maddubs_epi16(rgb, ones8), ones16);
        const __m256i looked = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), levels, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * std::size_t(x)), looked);
    }
    return x;
}

} // namespace Vornik::QuelmCpu
