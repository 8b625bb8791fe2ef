#pragma once
// SVG gradient definitions, linear and radial, with stops inherited through "xlink:href".

#include "cooker/svg/SvgTypes.h"

#include <cstdint>
#include <list>

namespace Zelk::Cooker::Detail::Svg {

class SvgCommandList;
class SvgContext;
struct SvgJob;

// A gradient definition. Stops may come from the gradient named by its "xlink:href" (parent).
class SvgGradient
{
public:
    enum Spread : int32_t { Repeat = 1, Reflect = 2, Pad = 3 };

    virtual ~SvgGradient() = default;
    // Defines the resolved stops on the command list; false when there are none.
    virtual bool emitDefinition(SvgCommandList& commands);
    virtual bool applyPaint(SvgCommandList& commands) = 0;
    virtual bool prepare(SvgContext& context, SvgJob& job);

    // Keeps `stops` in ascending offset; equal offsets keep the order of insertion.
    void addStop(const SvgGradientStop& stop);
    // This gradient's stops, or those of the nearest gradient up the parent chain that has
    // some; empty when there are none (a chain that loops back counts as none).
    const std::list<SvgGradientStop>& resolvedStops() const;

    SvgGradient* parent = nullptr; // not owned
    std::list<SvgGradientStop> stops;
    int32_t spread = Pad;
    SvgMatrix3 matrix; // "gradientTransform"
};

class SvgLinearGradient : public SvgGradient
{
public:
    bool applyPaint(SvgCommandList& commands) override;
    // Computes `coefficients` from the document size; normalises the matrix's translation.
    bool prepare(SvgContext& context, SvgJob& job) override;

    SvgVector2 end;   // x2, y2
    SvgVector2 start; // x1, y1
    float coefficients[3] = {0.0f, 0.0f, 0.0f};
};

// Read and defined, but not paintable: shapes filled with it are painted black.
class SvgRadialGradient : public SvgGradient
{
public:
    bool applyPaint(SvgCommandList& commands) override;

    SvgVector2 centre;
    SvgVector2 focus;
    float radius = 0.0f;
};

} // namespace Zelk::Cooker::Detail::Svg
