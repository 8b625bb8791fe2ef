#pragma once
// SVG shapes as contours of straight segments, tessellated into one triangle strip.

#include "cooker/svg/SvgClip.h"
#include "cooker/svg/SvgGeometric.h"
#include "cooker/svg/SvgTypes.h"

#include <cstdint>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

// One contour of straight segments, in document user units.
struct SvgContour
{
    std::vector<SvgVector2> points;
    bool closed = false;
};

// What the fills of `context` are tessellated within: the canvas grown by four of its sizes on
// every side. Contours within it are tessellated as they are; the others are cut to it first.
SvgRectangle tessellationBounds(const SvgContext& context);

// Per axis, how thin a sliver of a contour is dropped before tessellation: a sixteenth of the
// command list's coordinate step (1/65535 of the canvas), so that what is dropped never shows.
SvgVector2 sliverTolerance(const SvgContext& context);

// Every supported shape element: its outline as contours (curves and arcs flattened while
// reading), and, once prepared with a fill, the tessellated vertices and one triangle strip.
class SvgGeometricPolygon : public SvgGeometric
{
public:
    explicit SvgGeometricPolygon(SvgStyle* style)
        : SvgGeometric(style)
    {
    }

    // Tessellates the contours into `vertices` and `stripIndices` when the style fills, and
    // outlines the stroke when it strokes.
    bool prepare(SvgContext& context, SvgJob& job) override;
    // Fill first, then stroke; a paint that cannot be expressed is drawn black.
    bool emitCommands(SvgCommandList& commands, SvgOutputTarget& target) override;

    void moveTo(SvgVector2 point);
    // lineTo, cubicTo and arcTo do nothing before the first moveTo.
    void lineTo(SvgVector2 point);
    void closeContour();
    // Appends the curve from the last point, flattened into segments of about `step`.
    void cubicTo(SvgVector2 control1, SvgVector2 control2, SvgVector2 end, float step);
    // Appends the arc after its start angle up to its end angle (degrees; negative sweeps
    // backwards); `rotation` is (cos, sin) of the ellipse's x axis.
    void arcTo(SvgVector2 centre, SvgVector2 radii, SvgVector2 rotation, float startDegrees, float endDegrees,
        float step);

    // Triangulates the contours of three points or more, cut to `bounds` where they reach
    // beyond and without their slivers thinner than `sliver` (dropSlivers), and builds the strip.
    void buildStrip(SvgJob& job, const SvgRectangle& bounds, SvgVector2 sliver);

    // The stroke's outline (SvgStrokeOutline) as one strip over its vertices, in the stroke's
    // paint; false when it needs more vertices than a command list indexes.
    bool buildStrokeStrip(SvgJob& job, float step);

    std::vector<SvgContour> contours;
    std::vector<uint16_t> stripIndices;
    std::vector<SvgVector2> vertices;
    std::vector<uint16_t> strokeStripIndices;
    std::vector<SvgVector2> strokeVertices;

private:
    size_t m_flattenedPoints = 0; // points flattening has added, against its cap
};

} // namespace Zelk::Cooker::Detail::Svg
