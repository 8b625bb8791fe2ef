// The RGBA8 byte table lookups 64 bytes a register. A 256-entry table is four registers; a
// two-register byte permute (vpermi2b) looks up the low seven bits of every index in one
// 128-byte half. The eight permutes of a register (four channels, two halves) are independent,
// and blends pick each byte's half by its bit 7 and its channel by its place, so the permutes
// overlap instead of waiting on each other. Compiled for AVX-512 BW and VBMI: only reached
// through hostSimdLevel(SimdLevel::Avx512Vbmi).
#include "platform/quelm_engine/src/kernels/point/ByteTableRows.h"

#include <immintrin.h>

#include <cstddef>

namespace Vornik::QuelmCpu {

void lookUpByteTablesAvx512Vbmi(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width)
{
    __m512i quarter[4][4];
    __mmask64 channel[4];
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t q = 0; q < 4; ++q)
            quarter[c][q] = _mm512_loadu_si512(tables + 256 * c + 64 * q);
        channel[c] = 0x1111111111111111ull << c;
    }
    const auto lookUp = [&](__m512i indices) {
        const __mmask64 high = _mm512_movepi8_mask(indices);
        __m512i byChannel[4];
        for (uint32_t c = 0; c < 4; ++c)
            byChannel[c] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(quarter[c][0], indices, quarter[c][1]),
                                                  _mm512_permutex2var_epi8(quarter[c][2], indices, quarter[c][3]));
        const __m512i lower = _mm512_mask_blend_epi8(channel[1], byChannel[0], byChannel[1]);
        const __m512i upper = _mm512_mask_blend_epi8(channel[3], byChannel[2], byChannel[3]);
        return _mm512_mask_blend_epi8(channel[2] | channel[3], lower, upper);
    };
    const std::size_t count = 4 * std::size_t(width);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64)
        _mm512_storeu_si512(out + i, lookUp(_mm512_loadu_si512(in + i)));
    if (i < count) {
        // Masked loads and stores touch no byte past the row.
        const __mmask64 rest = ~0ull >> (64 - (count - i));
        _mm512_mask_storeu_epi8(out + i, rest, lookUp(_mm512_maskz_loadu_epi8(rest, in + i)));
    }
}

} // namespace Vornik::QuelmCpu
