#pragma once
// Cuts a contour to an axis-aligned rectangle (Sutherland-Hodgman).

#include "cooker/svg/SvgTypes.h"

#include <vector>

namespace Zelk::Cooker::Detail::Svg {

// An axis-aligned rectangle, edges included.
struct SvgRectangle
{
    SvgVector2 low;
    SvgVector2 high;

    bool contains(SvgVector2 point) const
    {
        return point.x >= low.x && point.x <= high.x && point.y >= low.y && point.y <= high.y;
    }
};

// Sutherland-Hodgman: cuts `points` to `bounds`, edge by edge (left, right, top, bottom). A
// closed contour keeps the winding number of every point inside `bounds`, so its fill there
// is unchanged; an open one is cut between its ends only.
void clipToRectangle(std::vector<SvgVector2>& points, bool closed, const SvgRectangle& bounds);

} // namespace Zelk::Cooker::Detail::Svg
