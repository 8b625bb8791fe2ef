#include "cooker/svg/SvgContext.h"

#include "cooker/svg/SvgGeometric.h"
#include "cooker/svg/SvgGradient.h"

namespace Zelk::Cooker::Detail::Svg {

SvgContext::SvgContext(SvgJob* job)
    : job(job)
    , defaultFill(new SvgFillSolid(SvgRgb{0, 0, 0}))
    , styles(defaultFill)
{
    fills.push_back(defaultFill);
}

SvgContext::~SvgContext()
{
    for (SvgFill* fill : fills)
        delete fill;
    for (SvgStroke* stroke : strokes)
        delete stroke;
    for (SvgGeometric* geometric : geometrics)
        delete geometric;
    for (SvgGradient* gradient : gradients)
        delete gradient;
}

} // namespace Zelk::Cooker::Detail::Svg
