#include "cooker/svg/SvgPolygon.h"

#include "cooker/svg/SvgClip.h"
#include "cooker/svg/SvgCommandList.h"
#include "cooker/svg/SvgContext.h"
#include "cooker/svg/SvgCrossings.h"
#include "cooker/svg/SvgJob.h"
#include "cooker/svg/SvgPaint.h"
#include "cooker/svg/SvgSlivers.h"
#include "cooker/svg/SvgStrip.h"
#include "cooker/svg/SvgStrokeOutline.h"
#include "cooker/svg/SvgStyle.h"
#include "cooker/svg/SvgTesselator.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace Zelk::Cooker::Detail::Svg {

namespace {

float svgPolygonDistance(SvgVector2 a, SvgVector2 b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Points one polygon may gain from flattening, about what a command list can index; a curve
// beyond it becomes a straight segment.
constexpr size_t svgMaxFlattenedPoints = size_t(1) << 16;

// Segments of a flattened curve: the length over the step, at least 2. A non-finite or huge
// quotient (a step of 0, hostile coordinates) is capped, and so is the polygon's total, so a
// document cannot ask for unbounded memory.
int svgFlatteningCount(double length, float step, size_t& pointsSoFar)
{
    const double count = length / double(step);
    const int n = count < 65536.0 ? int(count) : (count >= 65536.0 ? 65536 : 2);
    if (n < 3 || pointsSoFar + size_t(n) > svgMaxFlattenedPoints)
        return 2;
    pointsSoFar += size_t(n);
    return n;
}

bool svgAllFinite(const std::vector<SvgVector2>& points)
{
    return std::all_of(
        points.begin(), points.end(), [](SvgVector2 p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Points of a polygon that GLU's sweep is given as they are: about 50 ms on its worst case
// (edges along one line); a larger polygon loses its slivers first.
constexpr size_t svgPlainTessellationPoints = 2048;

// The canvas grown by this many of its sizes on every side bounds what is tessellated.
constexpr float svgTessellationMargin = 4.0f;

// Along one axis of the canvas: a document without a size there (no svg element) is bounded
// as the header's 256 x 256 fallback.
float svgCanvasSize(float size)
{
    return size == 0.0f || !std::isfinite(size) ? 256.0f : size;
}

void svgTessellationRange(float size, float& low, float& high)
{
    size = svgCanvasSize(size);
    low = std::min(0.0f, size) - svgTessellationMargin * std::fabs(size);
    high = std::max(0.0f, size) + svgTessellationMargin * std::fabs(size);
}

} // namespace

SvgRectangle tessellationBounds(const SvgContext& context)
{
    SvgRectangle bounds;
    svgTessellationRange(context.width, bounds.low.x, bounds.high.x);
    svgTessellationRange(context.height, bounds.low.y, bounds.high.y);
    return bounds;
}

SvgVector2 sliverTolerance(const SvgContext& context)
{
    constexpr float fraction = 1.0f / (65535.0f * 16.0f);
    return {std::fabs(svgCanvasSize(context.width)) * fraction, std::fabs(svgCanvasSize(context.height)) * fraction};
}

void SvgGeometricPolygon::moveTo(SvgVector2 point)
{
    contours.push_back(SvgContour{{point}, false});
}

void SvgGeometricPolygon::lineTo(SvgVector2 point)
{
    if (!contours.empty())
        contours.back().points.push_back(point);
}

void SvgGeometricPolygon::closeContour()
{
    if (!contours.empty())
        contours.back().closed = true;
}

void SvgGeometricPolygon::cubicTo(SvgVector2 c1, SvgVector2 c2, SvgVector2 p3, float step)
{
    if (contours.empty())
        return;
    std::vector<SvgVector2>& points = contours.back().points;
    const SvgVector2 p0 = points.back();
    const float length = svgPolygonDistance(c1, c2) + svgPolygonDistance(c1, p0) + svgPolygonDistance(c2, p3);
    const int n = svgFlatteningCount(length, step, m_flattenedPoints);
    // Power-basis coefficients of B(t) per coordinate.
    const float ax = 3.0f * (c1.x - p0.x), ay = 3.0f * (c1.y - p0.y);
    const float bx = 3.0f * (c2.x - c1.x) - ax, by = 3.0f * (c2.y - c1.y) - ay;
    const float cx = p3.x - p0.x - 3.0f * (c2.x - c1.x), cy = p3.y - p0.y - 3.0f * (c2.y - c1.y);
    for (int i = 1; i < n; ++i) {
        const float t = float(i) / float(n - 1);
        points.push_back({p0.x + ax * t + bx * t * t + cx * t * t * t, p0.y + ay * t + by * t * t + cy * t * t * t});
    }
}

void SvgGeometricPolygon::arcTo(SvgVector2 centre, SvgVector2 radii, SvgVector2 rotation, float startDegrees,
    float endDegrees, float step)
{
    if (contours.empty())
        return;
    constexpr double pi = 3.141592653589793;
    const double delta = (double(endDegrees) - double(startDegrees)) * pi / 180.0;
    const double rx = radii.x, ry = radii.y;
    // Ramanujan's perimeter of the ellipse times the swept fraction of a turn.
    const double perimeter = 3.0 * (rx + ry) - std::sqrt((3.0 * ry + rx) * (3.0 * rx + ry));
    std::vector<SvgVector2>& points = contours.back().points;
    const int n = svgFlatteningCount(perimeter * std::fabs(delta) * 0.5, step, m_flattenedPoints);
    const double start = double(startDegrees) * pi / 180.0;
    for (int i = 1; i < n; ++i) {
        const double theta = start + i * delta / (n - 1);
        const double c = std::cos(theta), s = std::sin(theta);
        points.push_back({float(centre.x + rx * c * rotation.x - ry * s * rotation.y),
            float(centre.y + rx * c * rotation.y + ry * s * rotation.x)});
    }
}

bool SvgGeometricPolygon::prepare(SvgContext& context, SvgJob& job)
{
    if (style->fill)
        buildStrip(job, tessellationBounds(context), sliverTolerance(context));
    if (style->stroke)
        buildStrokeStrip(job, context.flatteningStep());
    return true;
}

bool SvgGeometricPolygon::buildStrokeStrip(SvgJob& job, float step)
{
    const SvgPen pen{style->strokeWidth, style->lineJoin, style->lineCap, style->miterLimit};
    SvgStrokeOutline outline;
    if (!outlineStroke(contours, style->matrix, pen, step, outline)) {
        job.error("Too many points in the stroke of an SVG geometric object");
        return false;
    }
    if (outline.triangles.empty())
        return true;
    if (!buildTriangleStrip(outline.triangles.data(), outline.triangles.size(), strokeStripIndices)) {
        job.error("NVTriStrip library call failed");
        return false;
    }
    strokeVertices = std::move(outline.vertices);
    return true;
}

void SvgGeometricPolygon::buildStrip(SvgJob& job, const SvgRectangle& bounds, SvgVector2 sliver)
{
    // Coordinates that overflowed while flattening or mapping cannot be triangulated (GLU's
    // sweep needs ordered coordinates): such a contour is left out.
    std::vector<std::vector<SvgVector2>> usable;
    size_t inputPoints = 0;
    bool finite = true;
    for (const SvgContour& contour : contours) {
        if (contour.points.size() < 3)
            continue;
        if (!svgAllFinite(contour.points)) {
            finite = false;
            continue;
        }
        std::vector<SvgVector2> points = contour.points;
        // GLU's sweep is quadratic in the points that share nearly one sweep position: a thin
        // spike reaching thousands of canvases away costs it seconds. Its fill there is never
        // drawn, so a contour beyond the bounds is cut to them (its fill inside them stays).
        if (!std::all_of(points.begin(), points.end(), [&](SvgVector2 p) { return bounds.contains(p); })) {
            clipToRectangle(points, true, bounds);
            // Cutting a segment between points near the float range can overflow.
            if (!svgAllFinite(points)) {
                finite = false;
                continue;
            }
        }
        inputPoints += points.size();
        usable.push_back(std::move(points));
    }
    if (!finite)
        job.error("SVG geometric object has coordinates that are not finite");
    // The tessellation keeps every input point, so a polygon that already holds the most a
    // command list can index is refused before GLU's sweep, which can take minutes over
    // hundreds of thousands of nearly collinear points.
    if (inputPoints >= 65535) {
        job.error("Too many points in SVG geometric object");
        return;
    }
    // Within the bounds, the same sweep is quadratic on edges that lie along other edges: runs
    // of points on one line and spikes folding back on themselves. Their slivers never show,
    // so a polygon too large for GLU's worst case to be cheap loses them first; a smaller one
    // is tessellated exactly as it is.
    if (inputPoints > svgPlainTessellationPoints) {
        for (std::vector<SvgVector2>& points : usable)
            dropSlivers(points, sliver);
        std::erase_if(usable, [](const std::vector<SvgVector2>& points) { return points.size() < 3; });
    }
    // Each crossing of the edges becomes a vertex too, and the sweep's time grows with them: a
    // polygon whose crossings leave no room in a command list is refused before it.
    size_t kept = 0;
    for (const std::vector<SvgVector2>& points : usable)
        kept += points.size();
    const size_t room = kept < 65535 ? 65535 - kept : 0;
    // Two edges cross at most once, so a polygon of fewer pairs of edges than the room (every
    // ordinary one) is not counted.
    const bool mayFill = kept * (kept - 1) / 2 >= room;
    if (const std::optional<size_t> crossings = mayFill ? countCrossings(usable, room) : std::nullopt;
        crossings && *crossings >= room) {
        job.error("Too many points in SVG geometric object: its edges cross more than " + std::to_string(room) +
                  " times");
        return;
    }
    SvgTesselator tesselator(job);
    tesselator.setWindingRule(style->evenOdd ? 0 : 1);
    for (const std::vector<SvgVector2>& points : usable) {
        tesselator.beginContour();
        for (SvgVector2 point : points)
            tesselator.addVertex(point);
    }
    std::vector<uint16_t> triangles;
    tesselator.endPolygon(triangles);
    vertices.reserve(vertices.size() + tesselator.vertices().size());
    for (const SvgTesselator::Vertex& vertex : tesselator.vertices())
        vertices.push_back({float(vertex.xyz[0]), float(vertex.xyz[1])});
    if (vertices.size() >= 65535)
        job.error("Too many points in SVG geometric object");
    if (triangles.size() < 3)
        return;
    std::vector<uint16_t> strip;
    if (!buildTriangleStrip(triangles.data(), triangles.size(), strip)) {
        job.error("NVTriStrip library call failed");
        job.warning("NVTriStrip generate no strip");
        return;
    }
    if (strip.empty()) {
        job.warning("NVTriStrip generate no strip");
        return;
    }
    if (strip.size() > 1 && strip[0] == strip[1])
        strip.erase(strip.begin());
    stripIndices = std::move(strip);
}

bool SvgGeometricPolygon::emitCommands(SvgCommandList& commands, SvgOutputTarget& target)
{
    commands.setStyle(*style);
    if (style->fill && style->fill->paints() && stripIndices.size() >= 3) {
        if (!style->fill->applyPaint(commands, target, *this))
            commands.setColour(SvgRgb{0, 0, 0});
        commands.fillPolygon(*this);
    }
    if (style->stroke && strokeStripIndices.size() >= 3) {
        if (!style->stroke->applyPaint(commands, target))
            commands.setColour(SvgRgb{0, 0, 0});
        commands.strokePolygon(*this);
    }
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
