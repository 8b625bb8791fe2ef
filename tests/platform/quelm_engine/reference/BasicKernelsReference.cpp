/*
 * Computes three point kernels in double precision straight from their formulas. Each output pixel
 * depends only on its coordinates' own input pixels and the arguments, so the visiting order has
 * no effect. Results are stored unclamped, and no state is kept between calls.
 */
#include "tests/platform/quelm_engine/reference/BasicKernelsReference.h"

namespace QuelmReference {

RefImage uniformColor(uint32_t width, uint32_t height, uint32_t channels, const std::array<double, 4>& color)
{
    RefImage out(width, height, channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The gray mean leaves alpha out: (0.9, 0.6, 0.3, 1) gives 0.6. The other branch
            // writes four channels whatever the count, so channels must be 1 or 4.
            if (channels == 1)
                out.at(x, y, 0) = (color[0] + color[1] + color[2]) / 3.0;
            else
                for (uint32_t c = 0; c < 4; ++c)
                    out.at(x, y, c) = color[c];
        }
    return out;
}

RefImage channelShuffle(const RefImage& input1, const RefImage& input2, const std::array<uint8_t, 4>& selectors)
{
    // The first input sets the size, and the second is read at the same coordinates.
    RefImage out(input1.width, input1.height, 4);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t s = selectors[k];
                double value = 0.0;
                if (s < 4)
                    value = input1.color(x, y, s);
                else if (s < 8)
                    value = input2.color(x, y, s - 4);
                out.at(x, y, k) = value;
            }
    return out;
}

RefImage grayscaleConversion(const RefImage& input, const std::array<double, 4>& weights, bool flattenAlpha,
                             double matte)
{
    RefImage out(input.width, input.height, 1);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            double v = 0.0;
            for (uint32_t c = 0; c < 4; ++c)
                v += weights[c] * input.color(x, y, c);
            // The alpha term is already in v before the matte is mixed in: v = 0.8, matte = 0.4, a
            // = 0.25 gives 0.5.
            if (flattenAlpha) {
                const double a = input.color(x, y, 3);
                v = matte + (v - matte) * a;
            }
            out.at(x, y, 0) = v;
        }
    return out;
}

} // namespace QuelmReference
