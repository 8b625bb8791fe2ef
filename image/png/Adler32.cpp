#include "image/png/Adler32.h"

#include "image/ProcessorFeatures.h"

#include "image/png/Adler32Avx2.h"
#include "image/png/Adler32Blocks.h"

#include <emmintrin.h>

namespace Zelk::Image::Codec {

namespace {

uint64_t laneSum32(__m128i v)
{
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
}

// A block's sums sixteen bytes a step: the sums of the steps before each step (times 16) and
// the weighted bytes of each step.
Adler32Blocks::BlockSums blockSumsSse2(const uint8_t* bytes, std::size_t block)
{
    const __m128i zero = _mm_setzero_si128();
    // Byte j of a step weighs 16 - j in the second sum of that step.
    const __m128i lowWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i highWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i sums = zero;     // bytes so far, in the two 64-bit lanes
    __m128i earlier = zero;  // the sums before each step, added up
    __m128i weighted = zero; // each step's bytes by their weight
    for (std::size_t at = 0; at < block; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        earlier = _mm_add_epi32(earlier, sums);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), lowWeights));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), highWeights));
    }
    return {laneSum32(sums), 16 * laneSum32(earlier) + laneSum32(weighted)};
}

} // namespace

uint32_t adler32Update(uint32_t adler, const uint8_t* bytes, std::size_t size)
{
    if (processorHasAvx2())
        return adler32UpdateAvx2(adler, bytes, size);
    return Adler32Blocks::update<16>(adler, bytes, size, blockSumsSse2);
}

} // namespace Zelk::Image::Codec
