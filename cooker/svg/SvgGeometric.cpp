/*
 * Supplies the default preparation, which does nothing and succeeds.
 */
#include "cooker/svg/SvgGeometric.h"

namespace Zelk::Cooker::Detail::Svg {

bool SvgGeometric::prepare(SvgContext&, SvgJob&)
{
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
