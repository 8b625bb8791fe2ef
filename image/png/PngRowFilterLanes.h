// 128-bit and 256-bit lanes for the row filters' loops (PngRowFilterImpl.h).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// Internal linkage, as in PngRowFilterImpl.h.
namespace Zelk::Image::Codec::RowFilterLanes {
namespace {

// Puts SSE2 and AVX2 integer intrinsics behind the same static names, so that a loop written
// against Vector and bytes can run at either width. Bytes are loaded, filtered in 8-bit lanes or
// widened to 16 bits and packed back, then stored. To score a row, weightSums turns each vector of
// residuals into 64-bit partial sums, add64 accumulates them and total folds the accumulator into
// one number. Nothing here holds state.
struct Sse2 {
    using Vector = __m128i;
    static constexpr std::size_t bytes = 16;
    // Unaligned load: p needs no alignment, but all 16 bytes from it must be readable.
    static Vector load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Vector zero() { return _mm_setzero_si128(); }
    static Vector ones8() { return _mm_set1_epi8(1); }
    static Vector sub8(Vector a, Vector b) { return _mm_sub_epi8(a, b); }
    // Rounds up, (a + b + 1) >> 1: 3 and 4 give 4. Subtracting (a ^ b) & 1 gives the rounded-down
    // mean, 3.
    static Vector avg8(Vector a, Vector b) { return _mm_avg_epu8(a, b); }
    static Vector andBits(Vector a, Vector b) { return _mm_and_si128(a, b); }
    // Complements the first operand, not the second: (~a) & b.
    static Vector andNot(Vector a, Vector b) { return _mm_andnot_si128(a, b); }
    static Vector orBits(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector xorBits(Vector a, Vector b) { return _mm_xor_si128(a, b); }
    static Vector lowWords(Vector v) { return _mm_unpacklo_epi8(v, zero()); }
    static Vector highWords(Vector v) { return _mm_unpackhi_epi8(v, zero()); }
    // Saturates signed words to 0..255 (300 becomes 255, -5 becomes 0), so words meant to wrap
    // modulo 256 must be masked first.
    static Vector pack16(Vector low, Vector high) { return _mm_packus_epi16(low, high); }
    static Vector add16(Vector a, Vector b) { return _mm_add_epi16(a, b); }
    static Vector sub16(Vector a, Vector b) { return _mm_sub_epi16(a, b); }
    static Vector max16(Vector a, Vector b) { return _mm_max_epi16(a, b); }
    // Signed compare; a lane becomes all ones where a > b, else zero, ready as a mask for andBits
    // and andNot.
    static Vector greater16(Vector a, Vector b) { return _mm_cmpgt_epi16(a, b); }
    static Vector add64(Vector a, Vector b) { return _mm_add_epi64(a, b); }
    // The bytes' weights min(v, -v) summed in 64-bit lanes.
    static Vector weightSums(Vector v) { return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero(), v)), zero()); }
    static std::size_t total(Vector v)
    {
        return std::size_t(_mm_cvtsi128_si64(v)) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    }
};

#ifdef __AVX2__
struct Avx2 {
    using Vector = __m256i;
    static constexpr std::size_t bytes = 32;
    static Vector load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vector zero() { return _mm256_setzero_si256(); }
    static Vector ones8() { return _mm256_set1_epi8(1); }
    static Vector sub8(Vector a, Vector b) { return _mm256_sub_epi8(a, b); }
    static Vector avg8(Vector a, Vector b) { return _mm256_avg_epu8(a, b); }
    static Vector andBits(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector andNot(Vector a, Vector b) { return _mm256_andnot_si256(a, b); }
    static Vector orBits(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static Vector xorBits(Vector a, Vector b) { return _mm256_xor_si256(a, b); }
    // Unpacks within each 128-bit half, giving bytes 0-7 and 16-23, not 0-15. pack16 also works by
    // halves, so packing lowWords with highWords restores the byte order.
    static Vector lowWords(Vector v) { return _mm256_unpacklo_epi8(v, zero()); }
    static Vector highWords(Vector v) { return _mm256_unpackhi_epi8(v, zero()); }
    static Vector pack16(Vector low, Vector high) { return _mm256_packus_epi16(low, high); }
    static Vector add16(Vector a, Vector b) { return _mm256_add_epi16(a, b); }
    static Vector sub16(Vector a, Vector b) { return _mm256_sub_epi16(a, b); }
    static Vector max16(Vector a, Vector b) { return _mm256_max_epi16(a, b); }
    static Vector greater16(Vector a, Vector b) { return _mm256_cmpgt_epi16(a, b); }
    static Vector add64(Vector a, Vector b) { return _mm256_add_epi64(a, b); }
    // Negation wraps in 8 bits, so a byte of 250 weighs min(250, 6) = 6 and 128 weighs most, 128.
    // Each 64-bit lane sums eight bytes, at most 1024.
    static Vector weightSums(Vector v)
    {
        return _mm256_sad_epu8(_mm256_min_epu8(v, _mm256_sub_epi8(zero(), v)), zero());
    }
    static std::size_t total(Vector v)
    {
        // Adds the upper half's two sums to the lower half's, leaving two lanes to add as in Sse2.
        const __m128i sum = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        return std::size_t(_mm_cvtsi128_si64(sum)) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
    }
};
#endif

} // namespace
} // namespace Zelk::Image::Codec::RowFilterLanes
