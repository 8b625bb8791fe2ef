#pragma once
// Counts where the edges of a polygon's contours cross, up to a bound, at a cost bounded by the
// polygon's size.

#include "cooker/svg/SvgTypes.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

// The proper crossings of the closed contours' edges (two edges meeting inside both), counted
// until `bound` is reached (the count is then `bound`); none when counting would take more than
// a fixed budget of edge pairs or grid entries (edges gathered in a few cells, long edges
// crossing most of the grid). Each crossing becomes a vertex of the tessellation, so a polygon
// whose points and crossings reach what a command list indexes is refused before GLU's sweep,
// whose time grows with the crossings.
std::optional<std::size_t> countCrossings(const std::vector<std::vector<SvgVector2>>& contours, std::size_t bound);

} // namespace Zelk::Cooker::Detail::Svg
