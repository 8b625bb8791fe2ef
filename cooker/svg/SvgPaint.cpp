#include "cooker/svg/SvgPaint.h"

#include "cooker/svg/SvgCommandList.h"
#include "cooker/svg/SvgGradient.h"

namespace Zelk::Cooker::Detail::Svg {

bool SvgFill::prepare(SvgContext&, SvgJob&)
{
    return true;
}

bool SvgFill::emitCommands(SvgCommandList&, SvgOutputTarget&)
{
    return true;
}

bool SvgFillSolid::applyPaint(SvgCommandList& commands, SvgOutputTarget&)
{
    commands.setColour(colour);
    return true;
}

bool SvgFillGradient::applyPaint(SvgCommandList& commands, SvgOutputTarget&)
{
    if (!gradient || !gradient->emitDefinition(commands))
        return false;
    return gradient->applyPaint(commands);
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
