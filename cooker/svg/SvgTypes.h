#pragma once
// The value types of the SVG model: points, matrices, ellipses, colours and gradient stops.

#include <cstdint>
#include <optional>

// Value types of the SVG model: points, 3x3 matrices, ellipses, colours and gradient stops.
namespace Zelk::Cooker::Detail::Svg {

struct SvgVector2
{
    float x = 0.0f;
    float y = 0.0f;

    friend bool operator==(const SvgVector2&, const SvgVector2&) = default;
};

// Row-major 3x3 matrix m00 m01 m02 / m10 m11 m12 / m20 m21 m22; a point maps as a column
// vector (x, y, 1) with the divide by w.
struct SvgMatrix3
{
    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    SvgVector2 map(SvgVector2 point) const;
    // None when the matrix is singular or its inverse is not finite.
    std::optional<SvgMatrix3> inverse() const;
    friend SvgMatrix3 operator*(const SvgMatrix3& a, const SvgMatrix3& b);
    friend bool operator==(const SvgMatrix3&, const SvgMatrix3&) = default;
};

// An ellipse with radii rx, ry about `centre`; `axis` is (cos, sin) of its x axis direction.
struct SvgEllipse
{
    float rx = 0.0f;
    float ry = 0.0f;
    SvgVector2 centre;
    SvgVector2 axis{1.0f, 0.0f};
};

struct SvgRgb
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    friend bool operator==(const SvgRgb&, const SvgRgb&) = default;
};

struct SvgGradientStop
{
    float offset = 0.0f; // in [0, 1]: clamped when the stop is made (makeStop)
    SvgRgb colour;
};

SvgGradientStop makeStop(float offset, SvgRgb colour);

// Document coordinates a curve or arc may reach. Flattening follows a curve's length, so a
// shape beyond this range is refused before it is flattened.
constexpr float svgMaxCoordinate = 1.0e6f;
bool svgWithinRange(SvgVector2 point);

} // namespace Zelk::Cooker::Detail::Svg
