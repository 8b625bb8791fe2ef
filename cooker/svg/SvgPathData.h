#pragma once
// Reads the "d" data of SVG paths into polygons, arcs and curves flattened.

#include "cooker/svg/SvgTypes.h"

class QString;

namespace Zelk::Cooker::Detail::Svg {

class SvgContext;

// The "d" data of a path element: one polygon with the style on top of the context's style
// stack, every point mapped into document space, appended to the context's geometric
// objects (also when the data has errors; empty data gives no object and no line). A path
// with a point beyond svgMaxCoordinate is left out with an error as soon as the point is read.
void readPathData(SvgContext& context, const QString& data);

// Endpoint form of an elliptical arc to its centred ellipse (SVG 1.1 implementation notes);
// the angles are in radians, `endAngle` = start + sweep. False for a radius of at most 1e-12
// and for coincident end points; radii too small to join the end points are scaled up until
// they do, as those notes say.
bool arcToCentre(SvgVector2 start, SvgVector2 end, SvgVector2 radii, float rotationDegrees, bool largeArc,
    bool sweep, SvgEllipse& ellipse, float& startAngle, float& endAngle);

// Signed angle from u to v in radians.
float angleBetween(SvgVector2 u, SvgVector2 v);

// The ellipse the linear part of `matrix` makes of `ellipse`, its centre mapped by the whole
// matrix. False for a radius not above 0 or a singular linear part.
bool transformEllipse(const SvgEllipse& ellipse, const SvgMatrix3& matrix, SvgEllipse& result);

} // namespace Zelk::Cooker::Detail::Svg
