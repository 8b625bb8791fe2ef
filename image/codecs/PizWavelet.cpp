#include "image/codecs/PizWavelet.h"

#include <algorithm>

namespace Zelk::Image::Codec {

namespace {

// Mean and difference of two values taken as signed 16-bit numbers.
struct NarrowPair
{
    static void encode(uint16_t& a, uint16_t& b)
    {
        const int sa = int16_t(a);
        const int sb = int16_t(b);
        a = uint16_t((sa + sb) >> 1);
        b = uint16_t(sa - sb);
    }
};

// The same modulo 2^16, the first value offset by half the range.
struct WidePair
{
    static void encode(uint16_t& a, uint16_t& b)
    {
        const int offset = (a + 0x8000) & 0xffff;
        const int difference = offset - b;
        // Half the range more where the difference is negative, without a branch on it.
        a = uint16_t(((offset + b) >> 1) + (difference < 0 ? 0x8000 : 0));
        b = uint16_t(difference);
    }
};

template <typename Pair>
void encodeLevels(uint16_t* values, int width, int xStride, int height, int yStride)
{
    const int side = std::min(width, height);
    for (int p = 1; 2 * p <= side; p *= 2) {
        const int across = xStride * p;
        const int down = yStride * p;
        int y = 0;
        for (; y + 2 * p <= height; y += 2 * p) {
            uint16_t* row = values + std::ptrdiff_t(y) * yStride;
            int x = 0;
            for (; x + 2 * p <= width; x += 2 * p) {
                uint16_t* at = row + std::ptrdiff_t(x) * xStride;
                // Rows first, then the rows' means with each other and the differences likewise.
                Pair::encode(at[0], at[across]);
                Pair::encode(at[down], at[down + across]);
                Pair::encode(at[0], at[down]);
                Pair::encode(at[across], at[down + across]);
            }
            if (width & p) {
                uint16_t* at = row + std::ptrdiff_t(x) * xStride;
                Pair::encode(at[0], at[down]);
            }
        }
        if (height & p) {
            uint16_t* row = values + std::ptrdiff_t(y) * yStride;
            for (int x = 0; x + 2 * p <= width; x += 2 * p) {
                uint16_t* at = row + std::ptrdiff_t(x) * xStride;
                Pair::encode(at[0], at[across]);
            }
        }
    }
}

} // namespace

void encodePizWavelet(uint16_t* values, int width, int xStride, int height, int yStride, uint16_t largest)
{
    if (largest < (1 << 14))
        encodeLevels<NarrowPair>(values, width, xStride, height, yStride);
    else
        encodeLevels<WidePair>(values, width, xStride, height, yStride);
}

} // namespace Zelk::Image::Codec
