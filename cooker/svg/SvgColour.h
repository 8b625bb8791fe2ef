#pragma once
// Reads SVG colour values and gradient spread methods.

#include "cooker/svg/SvgTypes.h"

#include <QString>

namespace Zelk::Cooker::Detail::Svg {

// "#rgb", "#rrggbb", "rgb(r, g, b)" with integers or percentages (clipped to the range), and
// the colour keywords of SVG 1.1 in any letter case. False for anything else ("none",
// "currentColor", a malformed number among them).
bool parseColour(const QString& text, SvgRgb& colour);

// "pad" 3, "reflect" 2, "repeat" 1, trimmed and in any letter case.
bool parseSpreadMethod(const QString& text, int32_t& spread);

} // namespace Zelk::Cooker::Detail::Svg
