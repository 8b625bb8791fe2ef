// The RGBA8 byte table lookups 64 bytes a register. A 256-entry table is four registers; a
// two-register byte permute (vpermi2b) looks up the low seven bits of every index in one
// 128-byte half, and bit 7 picks the half. The permute's masked form keeps the index where the
// mask is clear, so the eight permutes of a register (four channels, two halves) each replace
// only their own bytes, every byte exactly once. Compiled for AVX-512 BW and VBMI: only reached
// through hostSimdLevel(SimdLevel::Avx512Vbmi).
#include "platform/quelm_engine/src/kernels/ByteTableRows.h"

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
        __m512i bytes = indices;
        for (uint32_t c = 0; c < 4; ++c) {
            bytes = _mm512_mask2_permutex2var_epi8(quarter[c][0], bytes, channel[c] & ~high, quarter[c][1]);
            bytes = _mm512_mask2_permutex2var_epi8(quarter[c][2], bytes, channel[c] & high, quarter[c][3]);
        }
        return bytes;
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
