#pragma once
// Reads SVG colour values and gradient spread methods.

#include "cooker/svg/SvgTypes.h"

#include <QString>

namespace Zelk::Cooker::Detail::Svg {

// "#rgb", "#rrggbb", "rgb(r, g, b)" with integers or percentages, and sixteen keywords.
// False for an empty text and unknown keywords ("none" among them).
bool parseColour(const QString& text, SvgRgb& colour);

// "pad" 3, "reflect" 2, "repeat" 1, trimmed and in any letter case.
bool parseSpreadMethod(const QString& text, int32_t& spread);

} // namespace Zelk::Cooker::Detail::Svg
