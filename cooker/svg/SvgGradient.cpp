/*
 * Turns a gradient into what the command list takes: a definition of its stops, and for each shape
 * either gradient numbers over the unit canvas or a plain colour. prepare() must run first, since
 * it stores the canvas size and resolves the coordinates into the gradient's frame; applyPaint()
 * then combines these with the shape's transform and box. Where no usable mapping exists, the last
 * stop's colour is painted instead.
 */
#include "cooker/svg/SvgGradient.h"

#include "cooker/svg/SvgCommandList.h"
#include "cooker/svg/SvgContext.h"
#include "cooker/svg/SvgPolygon.h"
#include "cooker/svg/SvgStyle.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Zelk::Cooker::Detail::Svg {

void SvgGradient::addStop(const SvgGradientStop& stop)
{
    stops.push_back(stop);
    // Offsets never decrease: after a stop at 0.5, one given at 0.2 is stored at 0.5.
    if (stops.size() > 1)
        stops.back().offset = std::max(stop.offset, std::prev(stops.end(), 2)->offset);
}

// The gradient's own stops win; otherwise the nearest ancestor that has some supplies them. The
// result refers to a list inside one of these gradients, so it is valid only as long as that
// gradient lives. It is empty when the chain has no stops.
const std::list<SvgGradientStop>& SvgGradient::resolvedStops() const
{
    if (!stops.empty() || !parent)
        return stops;
    // The reader only links to earlier gradients, so chains end; a chain that loops anyway
    // (back to this gradient or among its ancestors) is caught by a second walker at half
    // speed and has no stops.
    const SvgGradient* slow = this;
    // With a parent and grandparent that link to each other, `slow` has moved to the parent by the
    // time `ancestor` returns there, and the loop ends.
    bool advanceSlow = false;
    for (const SvgGradient* ancestor = parent; ancestor && ancestor != slow; ancestor = ancestor->parent) {
        if (!ancestor->stops.empty())
            return ancestor->stops;
        if (advanceSlow)
            slow = slow->parent;
        advanceSlow = !advanceSlow;
    }
    return stops;
}

bool SvgGradient::emitDefinition(SvgCommandList& commands)
{
    const std::list<SvgGradientStop>& resolved = resolvedStops();
    if (resolved.empty())
        return false;
    commands.defineGradient(resolved);
    return true;
}

namespace {

// The shape's box in its user space (before its transform); none when it has no points or the
// transform cannot be undone.
std::optional<SvgRectangle> svgUserSpaceBox(const SvgGeometricPolygon& shape)
{
    // The contours' points already carry the style's transform, so it is undone before measuring.
    const std::optional<SvgMatrix3> toUser = shape.style->matrix.inverse();
    if (!toUser)
        return std::nullopt;
    std::optional<SvgRectangle> box;
    for (const SvgContour& contour : shape.contours)
        for (const SvgVector2 point : contour.points) {
            const SvgVector2 user = toUser->map(point);
            if (!box)
                box = SvgRectangle{user, user};
            box->low = {std::min(box->low.x, user.x), std::min(box->low.y, user.y)};
            box->high = {std::max(box->high.x, user.x), std::max(box->high.y, user.y)};
        }
    return box;
}

} // namespace

// Succeeds even when the gradient's matrix has no inverse; paintFailure() reports that case.
bool SvgGradient::prepare(SvgContext& context, SvgJob&)
{
    m_canvas = {context.width, context.height};
    m_invertible = matrix.inverse().has_value();
    return true;
}

std::optional<std::string> SvgGradient::paintFailure() const
{
    if (!m_invertible)
        return std::string("its 'gradientTransform' cannot be inverted");
    return std::nullopt;
}

// 50% of a canvas size of 200 is 100 in user space, but 0.5 in units of the shape's box.
float SvgGradient::frameValue(const SvgGradientCoordinate& coordinate, float canvasSize) const
{
    if (!coordinate.percent)
        return coordinate.value;
    return coordinate.value / 100.0f * (userSpace ? canvasSize : 1.0f);
}

std::optional<SvgMatrix3> SvgGradient::frameFromCanvas(const SvgGeometricPolygon& shape) const
{
    // Written as negated comparisons, so a size that is not a number is refused as well as zero.
    if (!(m_canvas.x > 0.0f) || !(m_canvas.y > 0.0f))
        return std::nullopt;
    SvgMatrix3 box;
    if (!userSpace) {
        const std::optional<SvgRectangle> bounds = svgUserSpaceBox(shape);
        if (!bounds || !(bounds->high.x > bounds->low.x) || !(bounds->high.y > bounds->low.y))
            return std::nullopt;
        // Maps the unit square onto the shape's box. For a box from (10, 20) to (110, 70), the
        // point (0.5, 0.5) goes to (60, 45). A box without width or height has been refused above,
        // as it could not be inverted.
        box.m[0] = bounds->high.x - bounds->low.x;
        box.m[2] = bounds->low.x;
        box.m[4] = bounds->high.y - bounds->low.y;
        box.m[5] = bounds->low.y;
    }
    SvgMatrix3 canvas;
    canvas.m[0] = 1.0f / m_canvas.x;
    canvas.m[4] = 1.0f / m_canvas.y;
    // Read from the right, a point of the gradient's frame passes the gradient's own matrix, the
    // box, the shape's transform and the scaling to the unit canvas. The order matters, and the
    // inverse leads from the canvas back to the frame.
    return (canvas * shape.style->matrix * box * matrix).inverse();
}

