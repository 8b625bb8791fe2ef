#pragma once
// The 2D transformation kernel: the input read through a matrix from a level of its mip chain.

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

#include <array>
#include <optional>

namespace Vornik::QuelmCpu {

struct Transform2dSettings {
    std::array<double, 4> matrix{1.0, 0.0, 0.0, 1.0}; // "matrix22": (a, b, c, d), M = [[a, b], [c, d]]
    std::array<double, 2> offset{0.0, 0.0};           // "offset", in UV
    SampleFilter filter = SampleFilter::Bilinear;     // "filtering"
    std::optional<double> manualMipLevel;             // "manualmiplevel"; none: automatic
    Texel matte{0.0f, 0.0f, 0.0f, 0.0f};              // "mattecolor" (gray outputs use lane 0)
    SpatialFrame frame;
};

// 2D transformation: with S = diag(Cx, Cy) the input is read at
// q = 0.5 + S^-1 M^-1 S (p - 0.5 - o). |det M| < 1e-12 gives the matte colour everywhere, as
// does q outside [0, 1) on an axis the tiling mode does not wrap. The input is read from
// a level of its 2x2-box mip chain: the manual level, or automatically log2 of the larger
// column norm of M^-1 in input texels per output pixel (at least 0), rounded to the
// nearest level. The input may have any size. Fails only when the mip chain cannot be had.
EngineError renderTransform2d(const NodeImage& input, NodeImage& output, const Transform2dSettings& settings);

} // namespace Vornik::QuelmCpu
