/*
 * Turns a filtered PNG row back into pixel bytes, writing each result over its input. The
 * predictors draw on bytes already restored to the left and on the restored row above, so rows go
 * top to bottom and bytes left to right. Sums wrap modulo 256. Paeth has a vector path for pixels
 * of 3 and 4 bytes and a scalar loop for the other sizes.
 */
#include "image/png/PngUnfilter.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Zelk::Image::Codec {

bool unfilterPngRow(unsigned filter, unsigned char* row, const unsigned char* prior, size_t length, size_t bpp)
{
    switch (filter) {
    case 0: return true;
    case 1:
        // The first pixel has no left neighbour and stays as stored; starting at bpp also keeps i
        // - bpp from wrapping below zero.
        for (size_t i = bpp; i < length; ++i)
            row[i] = uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i)
            row[i] = uint8_t(row[i] + prior[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bpp; ++i)
            row[i] = uint8_t(row[i] + (prior[i] >> 1));
        // The sum is halved at full width before it is cut to a byte: 200 and 101 give 301, then
        // 150.
        for (size_t i = bpp; i < length; ++i)
            row[i] = uint8_t(row[i] + ((unsigned(row[i - bpp]) + prior[i]) >> 1));
        return true;
    case 4: {
        // With left and upper-left taken as 0, the Paeth choice comes out as the byte above, so
        // the first pixel needs no comparison.
        for (size_t i = 0; i < bpp; ++i)
            row[i] = uint8_t(row[i] + prior[i]);
        if (bpp == 4 || bpp == 3) {
            // libpng's SSE2 form: a pixel at a time on 16-bit lanes.
            const __m128i zero = _mm_setzero_si128();
            auto load = [bpp](const unsigned char* p) {
                uint32_t v = 0;
                // Copies only the pixel's own bytes; for 3-byte pixels the fourth lane stays 0 and
                // nothing past the pixel is read.
                std::memcpy(&v, p, bpp);
                return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
            };
            __m128i a = load(row), c = load(prior);
            for (size_t i = bpp; i + bpp <= length; i += bpp) {
                const __m128i b = load(prior + i);
                const __m128i x = load(row + i);
                const __m128i pa0 = _mm_sub_epi16(b, c);
                const __m128i pb0 = _mm_sub_epi16(a, c);
                const __m128i pc0 = _mm_add_epi16(pa0, pb0);
                // SSE2 has no 16-bit absolute value, so the larger of x and -x stands in for it.
                const __m128i pa = _mm_max_epi16(pa0, _mm_sub_epi16(zero, pa0));
                const __m128i pb = _mm_max_epi16(pb0, _mm_sub_epi16(zero, pb0));
                const __m128i pc = _mm_max_epi16(pc0, _mm_sub_epi16(zero, pc0));
                // a when pa <= pb and pa <= pc, else b when pb <= pc, else c.
                const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
                const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
                __m128i nearest = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
                nearest = _mm_or_si128(_mm_and_si128(notA, nearest), _mm_andnot_si128(notA, a));
                // The mask gives the modulo-256 wrap: 200 + 100 = 300 becomes 44. Without it the
                // pack below would saturate to 255.
                a = _mm_and_si128(_mm_add_epi16(x, nearest), _mm_set1_epi16(0xFF));
                const uint32_t v = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(a, zero)));
                std::memcpy(row + i, &v, bpp);
                // The pixel above this one is the upper-left neighbour of the next; a already
                // holds the pixel just restored.
                c = b;
            }
            return true;
        }
        for (size_t i = bpp; i < length; ++i) {
            const int a = row[i - bpp], b = prior[i], c = prior[i - bpp];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int nearest = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            row[i] = uint8_t(row[i] + nearest);
        }
        return true;
    }
    default: return false;
    }
}

} // namespace Zelk::Image::Codec
