/*
 * Puts the paint of interiors and outlines on the command list, as a plain colour or a gradient.
 * The base classes' defaults accept each step and emit nothing, so a solid fill supplies just its
 * applyPaint. A gradient fill must go through prepare before paints and applyPaint are asked,
 * because prepare settles the state that both of them read.
 */
#include "cooker/svg/SvgPaint.h"

#include "cooker/svg/SvgCommandList.h"
#include "cooker/svg/SvgContext.h"
#include "cooker/svg/SvgGradient.h"
#include "cooker/svg/SvgJob.h"

#include <algorithm>

namespace Zelk::Cooker::Detail::Svg {

bool SvgFill::prepare(SvgContext&, SvgJob&)
{
    return true;
}

bool SvgFill::emitCommands(SvgCommandList&, SvgOutputTarget&)
{
    return true;
}

bool SvgFill::paints() const
{
    return true;
}

bool SvgFillSolid::applyPaint(SvgCommandList& commands, SvgOutputTarget&, const SvgGeometricPolygon&)
{
    commands.setColour(colour);
    return true;
}

bool SvgFillGradient::prepare(SvgContext& context, SvgJob& job)
{
    // The search needs the whole document read, as the gradient may stand after the shape.
    // Clearing laterId records that the search failed and the fallback stands; paints and
    // applyPaint test for exactly that.
    if (!gradient && !laterId.empty()) {
        const auto named = std::find_if(context.gradients.begin(), context.gradients.end(),
                                        [&](const SvgGradient* candidate) { return candidate->id == laterId; });
        if (named == context.gradients.end() && hasFallback) {
            laterId.clear();
            return true;
        }
        if (named == context.gradients.end()) {
            job.error("SVG : \"" + job.documentName + "\": the fill 'url(#" + laterId + ")' names no gradient");
            return false;
        }
        gradient = *named;
    }
    if (!gradient)
        return true;
    const std::optional<std::string> failure = gradient->paintFailure();
    if (!failure)
        return true;
    job.error("SVG : \"" + job.documentName + "\": the " + gradient->elementName() + " \"" + gradient->id +
              "\" cannot be drawn: " + *failure);
    return false;
}

bool SvgFillGradient::paints() const
{
    // A fallback of "none" has hasFallback set but no colour, so the fill paints nothing.
    if (!gradient && hasFallback && laterId.empty())
        return fallback.has_value();
    return !gradient || !gradient->resolvedStops().empty();
}

bool SvgFillGradient::applyPaint(SvgCommandList& commands, SvgOutputTarget&, const SvgGeometricPolygon& shape)
{
    if (!gradient && fallback && laterId.empty()) {
        commands.setColour(*fallback);
        return true;
    }
    // The stops are defined before the paint that uses them; without stops there is no definition
    // and the paint is refused.
    if (!gradient || !gradient->emitDefinition(commands))
        return false;
    return gradient->applyPaint(commands, shape);
}

bool SvgStroke::prepare(SvgContext&, SvgJob&)
{
    return true;
}

bool SvgStroke::emitCommands(SvgCommandList&, SvgOutputTarget&)
{
    return true;
}

bool SvgStroke::isSolid() const
{
    return false;
}

SvgRgb SvgStroke::colour() const
{
    return {};
}

bool SvgStrokeSolid::applyPaint(SvgCommandList& commands, SvgOutputTarget&)
{
    commands.setColour(m_colour);
    commands.strokeColourSet();
    return true;
}

bool SvgStrokeSolid::isSolid() const
{
    return true;
}

SvgRgb SvgStrokeSolid::colour() const
{
    return m_colour;
}

} // namespace Zelk::Cooker::Detail::Svg
