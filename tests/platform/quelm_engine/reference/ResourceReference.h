#pragma once
// Plain double-precision versions of the shape and bitmap kernels, for comparison.

#include "platform/quelm_engine/src/kernels/resources/ShapeList.h"
#include "tests/platform/quelm_engine/reference/ReferenceImage.h"

#include <array>
#include <cstdint>

namespace QuelmReference {

// Plain double-precision versions of the shape and bitmap kernels, written from their
// formulas with direct loops: every sample tested against every triangle, every pixel
// measured against every segment.

// Coverage (one channel) of the given shapes of the list: 4 x 4 samples at
// (i + (a + 0.5) / 4, j + (b + 0.5) / 4) inside or on a triangle of a strip, the union of
// samples over all chosen shapes, then the maximum with clamp(1 - d, 0, 1) of the polylines.
// shape = -1 takes every shape.
RefImage referenceShapeCoverage(const Vornik::QuelmCpu::ShapeList& list, uint32_t width, uint32_t height,
                                int shape = -1);

// The paint's colour at UV (u, v).
std::array<double, 4> referencePaint(const Vornik::QuelmCpu::ShapeList& list, const Vornik::QuelmCpu::ShapePaint& paint,
                                     double u, double v);

// Shapes composited in list order over the background (the image when given, else the
// colour): out = lerp(out, paint, coverage x paint.a); `channels` 1 gives the gray.
RefImage referenceShapes(const Vornik::QuelmCpu::ShapeList& list, uint32_t width, uint32_t height, uint32_t channels,
                         const RefImage* background, const std::array<double, 4>& backgroundColor);

// Stretching an image to width x height: the source read at the pixel's UV, nearest
// (texel floor(u w)) or bilinear between texel centres, clamped at the edges.
RefImage referenceStretch(const RefImage& source, uint32_t width, uint32_t height, uint32_t channels, bool nearest);

} // namespace QuelmReference
