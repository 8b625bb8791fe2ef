#pragma once
// The box blur kernel: a horizontal and a vertical pass of exact means over the texels.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Vornik::QuelmCpu {

// The largest plane of the horizontal pass's results kept whole between the passes (two
// parallel passes, the fastest form); past it the vertical pass over an input in an integer
// store runs in bands of rows instead (a 2048 x 2048 colour plane is 64 MiB, an 8192 x 8192 one
// 1 GiB, four times its image).
inline constexpr std::size_t wholePlaneBytes = std::size_t(64) << 20;

struct BlurSettings {
    double intensity = 0.0; // "intensity": the radius in reference units
    SpatialFrame frame;
    std::size_t planeLimit = wholePlaneBytes; // see wholePlaneBytes
};

// Box blur: radii rx = I Px and ry = I Py pixels; each output texel is the mean of the
// piecewise-constant input over [x - rx - 0.5, x + rx + 0.5] x [y - ry - 0.5, y + ry + 0.5]
// (texel x covering [x - 0.5, x + 0.5]; partly covered texels weigh by their covered
// part), wrapping on tiled axes and extending the edge texel on the others. Separable,
// with prefix sums, so the cost does not depend on the radius; a radius below 1e-6 leaves
// that axis as it is. The input has the output's size.
void renderBlur(const NodeImage& input, NodeImage& output, const BlurSettings& settings);
// Whether renderBlur may be given one image as input and output: an RGBA8 store of that size
// whose radii the integer box mean takes.
bool blurMayWriteOverInput(StorageFormat format, uint32_t width, uint32_t height, const BlurSettings& settings);

// Blurred values of rows [firstRow, firstRow + rows), values [first, first + count) of each
// row (in the output's channel count), `stride` floats from row to row; changed in place.
using BlurFinish = std::function<void(uint32_t firstRow, uint32_t rows, std::size_t first, uint32_t count,
                                      float* values, std::size_t stride)>;

// The same with radii in pixels, each block of results passed to `finish` before it is
// stored: sharpen finishes its formula on the blurred values there, so that no plane holds
// them.
void blurImageInto(const NodeImage& input, NodeImage& output, double radiusX, double radiusY, SampleAddressing addressing,
                   const BlurFinish& finish, std::size_t planeLimit = wholePlaneBytes);

} // namespace Vornik::QuelmCpu
