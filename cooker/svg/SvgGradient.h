#pragma once
// SVG gradient definitions, linear and radial, with stops and attributes inherited through
// "xlink:href".

#include "cooker/svg/SvgTypes.h"

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <string>

namespace Zelk::Cooker::Detail::Svg {

class SvgCommandList;
class SvgContext;
class SvgGeometricPolygon;
struct SvgJob;

// A coordinate of a gradient as written: a number, or a percentage of its frame (the canvas
// for user-space units, the shape's box otherwise).
struct SvgGradientCoordinate
{
    float value = 0.0f;
    bool percent = false;

    friend bool operator==(const SvgGradientCoordinate&, const SvgGradientCoordinate&) = default;
};

// A gradient definition. Stops may come from the gradient named by its "xlink:href" (parent).
class SvgGradient
{
public:
    enum Spread : int32_t { Repeat = 1, Reflect = 2, Pad = 3 };

    virtual ~SvgGradient() = default;
    // Defines the resolved stops on the command list; false when there are none.
    virtual bool emitDefinition(SvgCommandList& commands);
    // Paints the shape's fill; false when the paint cannot be expressed.
    virtual bool applyPaint(SvgCommandList& commands, const SvgGeometricPolygon& shape) = 0;
    // Keeps the canvas and whether the gradient's transform can be undone.
    virtual bool prepare(SvgContext& context, SvgJob& job);
    // Why a shape filled with this gradient cannot be drawn; none when it can.
    std::optional<std::string> paintFailure() const;
    virtual const char* elementName() const = 0;

    // Appends the stop; one below the largest offset so far stands at that offset (stops are
    // not reordered).
    void addStop(const SvgGradientStop& stop);
    // This gradient's stops, or those of the nearest gradient up the parent chain that has
    // some; empty when there are none (a chain that loops back counts as none).
    const std::list<SvgGradientStop>& resolvedStops() const;

    SvgGradient* parent = nullptr; // not owned
    std::list<SvgGradientStop> stops;
    int32_t spread = Pad;
    SvgMatrix3 matrix;      // "gradientTransform"
    bool userSpace = false; // "gradientUnits" userSpaceOnUse; SVG's default is objectBoundingBox
    std::string id;

protected:
    // A coordinate in the gradient's frame: a percentage of `canvasSize` in user space, of the
    // box (1) otherwise.
    float frameValue(const SvgGradientCoordinate& coordinate, float canvasSize) const;
    // The unit canvas (u = x / width, v = y / height) mapped into the gradient's frame for the
    // shape: through the canvas size, the shape's transform, its box (box units) and the
    // gradient's transform, undone; none for a shape whose box has no width or height (box
    // units) or a transform that cannot be undone. Valid after prepare.
    std::optional<SvgMatrix3> frameFromCanvas(const SvgGeometricPolygon& shape) const;

    SvgVector2 m_canvas{1.0f, 1.0f};
    bool m_invertible = true;
};

class SvgLinearGradient : public SvgGradient
{
public:
    // The coefficients for the shape, or the last stop's colour where the vector has no length
    // (or the shape's box no width or height, for box units).
    bool applyPaint(SvgCommandList& commands, const SvgGeometricPolygon& shape) override;
    // Resolves the vector in the gradient's frame and the inverse of its transform.
    bool prepare(SvgContext& context, SvgJob& job) override;
    const char* elementName() const override { return "linearGradient"; }
    // t = c0 u + c1 v + c2 over the unit canvas (u = x / width, v = y / height) for the shape;
    // none where the vector has no length, the shape's box no width or height (box units) or
    // the result is not finite. Valid after prepare.
    std::optional<std::array<float, 3>> coefficientsFor(const SvgGeometricPolygon& shape) const;

    // The vector from (x1, y1) to (x2, y2) as written, else as the parent gives it, else SVG's
    // defaults: from 0% 0% to 100% 0%.
    SvgGradientCoordinate x1{0.0f, true};
    SvgGradientCoordinate y1{0.0f, true};
    SvgGradientCoordinate x2{100.0f, true};
    SvgGradientCoordinate y2{0.0f, true};

private:
    SvgVector2 m_start; // the vector in the gradient's frame: user units or fractions of the box
    SvgVector2 m_end;
};

class SvgRadialGradient : public SvgGradient
{
public:
    // The circles' paint for the shape, or the last stop's colour where the radius is 0 (or
    // the shape's box has no width or height, for box units).
    bool applyPaint(SvgCommandList& commands, const SvgGeometricPolygon& shape) override;
    // Resolves the circle and the focus in the gradient's frame; a focus outside the circle
    // moves onto it, just inside.
    bool prepare(SvgContext& context, SvgJob& job) override;
    const char* elementName() const override { return "radialGradient"; }
    // The frame's two rows, centre, focus and radius of SvgCommandList::setRadialGradient;
    // none where the circle has no radius or the frame is not finite. Valid after prepare.
    std::optional<std::array<float, 11>> paintFor(const SvgGeometricPolygon& shape) const;

    // The circle (cx, cy, r) and focus (fx, fy) as written, else as the parent gives them,
    // else SVG's defaults: 50% each, the focus at the centre.
    SvgGradientCoordinate cx{50.0f, true};
    SvgGradientCoordinate cy{50.0f, true};
    SvgGradientCoordinate r{50.0f, true};
    std::optional<SvgGradientCoordinate> fx;
    std::optional<SvgGradientCoordinate> fy;

private:
    SvgVector2 m_centre;
    SvgVector2 m_focus;
    float m_radius = 0.0f;
};

} // namespace Zelk::Cooker::Detail::Svg
