#include "platform/quelm_engine/src/kernels/SampledFunction.h"

#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <cmath>

namespace Vornik::QuelmCpu {

namespace {

constexpr float tolerance = 2e-7f;

} // namespace

SampledFunction::SampledFunction(double first, double last, std::function<float(double)> exact)
    : exactFunction_(std::move(exact)), first_(first), scale_(intervals / (last - first)),
      samples_(intervals + 1), exact_(intervals)
{
    const double step = (last - first) / intervals;
    // The last sample is taken at last exactly, whatever the rounding of the steps.
    parallelRows(intervals + 1, [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i)
            samples_[i] = exactFunction_(i == intervals ? last : first + i * step);
    });
    parallelRows(intervals, [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i) {
            const float mid = exactFunction_(first + (i + 0.5) * step);
            const float line = 0.5f * (samples_[i] + samples_[i + 1]);
            exact_[i] = !(std::fabs(mid - line) <= tolerance);
        }
    });
}

} // namespace Vornik::QuelmCpu
