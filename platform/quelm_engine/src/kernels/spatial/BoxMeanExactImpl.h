#pragma once

// The exact box mean's span loop written once: included by the file of each instruction set,
// which compiles it for its own registers (internal linkage, so the two never mix). The same
// double operations per value in the same order on every level, never contracted to FMA; the
// sums are exact (BoxMeanExact.h), and each rounding is the float passes'.
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanExact.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cstring>

namespace Vornik::QuelmCpu::BoxMeanExactOf {
namespace {

using Doubles4 = double __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));

// The texels of window positions [first, last) of a row (`samples` giving the texel of each) as
// the floats they load as, contiguous runs of texels loaded together.
void loadPositions(const NodeImage& image, uint32_t row, const uint32_t* samples, uint32_t first, uint32_t last,
                   float* texels)
{
    for (uint32_t p = first; p < last;) {
        uint32_t run = 1;
        while (p + run < last && samples[p + run] == samples[p] + run)
            ++run;
        loadRowSpan(image, row, 4 * std::size_t(samples[p]), 4 * run, texels + 4 * std::size_t(p - first));
        p += run;
    }
}

inline Doubles4 widened(const float* texel)
{
    Floats4 v;
    std::memcpy(&v, texel, sizeof v);
    return __builtin_convertvector(v, Doubles4);
}

// The horizontal means of `count` texels from the floats of their windows' positions (texel
// x's window is positions x to x + windowX - 1): a sum slid along the row, times the scale,
// each channel a float as the axis loops round it.
void horizontalMeans(const float* texels, uint32_t count, uint32_t windowX, double scale, float* out)
{
    Doubles4 sum{};
    for (uint32_t j = 0; j < windowX; ++j)
        sum += widened(texels + 4 * std::size_t(j));
    for (uint32_t x = 0;; ++x) {
        const Floats4 mean = __builtin_convertvector(sum * scale, Floats4);
        std::memcpy(out + 4 * std::size_t(x), &mean, sizeof mean);
        if (x + 1 == count)
            break;
        sum = (sum - widened(texels + 4 * std::size_t(x))) + widened(texels + 4 * std::size_t(x + windowX));
    }
}

// A row's means (ExactRowMeansLoop): its texels at every window position, then the slid sum.
void rowMeans(const NodeImage& image, uint32_t row, const uint32_t* samples, uint32_t radiusX, double scaleX,
              float* texels, float* means)
{
    const uint32_t width = image.width();
    loadPositions(image, row, samples, 0, width + 2 * radiusX, texels);
    horizontalMeans(texels, width, 2 * radiusX + 1, scaleX, means);
}

// sums[i] + sign x means[i] (the sign 1 or -1: exact either way), four values at a time.
template <int Sign>
void addMeans(double* sums, const float* means, std::size_t values)
{
    for (std::size_t i = 0; i < values; i += 4) {
        Doubles4 s;
        std::memcpy(&s, sums + i, sizeof s);
        s = Sign > 0 ? s + widened(means + i) : s - widened(means + i);
        std::memcpy(sums + i, &s, sizeof s);
    }
}

// Columns [begin, end) of every row of `out` from the band's window (ExactBoxMeanSpan).
void blurSpan(const ExactBoxMeanSpan& span, const NodeImage& window, NodeImage& out)
{
    const uint32_t count = span.end - span.begin;
    const std::size_t values = std::size_t(count) * 4;
    const uint32_t windowX = 2 * span.radiusX + 1, windowY = 2 * span.radiusY + 1;
    // The column sums (doubles), a row of means, and the texels of its windows.
    float* scratch = threadRowScratch(3 * values + 4 * (std::size_t(count) + 2 * span.radiusX));
    auto* sums = reinterpret_cast<double*>(scratch);
    float* means = scratch + 2 * values;
    float* texels = means + values;
    const auto meansOf = [&](uint32_t row) {
        loadPositions(window, row, span.samples, span.begin, span.end + 2 * span.radiusX, texels);
        horizontalMeans(texels, count, windowX, span.scaleX, means);
    };
    std::fill(sums, sums + values, 0.0);
    for (uint32_t j = 0; j < windowY; ++j) {
        meansOf(j);
        addMeans<1>(sums, means, values);
    }
    // The window of row y is window rows y to y + 2 ry; the sums leave the first and take the
    // next.
    for (uint32_t y = 0;; ++y) {
        for (std::size_t i = 0; i < values; i += 4) {
            Doubles4 s;
            std::memcpy(&s, sums + i, sizeof s);
            const Floats4 mean = __builtin_convertvector(s * span.scaleY, Floats4);
            std::memcpy(means + i, &mean, sizeof mean);
        }
        storeRowSpan(out, y, 4 * std::size_t(span.begin), static_cast<uint32_t>(values), means);
        if (y + 1 == out.height())
            break;
        meansOf(y);
        addMeans<-1>(sums, means, values);
        meansOf(y + windowY);
        addMeans<1>(sums, means, values);
    }
}

} // namespace
} // namespace Vornik::QuelmCpu::BoxMeanExactOf
