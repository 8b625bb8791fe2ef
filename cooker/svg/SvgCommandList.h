#pragma once
// The interface through which the emit pass writes an SVG document's commands.

#include "cooker/svg/SvgTypes.h"

#include <array>
#include <list>

namespace Zelk::Cooker::Detail::Svg {

class SvgGeometricPolygon;
class SvgLinearGradient;
class SvgRadialGradient;
struct SvgStyle;

// What the emit pass writes to: the binary command list (SvgRTOut) implements it.
class SvgCommandList
{
public:
    virtual ~SvgCommandList() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void fillPolygon(const SvgGeometricPolygon& polygon) = 0;
    // Fills the polygon's stroke outline.
    virtual void strokePolygon(const SvgGeometricPolygon& polygon) = 0;
    virtual void defineGradient(const std::list<SvgGradientStop>& stops) = 0;
    virtual void setStyle(const SvgStyle& style) = 0;
    virtual void setColour(SvgRgb colour) = 0;
    virtual void strokeColourSet() = 0;
    // The gradient's stops at t = c0 u + c1 v + c2 over the unit canvas.
    virtual void setGradient(const SvgLinearGradient& gradient, const std::array<float, 3>& coefficients) = 0;
    // The gradient's stops over the circles of `paint`: the unit canvas mapped into the
    // gradient's frame (two rows of three), then the centre, focus and radius there.
    virtual void setRadialGradient(const SvgRadialGradient& gradient, const std::array<float, 11>& paint) = 0;
    virtual void flush() = 0;
};

} // namespace Zelk::Cooker::Detail::Svg
