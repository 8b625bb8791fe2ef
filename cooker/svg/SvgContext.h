#pragma once
// Everything read from one SVG document, and the passes of the pipeline over it.

#include "cooker/svg/SvgPaint.h"
#include "cooker/svg/SvgStyle.h"

#include <list>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

// Segments a curve as long as the canvas's larger size may have at most.
constexpr float svgSegmentsPerCanvas = 1024.0f;

class SvgGeometric;
class SvgGradient;
struct SvgJob;
struct SvgOutputTarget;

// Everything read from one document, owned for one cook, and the three passes over it.
class SvgContext
{
public:
    explicit SvgContext(SvgJob* job);
    ~SvgContext();
    SvgContext(const SvgContext&) = delete;
    SvgContext& operator=(const SvgContext&) = delete;

    // The pipeline's passes, run once each in this order.
    bool read();
    [[nodiscard]] bool prepare();
    [[nodiscard]] bool emitCommands(SvgOutputTarget& target);

    // The segment length curves are flattened to: the job's step, but never finer than the
    // canvas needs (svgSegmentsPerCanvas segments over its larger size; a canvas without an
    // svg element counts as 256 x 256), whatever the quality asked: a curve thousands of
    // canvas sizes long would otherwise reach GLU's sweep with tens of thousands of points.
    float flatteningStep() const;

    SvgJob* job; // not owned
    std::vector<SvgFill*> fills; // owned; the first is defaultFill
    std::vector<SvgStroke*> strokes; // owned
    std::list<SvgGeometric*> geometrics; // owned, document order
    std::list<SvgGradient*> gradients; // owned, document order
    float width = 0.0f;
    float height = 0.0f;
    SvgFillSolid* defaultFill; // black; owned through `fills`
    SvgStyleStack styles;
};

} // namespace Zelk::Cooker::Detail::Svg
