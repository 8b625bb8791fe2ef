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
    if (stops.size() > 1)
        stops.back().offset = std::max(stop.offset, std::prev(stops.end(), 2)->offset);
}

const std::list<SvgGradientStop>& SvgGradient::resolvedStops() const
{
    if (!stops.empty() || !parent)
        return stops;
    // The reader only links to earlier gradients, so chains end; a chain that loops anyway
    // (back to this gradient or among its ancestors) is caught by a second walker at half
    // speed and has no stops.
    const SvgGradient* slow = this;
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

bool SvgGradient::prepare(SvgContext&, SvgJob&)
{
    return true;
}

namespace {

// A coordinate in the gradient's frame: a percentage of the canvas size for user-space units,
// of the box (1) otherwise.
float svgGradientFrameValue(const SvgGradientCoordinate& coordinate, bool userSpace, float canvasSize)
{
    if (!coordinate.percent)
        return coordinate.value;
    return coordinate.value / 100.0f * (userSpace ? canvasSize : 1.0f);
}

// The shape's box in its user space (before its transform); none when it has no points or the
// transform cannot be undone.
std::optional<SvgRectangle> svgUserSpaceBox(const SvgGeometricPolygon& shape)
{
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

bool SvgLinearGradient::prepare(SvgContext& context, SvgJob&)
{
    m_canvas = {context.width, context.height};
    m_start = {svgGradientFrameValue(x1, userSpace, context.width),
               svgGradientFrameValue(y1, userSpace, context.height)};
    m_end = {svgGradientFrameValue(x2, userSpace, context.width), svgGradientFrameValue(y2, userSpace, context.height)};
    m_invertible = matrix.inverse().has_value();
    return true;
}

std::optional<std::string> SvgLinearGradient::paintFailure() const
{
    if (!m_invertible)
        return std::string("its 'gradientTransform' cannot be inverted");
    return std::nullopt;
}

std::optional<std::array<float, 3>> SvgLinearGradient::coefficientsFor(const SvgGeometricPolygon& shape) const
{
    // t over the gradient's frame: the projection on the vector, 0 at its start, 1 at its end.
    const double dx = double(m_end.x) - m_start.x;
    const double dy = double(m_end.y) - m_start.y;
    const double length = dx * dx + dy * dy;
    if (!(length > 0.0) || !(m_canvas.x > 0.0f) || !(m_canvas.y > 0.0f))
        return std::nullopt;
    // The frame onto the unit canvas: the box (box units), the gradient's transform, the shape's
    // transform, then the canvas size.
    SvgMatrix3 box;
    if (!userSpace) {
        const std::optional<SvgRectangle> bounds = svgUserSpaceBox(shape);
        if (!bounds || !(bounds->high.x > bounds->low.x) || !(bounds->high.y > bounds->low.y))
            return std::nullopt;
        box.m[0] = bounds->high.x - bounds->low.x;
        box.m[2] = bounds->low.x;
        box.m[4] = bounds->high.y - bounds->low.y;
        box.m[5] = bounds->low.y;
    }
    SvgMatrix3 canvas;
    canvas.m[0] = 1.0f / m_canvas.x;
    canvas.m[4] = 1.0f / m_canvas.y;
    const std::optional<SvgMatrix3> fromCanvas = (canvas * shape.style->matrix * box * matrix).inverse();
    if (!fromCanvas)
        return std::nullopt;
    const double row[3] = {dx / length, dy / length, -(double(m_start.x) * dx + double(m_start.y) * dy) / length};
    std::array<float, 3> coefficients{};
    for (int column = 0; column < 3; ++column) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k)
            sum += row[k] * fromCanvas->m[k * 3 + column];
        coefficients[std::size_t(column)] = float(sum);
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
    if (const std::optional<std::array<float, 3>> coefficients = coefficientsFor(shape);
        coefficients && stops.size() > 1)
        commands.setGradient(*this, *coefficients);
    else
        commands.setColour(stops.back().colour);
    return true;
}

bool SvgRadialGradient::applyPaint(SvgCommandList& commands, const SvgGeometricPolygon&)
{
    commands.flush();
    return false;
}

std::optional<std::string> SvgRadialGradient::paintFailure() const
{
    return std::string("radial gradients are not supported");
}

} // namespace Zelk::Cooker::Detail::Svg