bool SvgLinearGradient::prepare(SvgContext& context, SvgJob& job)
{
    SvgGradient::prepare(context, job);
    m_start = {frameValue(x1, context.width), frameValue(y1, context.height)};
    m_end = {frameValue(x2, context.width), frameValue(y2, context.height)};
    return true;
}

std::optional<std::array<float, 3>> SvgLinearGradient::coefficientsFor(const SvgGeometricPolygon& shape) const
{
    // t over the gradient's frame: the projection on the vector, 0 at its start, 1 at its end.
    const double dx = double(m_end.x) - m_start.x;
    const double dy = double(m_end.y) - m_start.y;
    const double length = dx * dx + dy * dy;
    // `length` is the squared length; a vector whose ends coincide gives no direction to project
    // on.
    if (!(length > 0.0))
        return std::nullopt;
    const std::optional<SvgMatrix3> fromCanvas = frameFromCanvas(shape);
    if (!fromCanvas)
        return std::nullopt;
    // For a vector from (1, 0) to (3, 0) the row is 0.5, 0, -0.5, so x = 2 gives t = 0.5.
    const double row[3] = {dx / length, dy / length, -(double(m_start.x) * dx + double(m_start.y) * dy) / length};
    std::array<float, 3> coefficients{};
    // Multiplying the row by the matrix gives t directly from canvas coordinates.
    for (int column = 0; column < 3; ++column) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k)
            sum += row[k] * fromCanvas->m[k * 3 + column];
        coefficients[std::size_t(column)] = float(sum);
        // Checked after the narrowing, since a finite double can overflow a float.
        if (!std::isfinite(coefficients[std::size_t(column)]))
            return std::nullopt;
    }
    return coefficients;
}

bool SvgLinearGradient::applyPaint(SvgCommandList& commands, const SvgGeometricPolygon& shape)
{
    const std::list<SvgGradientStop>& stops = resolvedStops();
    if (stops.empty())
        return false;
    // A single stop has nothing to blend, so it is painted as a plain colour too.
    if (const std::optional<std::array<float, 3>> coefficients = coefficientsFor(shape);
        coefficients && stops.size() > 1)
        commands.setGradient(*this, *coefficients);
    else
        commands.setColour(stops.back().colour);
    return true;
}

bool SvgRadialGradient::prepare(SvgContext& context, SvgJob& job)
{
    SvgGradient::prepare(context, job);
    // A percentage of the radius in user space counts against the canvas's diagonal over root 2.
    const float diagonal = std::sqrt((context.width * context.width + context.height * context.height) / 2.0f);
    m_centre = {frameValue(cx, context.width), frameValue(cy, context.height)};
    m_radius = frameValue(r, diagonal);
    // Each focus coordinate falls back to the centre's by itself, so one may be given without the
    // other.
    m_focus = {fx ? frameValue(*fx, context.width) : m_centre.x, fy ? frameValue(*fy, context.height) : m_centre.y};
    const float offset = std::hypot(m_focus.x - m_centre.x, m_focus.y - m_centre.y);
    const float inside = 0.999f * m_radius;
    // Pulls a focus on or outside the circle back along its line to the centre: with radius 100, a
    // focus 150 away ends up 99.9 away. The strict test leaves a focus at the centre alone when
    // the radius is zero, which avoids dividing by zero.
    if (offset > inside)
        m_focus = {m_centre.x + (m_focus.x - m_centre.x) * inside / offset,
                   m_centre.y + (m_focus.y - m_centre.y) * inside / offset};
    return true;
}

std::optional<std::array<float, 11>> SvgRadialGradient::paintFor(const SvgGeometricPolygon& shape) const
{
    if (!(m_radius > 0.0f))
        return std::nullopt;
    const std::optional<SvgMatrix3> fromCanvas = frameFromCanvas(shape);
    if (!fromCanvas)
        return std::nullopt;
    const SvgMatrix3& m = *fromCanvas;
    // The order is fixed by setRadialGradient: the frame's two rows, then centre, focus and
    // radius.
    const std::array<float, 11> paint{m.m[0],     m.m[1],     m.m[2],    m.m[3],    m.m[4],  m.m[5],
                                      m_centre.x, m_centre.y, m_focus.x, m_focus.y, m_radius};
    if (!std::all_of(paint.begin(), paint.end(), [](float value) { return std::isfinite(value); }))
        return std::nullopt;
    return paint;
}

// Returns false, with nothing written, only when there are no stops.
bool SvgRadialGradient::applyPaint(SvgCommandList& commands, const SvgGeometricPolygon& shape)
{
    const std::list<SvgGradientStop>& stops = resolvedStops();
    if (stops.empty())
        return false;
    if (const std::optional<std::array<float, 11>> paint = paintFor(shape); paint && stops.size() > 1)
        commands.setRadialGradient(*this, *paint);
    else
        commands.setColour(stops.back().colour);
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
