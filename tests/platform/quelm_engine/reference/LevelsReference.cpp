/*
 * Remaps values from an input range to an output range through a gamma curve, with separate
 * settings for each channel.
 */
#include "tests/platform/quelm_engine/reference/PointReference.h"

#include <algorithm>
#include <cmath>

namespace Vornik::QuelmCpu::PointReference {

RefImage levels(const RefImage& input, const Levels& s, uint32_t channels)
{
    RefImage out(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x) {
            const Color in = colorAt(input, x, y);
            for (uint32_t c = 0; c < channels; ++c) {
                const double value = channels == 4 ? in[c] : input.gray(x, y);
                const double d = s.inHigh[c] - s.inLow[c];
                // An empty input range acts as a threshold at inLow.
                double t = d == 0.0 ? (value >= s.inLow[c] ? 1.0 : 0.0) : (value - s.inLow[c]) / d;
                if (s.clamp)
                    t = std::min(1.0, std::max(0.0, t));
                const double mid = std::min(1.0 - 1e-4, std::max(1e-4, s.inMid[c]));
                // The exponent sends the middle setting to 0.5: for 0.25 it is 0.5, and t = 0.25
                // becomes 0.5.
                const double g = std::log(0.5) / std::log(mid);
                // Unclamped t can be negative, where a fractional power is NaN, so the curve is
                // mirrored through zero.
                const double curved = t < 0.0 ? -std::pow(-t, g) : std::pow(t, g);
                out.at(x, y, c) = s.outLow[c] + curved * (s.outHigh[c] - s.outLow[c]);
            }
        }
    return out;
}

} // namespace Vornik::QuelmCpu::PointReference
