/*
 * Builds a distance field by exhaustive search: for each output pixel it scans the whole mask for
 * the nearest source pixel, turns that distance into a falloff and optionally applies it to a
 * colour taken from the source found. The cost grows with the square of the pixel count, so it
 * suits small images only.
 */
#include "tests/platform/quelm_engine/reference/DistanceReference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace QuelmReference {

namespace {

double offset(long a, long b, long size, bool wrap)
{
    // On a wrapping axis of size 8, positions 1 and 7 are 2 apart, not 6.
    const long d = std::labs(a - b);
    return static_cast<double>(wrap ? std::min(d, size - d) : d);
}

} // namespace

RefImage distance(const RefImage& mask, const RefImage* source, uint32_t channels, const DistanceCase& s)
{
    const uint32_t w = mask.width;
    const uint32_t h = mask.height;
    RefImage out(w, h, channels);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            double best = std::numeric_limits<double>::infinity();
            // Stays -1 when the mask has no source pixel, which the code below tests.
            long bestX = -1;
            long bestY = -1;
            for (uint32_t sy = 0; sy < h; ++sy)
                for (uint32_t sx = 0; sx < w; ++sx) {
                    // Written as a negation so that a NaN mask value is skipped too.
                    if (!(mask.gray(sx, sy) >= 0.5))
                        continue;
                    const double ox = offset(x, sx, w, s.wrapX);
                    const double oy = offset(y, sy, h, s.wrapY);
                    const double ex = ox / s.px;
                    const double ey = oy / s.py;
                    double dist = 0.0;
                    if (s.metric == 1) // ex + ey, summed as a length in x pixels
                        dist = (ox + oy * (s.px / s.py)) / s.px;
                    else if (s.metric == 2)
                        dist = std::max(ex, ey);
                    else
                        dist = std::sqrt(ex * ex + ey * ey);
                    if (dist < best) {
                        best = dist;
                        bestX = sx;
                        bestY = sy;
                    }
                }
            double d = std::numeric_limits<double>::infinity();
            if (bestX >= 0)
                d = s.maxDistance > 0.0 ? best / s.maxDistance : (best == 0.0 ? 0.0 : d);
            const double v = std::clamp(1.0 - d, 0.0, 1.0);
            for (uint32_t c = 0; c < channels; ++c) {
                double value = 0.0;
                if (!source)
                    value = (channels == 4 && c == 3) ? 1.0 : v;
                else if (bestX >= 0) {
                    // Alpha is read and scaled like the other channels here. If no source pixel
                    // was found, this branch is skipped and all channels, alpha included, stay 0.
                    const double at = channels == 1 ? source->gray(bestX, bestY) : source->color(bestX, bestY, c);
                    if (s.combine)
                        value = at * v;
                    else
                        value = d < 1.0 ? at : 0.0;
                }
                out.at(x, y, c) = value;
            }
        }
    return out;
}

} // namespace QuelmReference
