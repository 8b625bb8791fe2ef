#pragma once
// The box blur of RGBA8 with whole radii past the integer kernel's windows, a band's window of
// rows at a time, giving the codes of the float passes. Past 65 x 65 texels the float passes'
// error may reach a rounding boundary of the exact mean (BoxMeanCodes.h), so these sums make
// the passes' own roundings instead of the exact mean's.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// Whether exactBoxMeanOfWindow gives the float passes' (Blur.cpp) codes of an RGBA8 image of
// that size blurred with these radii (in texels): both whole, at least one, each window within
// its axis. The passes sum floats in doubles from the start of each row and each column, and
// those sums are exact, wherever they start, when every value is a multiple of a quantum q and
// no sum passes 2^53 q. Codes load as 0 or floats of at least c1 = the float of code 1, all
// multiples of 2^(ilogb(c1) - 23); rows of up to 2^22 texels of them sum exactly, so every
// horizontal mean is the float of (its exact window sum x the axis's scale). Those means are 0
// or at least m = float(c1 x scale), multiples of q = 2^(ilogb(m) - 23), and at most one code
// (1.0); a column sums exactly where its height x that most stays within 2^53 q (whole periods
// of a wrapping column and the repeated edge rows of a clamped one never exceed the column's
// own sum when the window fits in it). Each result is then the float of (the exact sum of its
// window's means x the scale), whatever the band. At 8192 x 8192 and radius 256: m = 7.64e-6,
// q = 2^-40, columns of up to 8192 rows; at 16384 x 16384 and radius 512 only 4096 rows, and
// that blur's bands carry the passes' column sums instead (BandedBlur.h).
bool exactBoxMeanFits(uint32_t width, uint32_t height, double radiusX, double radiusY);

// Whether the float passes' horizontal means of an RGBA8 row of `width` texels with this radius
// are the float of (their exact window sum x the axis's scale), as exactBoxMeanFits says for its
// rows: a whole radius of at least one, the window within the row, and the row's sums exact.
bool exactRowMeansFit(uint32_t width, double radiusX);

// Such a row's means (4 x width floats), from a sum slid along it: the bits of the passes'
// prefix sums, in a fraction of their time. `samples` is windowSamples(width, radiusX, wrapX)
// (BoxMeanWindow.h) and `texels` scratch of 4 (width + 2 radiusX) floats; per instruction set.
using ExactRowMeansLoop = void (*)(const NodeImage& image, uint32_t row, const uint32_t* samples, uint32_t radiusX,
                                   double scaleX, float* texels, float* means);
ExactRowMeansLoop exactRowMeans(SimdLevel level);

// A band of rows: `window` holds the band's input rows with the radiusY rows on either side of
// them, laid out as the column's edges say (out.height() + 2 radiusY rows), and out (RGBA8, or
// a float store for the passes' values before they are quantised) takes the band's rows; the
// radii as exactBoxMeanFits accepted them for the whole image. The workers share the band's
// columns; each mean of the rows leaving a column's window is made again from its input row
// rather than kept (a band of 8192 texels at radius 256 would keep 64 MiB of them).
void exactBoxMeanOfWindow(const NodeImage& window, NodeImage& out, double radiusX, double radiusY, bool wrapX);

// One worker's share of a band: columns [begin, end), the texel each window position reads
// (position j holds texel j - radiusX, wrapped or clamped), the whole radii and the axes' scales.
struct ExactBoxMeanSpan {
    uint32_t begin;
    uint32_t end;
    const uint32_t* samples;
    uint32_t radiusX;
    uint32_t radiusY;
    double scaleX;
    double scaleY;
};

// The span's columns of every row of `out` from the band's window, per instruction set, each in
// its own file (the AVX2 one compiled for AVX2); they give the same bits.
using ExactBoxMeanSpanLoop = void (*)(const ExactBoxMeanSpan& span, const NodeImage& window, NodeImage& out);
ExactBoxMeanSpanLoop exactBoxMeanSpanSse2();
ExactBoxMeanSpanLoop exactBoxMeanSpanAvx2();
ExactRowMeansLoop exactRowMeansSse2();
ExactRowMeansLoop exactRowMeansAvx2();

} // namespace Vornik::QuelmCpu
