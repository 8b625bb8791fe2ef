// The RGBA8 byte table lookups 32 texels an iteration with AVX2 byte shuffles. The texels are
// transposed into one register per channel (32 indices each); a shuffle looks up the low four
// bits of an index in a 16-byte piece of the table, and gives 0 where bit 7 is set. So piece k
// shuffled with the indices and piece k + 8 with bit 7 flipped, ORed, are the candidates of
// both halves, and three rounds of blends on bits 4, 5 and 6 pick each index's piece: 16
// shuffles and 7 blends for 32 bytes, where gathers (four per eight texels) were slower than
// the scalar loop. Compiled for AVX2: only reached through hostSimdLevel().
#include "platform/quelm_engine/src/kernels/point/ByteTableRows.h"

#include <immintrin.h>

#include <cstddef>

namespace Vornik::QuelmCpu {

namespace {

// 32 indices through one 256-byte table.
__m256i lookUp32(__m256i indices, const uint8_t* table)
{
    const __m256i flipped = _mm256_xor_si256(indices, _mm256_set1_epi8(char(0x80)));
    const auto piece = [&](int k) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    };
    __m256i candidates[8];
    for (int k = 0; k < 8; ++k)
        candidates[k] = _mm256_or_si256(_mm256_shuffle_epi8(piece(k), indices), _mm256_shuffle_epi8(piece(k + 8), flipped));
    // A blend takes each byte's bit 7: bits 4, 5 and 6 shifted there (16-bit shifts keep every
    // byte's own bits in its bit 7).
    const __m256i bit4 = _mm256_slli_epi16(indices, 3), bit5 = _mm256_slli_epi16(indices, 2),
                  bit6 = _mm256_slli_epi16(indices, 1);
    for (int k = 0; k < 4; ++k)
        candidates[k] = _mm256_blendv_epi8(candidates[2 * k], candidates[2 * k + 1], bit4);
    for (int k = 0; k < 2; ++k)
        candidates[k] = _mm256_blendv_epi8(candidates[2 * k], candidates[2 * k + 1], bit5);
    return _mm256_blendv_epi8(candidates[0], candidates[1], bit6);
}

// A 4 x 4 transpose of dwords in each 128-bit lane (its own inverse).
void transpose(__m256i& a, __m256i& b, __m256i& c, __m256i& d)
{
    const __m256i ab0 = _mm256_unpacklo_epi32(a, b), ab1 = _mm256_unpackhi_epi32(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi32(c, d), cd1 = _mm256_unpackhi_epi32(c, d);
    a = _mm256_unpacklo_epi64(ab0, cd0);
    b = _mm256_unpackhi_epi64(ab0, cd0);
    c = _mm256_unpacklo_epi64(ab1, cd1);
    d = _mm256_unpackhi_epi64(ab1, cd1);
}

} // namespace

void lookUpByteTablesAvx2(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width)
{
    // Within each 16 bytes: the four bytes of channel c together in dword c (its own inverse).
    const __m256i byChannel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                               9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    uint32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const auto* from = reinterpret_cast<const __m256i*>(in + 4 * std::size_t(x));
        __m256i v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = _mm256_shuffle_epi8(_mm256_loadu_si256(from + i), byChannel);
        // Register c now holds channel c of all 32 texels (in an order the same steps undo).
        transpose(v[0], v[1], v[2], v[3]);
        for (int c = 0; c < 4; ++c)
            v[c] = lookUp32(v[c], tables + 256 * c);
        transpose(v[0], v[1], v[2], v[3]);
        auto* to = reinterpret_cast<__m256i*>(out + 4 * std::size_t(x));
        for (int i = 0; i < 4; ++i)
            _mm256_storeu_si256(to + i, _mm256_shuffle_epi8(v[i], byChannel));
    }
    lookUpByteTablesSse2(in + 4 * std::size_t(x), out + 4 * std::size_t(x), tables, width - x);
}

} // namespace Vornik::QuelmCpu
