/*
 * Owns what was read from the document and frees it on destruction, and derives the flattening
 * step from the canvas size.
 */
#include "cooker/svg/SvgContext.h"

#include "cooker/svg/SvgGeometric.h"
#include "cooker/svg/SvgGradient.h"
#include "cooker/svg/SvgJob.h"

#include <algorithm>
#include <cmath>

namespace Zelk::Cooker::Detail::Svg {

SvgContext::SvgContext(SvgJob* job)
    : job(job)
    , defaultFill(new SvgFillSolid(SvgRgb{0, 0, 0}))
    , styles(defaultFill)
{
    // The destructor frees the default fill through this list, so it must be in it exactly once.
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

float SvgContext::flatteningStep() const
{
    // A 512 x 256 canvas gives a step of at least 0.5.
    float extent = std::max(std::fabs(width), std::fabs(height));
    if (extent == 0.0f || !std::isfinite(extent))
        extent = 256.0f;
    // The canvas's step first: a step that is not a number gives way to it.
    return std::max(extent / svgSegmentsPerCanvas, job->flatteningStep);
}

} // namespace Zelk::Cooker::Detail::Svg
