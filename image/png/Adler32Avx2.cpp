#include "image/png/Adler32Avx2.h"

#include "image/png/Adler32Blocks.h"

#include <immintrin.h>

namespace Zelk::Image::Codec {

namespace {

uint64_t laneSum32(__m256i v)
{
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    uint64_t sum = 0;
    for (uint32_t lane : lanes)
        sum += lane;
    return sum;
}

// A block's sums thirty-two bytes a step, as the SSE2 loop's sixteen.
Adler32Blocks::BlockSums blockSumsAvx2(const uint8_t* bytes, std::size_t block)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    // Byte j of a step weighs 32 - j in the second sum of that step.
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    __m256i sums = zero, earlier = zero, weighted = zero;
    for (std::size_t at = 0; at < block; at += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        earlier = _mm256_add_epi32(earlier, sums);
        sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
        weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    return {laneSum32(sums), 32 * laneSum32(earlier) + laneSum32(weighted)};
}

} // namespace

uint32_t adler32UpdateAvx2(uint32_t adler, const uint8_t* bytes, std::size_t size)
{
    return Adler32Blocks::update<32>(adler, bytes, size, blockSumsAvx2);
}

} // namespace Zelk::Image::Codec
