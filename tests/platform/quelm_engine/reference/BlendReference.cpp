/*
 * Blends a source into a destination pixel by pixel in double precision. The opacity, opacity
 * image, rectangle and coverage are first multiplied into one weight. The mode's formula then
 * gives a full-strength result per channel, and an alpha rule decides how that result, the weight
 * and the two alphas combine. Gray output has no alpha and is a plain interpolation by the weight.
 */
#include "tests/platform/quelm_engine/reference/PointReference.h"

#include <algorithm>
#include <cmath>

namespace Vornik::QuelmCpu::PointReference {

namespace {

// Works on one channel and doesn't clamp: mode 1 turns 0.7 and 0.6 into 1.3. Modes 0 and 7 both
// return the source; they differ only in the alpha rule that blend picks.
double mix(double d, double s, uint32_t mode)
{
    switch (mode) {
    case 0: return s;
    case 1: return d + s;
    case 2: return d - s;
    case 3: return d * s;
    case 4: return d + 2.0 * s - 1.0;
    case 5: return std::max(d, s);
    case 6: return std::min(d, s);
    case 7: return s;
    case 8:
        // A zero divisor never reaches the division: 0 / 0 counts as 0 and anything else over 0 as
        // 1.
        if (s == 0.0)
            return d == 0.0 ? 0.0 : 1.0;
        return d / s;
    case 9: return d < 0.5 ? 2.0 * d * s : 1.0 - 2.0 * (1.0 - d) * (1.0 - s);
    case 10: return 1.0 - (1.0 - d) * (1.0 - s);
    default: {
        if (s <= 0.5)
            return d - (1.0 - 2.0 * s) * d * (1.0 - d);
        // The two pieces meet at d = 0.25, where both give 0.5, so the curve has no jump.
        const double g = d <= 0.25 ? ((16.0 * d - 12.0) * d + 4.0) * d : std::sqrt(d);
        return d + (2.0 * s - 1.0) * (g - d);
    }
    }
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

RefImage blend(const RefImage& destination, const RefImage& source, const Blend& s, uint32_t channels)
{
    const uint32_t w = destination.width;
    const uint32_t h = destination.height;
    RefImage out(w, h, channels);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            double op = s.opacity;
            if (s.opacityImage != nullptr)
                op *= s.opacityImage->gray(x, y);
            if (s.hasRectangle) {
                // Tested at pixel centres with the right and bottom edges excluded: with w = 4,
                // left = 0.375 and right = 0.625, only column 1 is inside. Rectangles sharing an
                // edge therefore never both cover a pixel.
                const double u = (x + 0.5) / w;
                const double v = (y + 0.5) / h;
                const bool inside = u >= s.left && u < s.right && v >= s.top && v < s.bottom;
                op *= inside ? 1.0 : 0.0;
            }
            if (s.coverage != nullptr)
                op *= s.coverage->gray(x, y);
            if (channels == 1) {
                const double d = destination.gray(x, y);
                out.at(x, y, 0) = lerp(d, mix(d, source.gray(x, y), s.mode), op);
                continue;
            }
            const Color d = colorAt(destination, x, y);
            const Color src = colorAt(source, x, y);
            Color f;
            for (uint32_t c = 0; c < 4; ++c)
                f[c] = mix(d[c], src[c], s.mode);
            // Switch cross-fades all four channels, whatever the alpha combination.
            switch (s.mode == 7 ? 1 : s.alpha) {
            case 0: {
                const double k = op * src[3];
                for (uint32_t c = 0; c < 3; ++c)
                    out.at(x, y, c) = lerp(d[c], f[c], k);
                // Alpha grows towards 1 by the same weight: d[3] = 0.5 and k = 0.5 give 0.75.
                out.at(x, y, 3) = d[3] + k * (1.0 - d[3]);
                break;
            }
            case 1:
                for (uint32_t c = 0; c < 4; ++c)
                    out.at(x, y, c) = lerp(d[c], f[c], op);
                break;
            case 2: {
                const double k = op * src[3];
                const double a = k + d[3] * (1.0 - k);
                // The sum is weighted by alpha, so dividing by a returns straight colour, and a ==
                // 0 has to be caught first. Over a fully transparent destination the result is src
                // itself, whatever the mode.
                for (uint32_t c = 0; c < 3; ++c)
                    out.at(x, y, c) = a == 0.0 ? 0.0 : (k * ((1.0 - d[3]) * src[c] + d[3] * f[c]) + (1.0 - k) * d[3] * d[c]) / a;
                out.at(x, y, 3) = a;
                break;
            }
            // The source colour is added without a factor of its own alpha, as premultiplied
            // colour needs; the mode's result f is not used.
            default:
                for (uint32_t c = 0; c < 4; ++c)
                    out.at(x, y, c) = op * src[c] + (1.0 - op * src[3]) * d[c];
                break;
            }
        }
    return out;
}

} // namespace Vornik::QuelmCpu::PointReference
