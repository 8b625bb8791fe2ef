/*
 * Runs the contour through four half-plane passes, each reading the points the pass before it
 * left, and replaces `points` with the result. One helper tells on which side a point lies, the
 * other makes the cut point where two neighbours differ.
 */
#include "cooker/svg/SvgClip.h"

namespace Zelk::Cooker::Detail::Svg {

namespace {

bool svgClipInside(SvgVector2 p, int edge, const SvgRectangle& bounds)
{
    switch (edge) {
    case 0: return p.x >= bounds.low.x;
    case 1: return p.x <= bounds.high.x;
    case 2: return p.y >= bounds.low.y;
    default: return p.y <= bounds.high.y;
    }
}

SvgVector2 svgClipIntersection(SvgVector2 p0, SvgVector2 p1, int edge, const SvgRectangle& bounds)
{
    if (edge < 2) {
        const float e = edge == 0 ? bounds.low.x : bounds.high.x;
        // The caller cuts only between ends on different sides, so p1.x and p0.x differ here. From
        // (0, 0) to (10, 20) with the edge at 5 this gives (5, 10).
        return {e, p0.y + (p1.y - p0.y) * (e - p0.x) / (p1.x - p0.x)};
    }
    const float e = edge == 2 ? bounds.low.y : bounds.high.y;
    return {p0.x + (p1.x - p0.x) * (e - p0.y) / (p1.y - p0.y), e};
}

} // namespace

void clipToRectangle(std::vector<SvgVector2>& points, bool closed, const SvgRectangle& bounds)
{
    std::vector<SvgVector2> input;
    input.reserve(points.size());
    for (int edge = 0; edge < 4 && !points.empty(); ++edge) {
        input.swap(points);
        points.clear();
        for (size_t i = 0; i < input.size(); ++i) {
            const SvgVector2 point = input[i];
            const bool inside = svgClipInside(point, edge, bounds);
            if (i > 0 || closed) {
                const SvgVector2 previous = input[i > 0 ? i - 1 : input.size() - 1];
                // The cut point goes in before the point itself, which keeps the contour's order.
                if (svgClipInside(previous, edge, bounds) != inside)
                    points.push_back(svgClipIntersection(previous, point, edge, bounds));
            }
            if (inside)
                points.push_back(point);
        }
    }
}

} // namespace Zelk::Cooker::Detail::Svg
