#pragma once
// The area a stroke covers, as triangles the command list fills.

#include "cooker/svg/SvgTypes.h"

#include <cstdint>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

struct SvgContour;

// The shape of the pen: its width in user units, and how it joins segments and ends a line.
struct SvgPen
{
    enum Join : int { MiterJoin = 0, RoundJoin = 1, BevelJoin = 2 };
    enum Cap : int { ButtCap = 0, RoundCap = 1, SquareCap = 2 };

    float width = 1.0f;
    int join = MiterJoin;
    int cap = ButtCap;
    float miterLimit = 4.0f;
};

// Triangles that may overlap: the command list draws their union.
struct SvgStrokeOutline
{
    std::vector<SvgVector2> vertices;
    std::vector<uint16_t> triangles; // three indices each
};

// The outline of the contours (in document space) stroked with the pen in the user space that
// `toDocument` maps: a quad along every segment, each join and open end by the pen's kind
// (a miter past the limit bevelled), round parts flattened into segments of about `step`.
// False when the outline needs more vertices than a command list indexes; a transform that
// cannot be undone (the shape flattened to a line) leaves the outline empty.
bool outlineStroke(const std::vector<SvgContour>& contours, const SvgMatrix3& toDocument, const SvgPen& pen, float step,
                   SvgStrokeOutline& outline);

} // namespace Zelk::Cooker::Detail::Svg
