#pragma once

// The box mean's axis loops written once: included by the file of each instruction set, which
// compiles them for its own registers (internal linkage, so the two never mix). The same
// double operations per lane in the same order on every level, never contracted to FMA.
#include "platform/quelm_engine/src/kernels/spatial/BoxMean.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanWindow.h"

#include <cmath>
#include <cstring>

namespace Vornik::QuelmCpu::BoxMeanOf {
namespace {

// Samples of a column read this far ahead of their sum: a strip's rows lie a whole image row
// apart, further than the hardware's own prefetch reaches.
constexpr uint32_t prefetchSamples = 12;

// Four lanes at once: each lane's operations are those of the scalar loop, so the bits are.
using Doubles4 = double __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));

inline Doubles4 doubles4(const double* from)
{
    Doubles4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline Doubles4 widened4(const float* from)
{
    Floats4 v;
    std::memcpy(&v, from, sizeof v);
    return __builtin_convertvector(v, Doubles4);
}

// Fixed > 0: that many lanes, so the lane loops become whole registers; 0: `count` lanes.
template <uint32_t Fixed>
void axis(const float* in, std::size_t stride, uint32_t n, uint32_t count, double radius, bool wrap, double* prefix,
          float* out, std::size_t outStride)
{
    const uint32_t lanes = Fixed ? Fixed : count;
    for (uint32_t l = 0; l < lanes; ++l)
        prefix[l] = 0.0;
    for (uint32_t j = 0; j < n; ++j) {
        const float* sample = in + j * stride;
        if (stride > lanes && j + prefetchSamples < n) {
            const float* ahead = sample + prefetchSamples * stride;
            for (uint32_t l = 0; l < lanes; l += 16)
                __builtin_prefetch(ahead + l);
        }
        const double* before = prefix + std::size_t(j) * lanes;
        double* after = prefix + std::size_t(j + 1) * lanes;
        if constexpr (Fixed % 4 == 0 && Fixed > 0) {
            for (uint32_t l = 0; l < lanes; l += 4) {
                const Doubles4 sum = doubles4(before + l) + widened4(sample + l);
                std::memcpy(after + l, &sum, sizeof sum);
            }
        } else {
            for (uint32_t l = 0; l < lanes; ++l)
                after[l] = before[l] + sample[l];
        }
    }
    const double* total = prefix + std::size_t(n) * lanes;
    const AxisWindow window = axisWindow(radius);
    const double scale = window.scale;
    for (uint32_t i = 0; i < n; ++i) {
        const AxisPoint a = axisPoint(int64_t(i) + window.lowOffset, window.lowFraction, n, wrap);
        const AxisPoint b = axisPoint(int64_t(i) + window.highOffset, window.highFraction, n, wrap);
        const double periods = b.periods - a.periods;
        const double* prefixA = prefix + std::size_t(a.index) * lanes;
        const double* prefixB = prefix + std::size_t(b.index) * lanes;
        const float* sampleA = in + a.index * stride;
        const float* sampleB = in + b.index * stride;
        float* target = out + i * outStride;
        if constexpr (Fixed % 4 == 0 && Fixed > 0) {
            for (uint32_t l = 0; l < lanes; l += 4) {
                const Doubles4 area = periods * doubles4(total + l) + (doubles4(prefixB + l) - doubles4(prefixA + l)) +
                                      b.weight * widened4(sampleB + l) - a.weight * widened4(sampleA + l);
                const Floats4 mean = __builtin_convertvector(area * scale, Floats4);
                std::memcpy(target + l, &mean, sizeof mean);
            }
        } else {
            for (uint32_t l = 0; l < lanes; ++l) {
                const double area = periods * total[l] + (prefixB[l] - prefixA[l]) + b.weight * sampleB[l] -
                                    a.weight * sampleA[l];
                target[l] = static_cast<float>(area * scale);
            }
        }
    }
}

void sumRow(const float* sample, double* sum, double* total, uint32_t count)
{
    uint32_t l = 0;
    for (; l + 4 <= count; l += 4) {
        const Doubles4 before = doubles4(total + l);
        const Doubles4 after = before + widened4(sample + l);
        std::memcpy(sum + l, &before, sizeof before);
        std::memcpy(total + l, &after, sizeof after);
    }
    for (; l < count; ++l) {
        sum[l] = total[l];
        total[l] = total[l] + sample[l];
    }
}

// The area of the axis loops: periods x total + (F(b) - F(a)) + w_b f(b) - w_a f(a).
template <bool Periods>
void finishLanes(const BoxMeanEnds& e, uint32_t count, float* out)
{
    uint32_t l = 0;
    for (; l + 4 <= count; l += 4) {
        Doubles4 area = doubles4(e.sumB + l) - doubles4(e.sumA + l);
        if constexpr (Periods)
            area = e.periods * doubles4(e.totals + l) + area;
        area = area + e.weightB * widened4(e.sampleB + l) - e.weightA * widened4(e.sampleA + l);
        const Floats4 mean = __builtin_convertvector(area * e.scale, Floats4);
        std::memcpy(out + l, &mean, sizeof mean);
    }
    for (; l < count; ++l) {
        double area = e.sumB[l] - e.sumA[l];
        if constexpr (Periods)
            area = e.periods * e.totals[l] + area;
        area = area + e.weightB * e.sampleB[l] - e.weightA * e.sampleA[l];
        out[l] = static_cast<float>(area * e.scale);
    }
}

void finishRow(const BoxMeanEnds& ends, uint32_t count, float* out)
{
    if (ends.periods != 0.0)
        finishLanes<true>(ends, count, out);
    else
        finishLanes<false>(ends, count, out);
}

void run(const float* in, std::size_t stride, uint32_t n, uint32_t lanes, double radius, bool wrap, double* prefix,
         float* out, std::size_t outStride)
{
    switch (lanes) {
    case 1: axis<1>(in, stride, n, lanes, radius, wrap, prefix, out, outStride); break;
    case 4: axis<4>(in, stride, n, lanes, radius, wrap, prefix, out, outStride); break;
    case boxMeanStripLanes: axis<boxMeanStripLanes>(in, stride, n, lanes, radius, wrap, prefix, out, outStride); break;
    default: axis<0>(in, stride, n, lanes, radius, wrap, prefix, out, outStride); break;
    }
}

} // namespace
} // namespace Vornik::QuelmCpu::BoxMeanOf
