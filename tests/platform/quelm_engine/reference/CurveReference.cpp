/*
 * Evaluates curves made of cubic Bezier segments, for a single x or for an image. Because a
 * segment gives both x and y as functions of a parameter, the parameter for x is found by
 * bisection and y is read there. The search needs points in ascending x, so both entry points sort
 * copies first; the image version does so once, before its pixel loop.
 */
#include "tests/platform/quelm_engine/reference/PointReference.h"

#include <algorithm>
#include <cmath>

namespace Vornik::QuelmCpu::PointReference {

namespace {

double cubic(double p0, double p1, double p2, double p3, double t)
{
    const double s = 1.0 - t;
    return s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3;
}

std::vector<CurvePoint> sorted(std::vector<CurvePoint> p)
{
    // Stable, so points with equal x keep their given order and a vertical step has a definite
    // direction.
    std::stable_sort(p.begin(), p.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    return p;
}

// Points sorted by x.
double curveAtSorted(const std::vector<CurvePoint>& p, bool repeat, double x)
{
    if (p.empty())
        return x;
    const double first = p.front().x;
    const double last = p.back().x;
    // Only values outside 0..1 are folded: 1.25 becomes 0.25, while 1.0 stays and reads the
    // curve's end. Infinities are left alone and take an end value.
    if (repeat && std::isfinite(x) && (x < 0.0 || x > 1.0))
        x -= std::floor(x);
    if (x < first)
        return p.front().y;
    if (x >= last)
        return p.back().y;
    std::size_t k = 0;
    while (!(p[k].x <= x && x < p[k + 1].x))
        ++k;
    const CurvePoint& a = p[k];
    const CurvePoint& b = p[k + 1];
    // Handles kept between the end points make x(t) non-decreasing, which the bisection relies on.
    const double x1 = std::clamp(a.rightX, a.x, b.x);
    const double x2 = std::clamp(b.leftX, a.x, b.x);
    double lo = 0, hi = 1;
    // The interval halves from 1, so about 50 rounds reach the tolerance; 200 is only a cap.
    for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
        const double mid = (lo + hi) / 2;
        (cubic(a.x, x1, x2, b.x, mid) < x ? lo : hi) = mid;
    }
    return cubic(a.y, a.rightY, b.leftY, b.y, (lo + hi) / 2);
}

} // namespace

double curveAt(const std::vector<CurvePoint>& points, bool repeat, double x)
{
    return curveAtSorted(sorted(points), repeat, x);
}

RefImage curve(const RefImage* input, const Curve& s, uint32_t width, uint32_t height, uint32_t channels)
{
    RefImage out(width, height, channels);
    const std::vector<CurvePoint> luminance = sorted(s.luminance);
    std::array<std::vector<CurvePoint>, 4> channel;
    for (uint32_t c = 0; c < 4; ++c)
        channel[c] = sorted(s.channel[c]);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            Color in;
            if (s.expose || input == nullptr)
                in.fill((x + 0.5) / width);
            else if (channels == 1)
                in.fill(input->gray(x, y));
            else
                in = colorAt(*input, x, y);
            if (channels == 1) {
                out.at(x, y, 0) = curveAtSorted(luminance, s.repeat, in[0]);
                continue;
            }
            // Colour passes its channel's curve first, then the luminance curve; alpha skips the
            // latter.
            for (uint32_t c = 0; c < 3; ++c)
                out.at(x, y, c) = curveAtSorted(luminance, s.repeat, curveAtSorted(channel[c], s.repeat, in[c]));
            out.at(x, y, 3) = curveAtSorted(channel[3], s.repeat, in[3]);
        }
    return out;
}

} // namespace Vornik::QuelmCpu::PointReference
