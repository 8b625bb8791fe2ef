// Compiled for AVX2 (CMakeLists.txt); called only where the processor has it.
#include "image/png/RgbOfRgbaAvx2.h"

#include <immintrin.h>

#include <cstring>

namespace Zelk::Image::Codec {

void rgbOfRgbaAvx2(const uint8_t* in, uint8_t* out, uint32_t width)
{
    // Per 128-bit lane: four pixels' twelve colour bytes first, four zeros after.
    const __m256i keep = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    uint32_t x = 0;
    // Each lane is stored as 16 bytes whose last four the next store writes over: the loop
    // stops while the last store still ends inside the row.
    for (; x + 10 <= width; x += 8, in += 32, out += 24) {
        const __m256i packed = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(packed, 1));
    }
    for (; x < width; ++x, in += 4, out += 3)
        std::memcpy(out, in, 3);
}

} // namespace Zelk::Image::Codec
