#pragma once

// Plain double-precision implementations of the colour and value kernels, written from their
// formulas texel by texel, to compare the engine's kernels with.

#include "tests/platform/quelm_engine/reference/ReferenceImage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Vornik::QuelmCpu::PointReference {

using Color = std::array<double, 4>;
using QuelmReference::RefImage;

// A texel of a reference image as colour (gray v as (v, v, v, 1)).
Color colorAt(const RefImage& image, uint32_t x, uint32_t y);

struct Levels {
    Color inLow{0, 0, 0, 0};
    Color inHigh{1, 1, 1, 1};
    Color inMid{0.5, 0.5, 0.5, 0.5};
    Color outLow{0, 0, 0, 0};
    Color outHigh{1, 1, 1, 1};
    bool clamp = true;
};
RefImage levels(const RefImage& input, const Levels& settings, uint32_t channels);

RefImage hsl(const RefImage& input, double hue, double saturation, double lightness);

struct Blend {
    uint32_t mode = 0;  // copy, add, subtract, multiply, add-sub, max, min, switch, divide, overlay, screen, soft light
    uint32_t alpha = 0; // source alpha, ignore alpha, straight, premultiplied
    double opacity = 1.0;
    const RefImage* opacityImage = nullptr;
    bool hasRectangle = false;
    double left = 0, top = 0, right = 1, bottom = 1;
    const RefImage* coverage = nullptr;
};
RefImage blend(const RefImage& destination, const RefImage& source, const Blend& settings, uint32_t channels);

struct GradientKey {
    double position = 0;
    Color value{};
    double midpoint = 0; // 0 or below: none
};
struct Gradient {
    std::vector<GradientKey> keys;
    uint32_t interpolation = 0; // linear, smooth, Hermite, constant
    bool repeat = false;
    double smoothness = 0.5;
};
Color gradientAt(const Gradient& gradient, double v);
RefImage gradientMap(const RefImage& input, const Gradient& gradient, uint32_t channels);

struct CurvePoint {
    double x, y, leftX, leftY, rightX, rightY;
};
struct Curve {
    std::vector<CurvePoint> luminance;
    std::array<std::vector<CurvePoint>, 4> channel;
    bool repeat = false;
    bool expose = false;
};
double curveAt(const std::vector<CurvePoint>& points, bool repeat, double x);
RefImage curve(const RefImage* input, const Curve& settings, uint32_t width, uint32_t height, uint32_t channels);

RefImage dynamicGradient(const RefImage& input, const RefImage& gradient, bool repeat, bool column, double coordinate,
                       uint32_t channels);

} // namespace Vornik::QuelmCpu::PointReference
