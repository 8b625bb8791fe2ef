#pragma once
// The blend kernel: per-channel modes, alpha handling, opacity images and mask rectangles.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstdint>
#include <optional>

namespace Vornik::QuelmCpu {

// The per-channel modes, in the order of the record's mode field.
enum class BlendMode : uint8_t {
    Copy, Add, Subtract, Multiply, AddSub, Max, Min, Switch, Divide, Overlay, Screen, SoftLight
};
constexpr uint32_t blendModeCount = 12;

// How colour outputs treat alpha, in the order of the record's field.
enum class BlendAlpha : uint8_t { SourceAlpha, IgnoreAlpha, Straight, Premultiplied };

// A mask rectangle in UV (row 0 at the top): pixels whose centre lies in
// [left, right) x [top, bottom) are inside.
struct BlendRectangle {
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
};

// Opacity op = opacity x the opacity image's gray (when given) x the mask: the rectangle's
// inside 1 and outside 0, the coverage of a shape-list mask; each when given. The opacity
// image and the coverage (width x height floats, row 0 at the top) have the output's size.
struct BlendSettings {
    BlendMode mode = BlendMode::Copy;
    BlendAlpha alpha = BlendAlpha::SourceAlpha;
    float opacity = 1.0f;
    const NodeImage* opacityImage = nullptr;
    std::optional<BlendRectangle> rectangle;
    const float* coverage = nullptr;
};

// Blend of source S ("Foreground") over destination D ("Background"), per channel mode
// f(d, s): copy s; add d + s; subtract d - s; multiply d s; add-sub d + 2s - 1;
// max max(d, s); min min(d, s); switch s, whatever the alpha combination asked: all four
// channels lerp(D, S, op), a cross-fade that is S at full opacity; divide d / s, or (d = 0 ? 0 : 1) when s = 0;
// overlay d < 0.5 ? 2ds : 1 - 2(1 - d)(1 - s); screen 1 - (1 - d)(1 - s);
// soft light s <= 0.5 ? d - (1 - 2s) d (1 - d) : d + (2s - 1)(g(d) - d) with
// g(d) = d <= 0.25 ? ((16d - 12)d + 4)d : sqrt(d).
// Gray outputs: lerp(D, f(D, S), op). Colour outputs by the alpha combination:
//   source alpha: k = op S.a, rgb = lerp(D.rgb, f, k), a = D.a + k (1 - D.a);
//   ignore alpha: all four channels lerp(D, f(D, S), op);
//   straight: k = op S.a, a = k + D.a (1 - k),
//             rgb = (k ((1 - D.a) S.rgb + D.a f) + (1 - k) D.a D.rgb) / a, 0 when a = 0;
//   premultiplied (copy only): out = op S + (1 - op S.a) D on all four channels.
// Inputs are read in the output's channel count and have its size.
void renderBlend(const NodeImage& destination, const NodeImage& source, const BlendSettings& settings, NodeImage& output);

} // namespace Vornik::QuelmCpu
