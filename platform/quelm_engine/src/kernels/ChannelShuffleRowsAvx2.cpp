// The RGBA8 byte shuffle eight texels a register: one byte shuffle of each input's texels
// (indices of 0x80 give 0) and their union. Compiled for AVX2: only reached through
// hostSimdLevel().
#include "platform/quelm_engine/src/kernels/ChannelShuffleRows.h"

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

} // namespace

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
