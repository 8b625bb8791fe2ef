/*
 * Shifts hue, saturation and lightness by taking each texel from RGB to HSL and back. A setting of
 * 0.5 leaves its component unshifted. Colour is clamped to 0..1 first, while alpha passes through
 * as read.
 */
#include "tests/platform/quelm_engine/reference/PointReference.h"

#include <algorithm>
#include <cmath>

namespace Vornik::QuelmCpu::PointReference {

RefImage hsl(const RefImage& input, double hue, double saturation, double lightness)
{
    RefImage out(input.width, input.height, 4);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x) {
            const Color in = colorAt(input, x, y);
            const double r = std::clamp(in[0], 0.0, 1.0);
            const double g = std::clamp(in[1], 0.0, 1.0);
            const double b = std::clamp(in[2], 0.0, 1.0);
            const double hi = std::max({r, g, b});
            const double lo = std::min({r, g, b});
            const double l = (hi + lo) / 2.0;
            double h = 0.0;
            double s = 0.0;
            // Grays keep hue and saturation 0, which also avoids dividing by a zero chroma.
            if (hi > lo) {
                const double c = hi - lo;
                s = c / (1.0 - std::fabs(2.0 * l - 1.0));
                double sector;
                // Adding 6 before the remainder keeps the sector positive when blue exceeds green:
                // -0.5 becomes 5.5.
                if (hi == r)
                    sector = std::fmod((g - b) / c + 6.0, 6.0);
                else if (hi == g)
                    sector = (b - r) / c + 2.0;
                else
                    sector = (r - g) / c + 4.0;
                h = sector / 6.0;
            }
            // Hue is a fraction of a turn and wraps: 0.9 with setting 0.75 gives 1.15, then 0.15.
            double h2 = h + hue - 0.5;
            h2 -= std::floor(h2);
            // Raising the saturation of a gray tints it with hue 0, red, moved by the hue setting.
            const double s2 = std::clamp(s + 2.0 * (saturation - 0.5), 0.0, 1.0);
            const double l2 = std::clamp(l + 2.0 * (lightness - 0.5), 0.0, 1.0);
            // Chroma, the second largest component and the sector of the hue.
            const double c = (1.0 - std::fabs(2.0 * l2 - 1.0)) * s2;
            const double hp = 6.0 * h2;
            // For hp = 1.5 this is half the chroma, and sector 1 yields (c/2, c, 0).
            const double second = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
            double rgb[3];
            switch (static_cast<int>(hp)) {
            case 0: rgb[0] = c, rgb[1] = second, rgb[2] = 0; break;
            case 1: rgb[0] = second, rgb[1] = c, rgb[2] = 0; break;
            case 2: rgb[0] = 0, rgb[1] = c, rgb[2] = second; break;
            case 3: rgb[0] = 0, rgb[1] = second, rgb[2] = c; break;
            case 4: rgb[0] = second, rgb[1] = 0, rgb[2] = c; break;
            default: rgb[0] = c, rgb[1] = 0, rgb[2] = second; break;
            }
            // Lifts the components so that the mean of the largest and smallest is l2.
            const double m = l2 - c / 2.0;
            for (uint32_t k = 0; k < 3; ++k)
                out.at(x, y, k) = rgb[k] + m;
            out.at(x, y, 3) = in[3];
        }
    return out;
}

} // namespace Vornik::QuelmCpu::PointReference
