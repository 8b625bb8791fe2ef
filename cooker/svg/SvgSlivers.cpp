#include "cooker/svg/SvgSlivers.h"

#include <algorithm>
#include <cmath>

namespace Zelk::Cooker::Detail::Svg {

namespace {

struct SvgScaled
{
    double x = 0.0;
    double y = 0.0;
};

double svgLength(SvgScaled a, SvgScaled b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// In units of the tolerance: the triangle's height over its longest side is below 1. A
// triangle whose sides are all shorter than 1 is thin, three equal points included.
bool svgThin(SvgScaled a, SvgScaled b, SvgScaled c)
{
    const double twiceArea = std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    const double longest = std::max({svgLength(a, b), svgLength(b, c), svgLength(c, a)});
    return twiceArea < std::max(longest, 1.0);
}

} // namespace

void dropSlivers(std::vector<SvgVector2>& points, SvgVector2 tolerance)
{
    if (points.size() < 3 || !(tolerance.x > 0.0f) || !(tolerance.y > 0.0f))
        return;
    const auto scaled = [&](SvgVector2 p) { return SvgScaled{double(p.x) / tolerance.x, double(p.y) / tolerance.y}; };
    // A point repeated as it is stays: GLU merges equal points at no cost, and the closing
    // point of a flattened ellipse or polygon is such a repeat.
    const auto thinTip = [&](SvgVector2 a, SvgVector2 b, SvgVector2 c) {
        return !(b == a) && !(b == c) && svgThin(scaled(a), scaled(b), scaled(c));
    };
    // A stack of the points kept: each new point first takes off the thin tips it makes.
    std::vector<SvgVector2> kept;
    kept.reserve(points.size());
    for (SvgVector2 point : points) {
        while (kept.size() >= 2 && thinTip(kept[kept.size() - 2], kept.back(), point))
            kept.pop_back();
        kept.push_back(point);
    }
    // Where the contour closes: its last point and its first may still make thin tips.
    size_t first = 0;
    for (bool changed = true; changed && kept.size() - first >= 3;) {
        changed = false;
        const size_t n = kept.size();
        if (thinTip(kept[n - 2], kept[n - 1], kept[first])) {
            kept.pop_back();
            changed = true;
        } else if (thinTip(kept[n - 1], kept[first], kept[first + 1])) {
            ++first;
            changed = true;
        }
    }
    if (kept.size() - first < 3) {
        points.clear();
        return;
    }
    points.assign(kept.begin() + std::ptrdiff_t(first), kept.end());
}

} // namespace Zelk::Cooker::Detail::Svg
