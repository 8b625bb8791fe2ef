#pragma once

#include "cooker/svg/SvgPaint.h"
#include "cooker/svg/SvgStyle.h"

#include <list>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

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
    bool prepare();
    bool emitCommands(SvgOutputTarget& target);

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
