#include "cooker/svg/SvgGradient.h"

#include "cooker/svg/SvgCommandList.h"
#include "cooker/svg/SvgContext.h"

namespace Zelk::Cooker::Detail::Svg {

void SvgGradient::addStop(const SvgGradientStop& stop)
{
    if (stops.empty() || stop.offset >= stops.back().offset) {
        stops.push_back(stop);
        return;
    }
    auto position = stops.begin();
    while (position != stops.end() && position->offset <= stop.offset)
        ++position;
    stops.insert(position, stop);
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

bool SvgLinearGradient::applyPaint(SvgCommandList& commands)
{
    commands.setGradient(*this);
    return true;
}

namespace {
float svgGradientQuotient(float a, float size)
{
    return size > 1e-10f ? a / size : 0.0f;
}
} // namespace

bool SvgLinearGradient::prepare(SvgContext& context, SvgJob&)
{
    const float width = context.width;
    const float height = context.height;
    const float x1 = svgGradientQuotient(start.x, width);
    const float y1 = svgGradientQuotient(start.y, height);
    const float x2 = svgGradientQuotient(end.x, width);
    const float y2 = svgGradientQuotient(end.y, height);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float g = dx * dx + dy * dy;
    const float h = (-dx * x1 - dy * y1) / g;
    matrix.m[2] = svgGradientQuotient(matrix.m[2], width);
    matrix.m[5] = svgGradientQuotient(matrix.m[5], height);
    const float p = dx / g;
    const float q = dy / g;
    coefficients[0] = matrix.m[0] * p + matrix.m[1] * q + matrix.m[2] * h;
    coefficients[1] = matrix.m[3] * p + matrix.m[4] * q + matrix.m[5] * h;
    coefficients[2] = matrix.m[6] * p + matrix.m[7] * q + matrix.m[8] * h;
    return true;
}

bool SvgRadialGradient::applyPaint(SvgCommandList& commands)
{
    commands.flush();
    return false;
}

} // namespace Zelk::Cooker::Detail::Svg
