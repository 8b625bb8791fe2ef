// The RGBA8 byte shuffle eight texels a register: one byte shuffle of each input's texels
// (indices of 0x80 give 0) and their union; from two Gray16 inputs, one byte shuffle of both
// inputs' eight 8-bit codes. Compiled for AVX2: only reached through hostSimdLevel().
#include "platform/quelm_engine/src/kernels/point/ChannelShuffleRows.h"

#include <immintrin.h>

#include <cstddef>

namespace Vornik::QuelmCpu {

namespace {

// The byte indices of one input: output byte k of texel t (within a 128-bit half, which the
// shuffle stays in) takes byte lane[k] of that texel, or none.
__m256i byteIndices(const ChannelRouting& routing, uint32_t input)
{
    alignas(32) uint8_t indices[32];
    for (uint32_t t = 0; t < 8; ++t)
        for (uint32_t k = 0; k < 4; ++k)
            indices[4 * t + k] = routing.source[k] == input ? uint8_t(4 * (t % 4) + routing.lane[k]) : uint8_t(0x80);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(indices));
}

// Output byte k of texel t from the 8-bit codes of eight texels of both inputs (first input
// in bytes 0-7, second in 8-15, the same in both halves): code t of the routed input, or none
// for zeros and a gray input's alpha, which `opaque` then sets to 255.
__m256i grayByteIndices(const ChannelRouting& routing, __m256i& opaque)
{
    alignas(32) uint8_t indices[32];
    alignas(32) uint8_t alpha[32];
    for (uint32_t t = 0; t < 8; ++t)
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t source = routing.source[k];
            const bool code = source < 2 && routing.lane[k] < 3;
            indices[4 * t + k] = code ? uint8_t(8 * source + t) : uint8_t(0x80);
            alpha[4 * t + k] = source < 2 && !code ? 0xFF : 0;
        }
    opaque = _mm256_load_si256(reinterpret_cast<const __m256i*>(alpha));
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(indices));
}

inline __m128i eightBitCodes(const uint16_t* gray)
{
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray));
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_adds_epu16(words, _mm_set1_epi16(128)), _mm_set1_epi16(short(65281))), 8);
}

} // namespace

uint32_t shuffleGray16GroupsAvx2(const uint16_t* first, const uint16_t* second, uint8_t* out, uint32_t width,
                                 const ChannelRouting& routing)
{
    __m256i opaque;
    const __m256i indices = grayByteIndices(routing, opaque);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i codes = _mm_packus_epi16(eightBitCodes(first + x), eightBitCodes(second + x));
        const __m256i texels = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(codes), indices);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * std::size_t(x)), _mm256_or_si256(texels, opaque));
    }
    return x;
}

uint32_t shuffleByteGroupsAvx2(const uint8_t* first, const uint8_t* second, uint8_t* out, uint32_t width,
                               const ChannelRouting& routing)
{
    const __m256i fromFirst = byteIndices(routing, 0);
    const __m256i fromSecond = byteIndices(routing, 1);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 4 * std::size_t(x)));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + 4 * std::size_t(x)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * std::size_t(x)),
                            _mm256_or_si256(_mm256_shuffle_epi8(p, fromFirst), _mm256_shuffle_epi8(q, fromSecond)));
    }
    return x;
}

} // namespace Vornik::QuelmCpu
