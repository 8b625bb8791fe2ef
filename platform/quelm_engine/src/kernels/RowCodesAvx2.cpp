// The row code conversions of RowAccess.cpp eight values a register, with the same bits: loads
// give the quotient of code and max, which the baseline's double products round to, through the
// two float products of codeQuotient (on the processors measured vdivps of eight floats cost
// half the double products and their conversions, and codeQuotient less than the division), and
// for 8-bit codes through byteQuotient, the conversion the colour code rows use;
// stores clamp, scale, add a half and truncate as the baseline does. Compiled for AVX2: only
// reached through hostSimdLevel().
#include "platform/quelm_engine/src/kernels/CodeLanes.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/RowCodes.h"

#include <immintrin.h>

#include <cstdint>

namespace Vornik::QuelmCpu {

namespace {

// max(v, 0) sends NaN to 0 (maxps keeps its second operand unless the first is greater).
inline __m256i quantisedEight(const float* values, __m256 max)
{
    const __m256 clamped =
        _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(values), _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, max), _mm256_set1_ps(0.5f)));
}

inline int32_t quantised(float value, float max)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; // NaN -> 0
    return static_cast<int32_t>(clamped * max + 0.5f);
}

// Eight codes of type Code widened to int32 lanes.
template <class Code>
__m256i widenEight(const Code* codes)
{
    const __m128i loaded = sizeof(Code) == 1 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes))
                                             : _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes));
    return sizeof(Code) == 1 ? _mm256_cvtepu8_epi32(loaded) : _mm256_cvtepu16_epi32(loaded);
}

template <class Code>
constexpr float maxOf = sizeof(Code) == 1 ? 255.0f : 65535.0f;

template <class Code>
void loadCodes(const Code* codes, float* values, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i widened = widenEight(codes + i);
        if constexpr (sizeof(Code) == 1)
            _mm256_storeu_ps(values + i, __m256(byteQuotient<Lanes8>(repeatedByte(LaneInts8(widened), 0))));
        else
            _mm256_storeu_ps(values + i, codeQuotient(_mm256_cvtepi32_ps(widened), maxOf<Code>));
    }
    for (; i < count; ++i)
        values[i] = static_cast<float>(codes[i]) / maxOf<Code>;
}

// The codes lie in [0, 255] and [0, 65535]: the saturating packs keep them; the packs work in
// 128-bit halves, so the 64-bit quarters are put back in order.
template <class Code>
void storeCodes(const float* values, Code* codes, uint32_t count)
{
    const __m256 max = _mm256_set1_ps(maxOf<Code>);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i low = quantisedEight(values + i, max), high = quantisedEight(values + i + 8, max);
        if constexpr (sizeof(Code) == 1) {
            const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
            const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), bytes);
        } else {
            const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + i), words);
        }
    }
    for (; i < count; ++i)
        codes[i] = static_cast<Code>(quantised(values[i], maxOf<Code>));
}

} // namespace

const RowCodeConversions& rowCodeConversionsAvx2()
{
    static const RowCodeConversions conversions{loadCodes<uint8_t>, loadCodes<uint16_t>, storeCodes<uint8_t>,
                                                storeCodes<uint16_t>};
    return conversions;
}

} // namespace Vornik::QuelmCpu
