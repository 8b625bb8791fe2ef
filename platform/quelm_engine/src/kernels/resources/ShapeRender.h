#pragma once
// The SVG kernel: a shape list composited in order over a background image or colour.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/resources/ShapeList.h"

namespace Vornik::QuelmCpu {

// The SVG kernel: the shapes of a list composited in list order over a background,
// out = lerp(out, paint, coverage x paint.a) per channel, with the coverage of ShapeRaster and
// the paint at the pixel's UV (gray outputs keep the gray of the result, (r + g + b) / 3).
struct ShapeRenderSettings {
    const ShapeList* shapes = nullptr;
    // The background image (sampled bilinearly at the pixel's UV when its size differs,
    // clamped at the edges), or the colour when there is none.
    const NodeImage* background = nullptr;
    Texel backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
};

void renderShapes(const ShapeRenderSettings& settings, NodeImage& out);

} // namespace Vornik::QuelmCpu
