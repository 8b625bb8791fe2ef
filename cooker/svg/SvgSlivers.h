#pragma once
// Drops the points of a contour whose triangles are too thin to show.

#include "cooker/svg/SvgTypes.h"

#include <vector>

namespace Zelk::Cooker::Detail::Svg {

// Drops from a closed contour every point whose triangle with its neighbours is thinner than
// `tolerance` (per axis, in document units): repeated points, points in the middle of a
// straight run and the tips of spikes that fold back on themselves. The fill changes only by
// those triangles, each within `tolerance` of one of its sides. A contour that is one sliver
// as a whole is emptied; one of fewer than three points is left as it is.
void dropSlivers(std::vector<SvgVector2>& points, SvgVector2 tolerance);

} // namespace Zelk::Cooker::Detail::Svg
