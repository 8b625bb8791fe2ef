#pragma once
// The box blur of RGBA8 with whole radii in integers, giving the codes of the float passes.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/image/ImageSampler.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// The box blur of an RGBA8 store into an RGBA8 store with whole radii, in integers: each code
// the sum of its (2 rx + 1) x (2 ry + 1) window of codes over the window's size, rounded. The
// float passes (Blur.cpp) give the same codes: their sums of code / 255 floats are exact in
// doubles, so their result is the exact mean within three float roundings (relative 2^-22.4),
// under 4.6e-5 of a code, and their quantisation adds at most 1.6e-5 more; a mean of D codes
// with D odd lies at least 1 / (2 D) from a rounding boundary, over 1.1e-4 for windows of at
// most boxMeanCodesLargestWindow texels. Whole windows only: a partly covered texel weighs
// by a fraction the integers do not hold.
inline constexpr uint64_t boxMeanCodesLargestWindow = 65 * 65;

// Whether boxMeanCodes computes a blur of these radii (in texels): both whole, at least one,
// the window at most boxMeanCodesLargestWindow texels.
bool boxMeanCodesFit(double radiusX, double radiusY);

// in and out RGBA8 of one size, or the same image (the blur written over its input: the few
// rows read after they are written are copied first); the radii as boxMeanCodesFit accepted
// them. Edges wrap where addressing says so, else extend the edge texel, as the float passes do.
void boxMeanCodes(const NodeImage& in, NodeImage& out, double radiusX, double radiusY, SampleAddressing addressing);

// The same for a band of rows: `window` holds the band's input rows with the radiusY rows on
// either side of them, laid out as the column's edges say (out.height() + 2 radiusY rows), and
// out takes the band's rows. The codes are boxMeanCodes', whatever the band: sums of whole
// codes do not depend on where they start.
void boxMeanCodesOfWindow(const NodeImage& window, NodeImage& out, double radiusX, double radiusY, bool wrapX);

} // namespace Vornik::QuelmCpu
