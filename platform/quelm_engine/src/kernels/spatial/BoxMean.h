#pragma once
// One axis of a box mean over interleaved sequences, summed in doubles, per instruction set.

#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

// One axis of the box mean over `lanes` interleaved sequences of n samples (sample j of lane
// l at in[j * stride + l]): out_i = (F(i + 1 + r) - F(i - r)) / (2r + 1), F being the
// integral of the piecewise-constant sequence (sample j covering [j, j + 1)) summed in
// doubles from F(0) = 0; wrapping axes repeat the sequence, clamped ones extend the edge
// samples. prefix holds (n + 1) x lanes doubles of scratch; radius > 0.
using BoxMeanAxis = void (*)(const float* in, std::size_t stride, uint32_t n, uint32_t lanes, double radius,
                             bool wrap, double* prefix, float* out, std::size_t outStride);

// Lanes of the vertical pass's strips of columns (a few cache lines of a row), which the
// loops have their own form for, as they have for 1 and 4.
inline constexpr uint32_t boxMeanStripLanes = 32;

// The two ends of one output's window on `count` lanes of a column axis: the sums before the
// end samples, the samples and their weights, and the whole periods between the ends (the
// totals are read only when periods is not 0).
struct BoxMeanEnds {
    const double* sumA;
    const float* sampleA;
    double weightA;
    const double* sumB;
    const float* sampleB;
    double weightB;
    double periods;
    const double* totals;
    double scale;
};

// The axis loops' steps on rows of lanes, for passes that sum columns a band of rows at a
// time: `sumRow` keeps the sum before the row (sum = total) and adds the row to the totals,
// `finishRow` writes the means of one output row, both as the axis loops compute them.
struct BoxMeanRows {
    void (*sumRow)(const float* sample, double* sum, double* total, uint32_t count);
    void (*finishRow)(const BoxMeanEnds& ends, uint32_t count, float* out);
};

// Per level, each in its own file (the AVX2 one compiled for AVX2); they give the same bits.
BoxMeanAxis boxMeanAxisSse2();
BoxMeanAxis boxMeanAxisAvx2();
BoxMeanRows boxMeanRowsSse2();
BoxMeanRows boxMeanRowsAvx2();

inline BoxMeanAxis boxMeanAxis(SimdLevel level)
{
    return level == SimdLevel::Avx2 ? boxMeanAxisAvx2() : boxMeanAxisSse2();
}

inline BoxMeanRows boxMeanRows(SimdLevel level)
{
    return level == SimdLevel::Avx2 ? boxMeanRowsAvx2() : boxMeanRowsSse2();
}

} // namespace Vornik::QuelmCpu
