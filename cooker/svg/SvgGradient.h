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
    virtual bool prepare(SvgContext& context, SvgJob& job);
    // Why a shape filled with this gradient cannot be drawn; none when it can.
    virtual std::optional<std::string> paintFailure() const = 0;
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
};

class SvgLinearGradient : public SvgGradient
{
public:
    // The coefficients for the shape, or the last stop's colour where the vector has no length
    // (or the shape's box no width or height, for box units).
    bool applyPaint(SvgCommandList& commands, const SvgGeometricPolygon& shape) override;
    // Resolves the vector in the gradient's frame and the inverse of its transform.
    bool prepare(SvgContext& context, SvgJob& job) override;
    std::optional<std::string> paintFailure() const override;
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
    SvgVector2 m_canvas{1.0f, 1.0f};
    bool m_invertible = true;
};

// Read and defined, but not paintable: a shape filled with it refuses its document.
class SvgRadialGradient : public SvgGradient
{
public:
    bool applyPaint(SvgCommandList& commands, const SvgGeometricPolygon& shape) override;
    std::optional<std::string> paintFailure() const override;
    const char* elementName() const override { return "radialGradient"; }

    SvgVector2 centre;
    SvgVector2 focus;
    float radius = 0.0f;
};

} // namespace Zelk::Cooker::Detail::Svg
