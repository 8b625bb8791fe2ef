/*
 * Fills the sample table and the per-interval exact flags that evaluation reads, either whole in
 * the constructor or one interval at a time under a mutex. Both ways take an interval's two end
 * samples first, then test its midpoint against them.
 */
#include "platform/quelm_engine/src/kernels/SampledFunction.h"

#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <cmath>

namespace Vornik::QuelmCpu {

namespace {

constexpr float tolerance = 2e-7f;

} // namespace

SampledFunction::SampledFunction(double first, double last, std::function<float(double)> exact, Sampling sampling)
    : exactFunction_(std::move(exact)), first_(first), last_(last), step_((last - first) / intervals),
      scale_(intervals / (last - first)), onDemand_(sampling == Sampling::OnDemand), samples_(intervals + 1),
      exact_(intervals)
{
    if (onDemand_) {
        sampled_.assign(intervals + 1, 0);
        ready_ = std::make_unique<std::atomic<bool>[]>(intervals);
        return;
    }
    parallelRows(intervals + 1, [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i)
            samples_[i] = sampleAt(i);
    });
    // A second loop, since interval i needs sample i + 1, which another block of the first loop
    // may have taken.
    parallelRows(intervals, [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i)
            exact_[i] = missesMidpoint(i);
    });
}

// The last sample is taken at last exactly, whatever the rounding of the steps.
float SampledFunction::sampleAt(uint32_t i) const
{
    return exactFunction_(i == intervals ? last_ : first_ + i * step_);
}

bool SampledFunction::missesMidpoint(uint32_t i) const
{
    const float mid = exactFunction_(first_ + (i + 0.5) * step_);
    const float line = 0.5f * (samples_[i] + samples_[i + 1]);
    // Negated so that a NaN on either side counts as a miss and the interval stays exact.
    return !(std::fabs(mid - line) <= tolerance);
}

void SampledFunction::sampleInterval(uint32_t i) const
{
    std::lock_guard lock(mutex_);
    if (ready_[i].load(std::memory_order_relaxed))
        return;
    // Neighbouring intervals share an end sample, so sampled_ saves a second call of the function.
    for (uint32_t k : {i, i + 1}) {
        if (!sampled_[k]) {
            samples_[k] = sampleAt(k);
            sampled_[k] = 1;
        }
    }
    exact_[i] = missesMidpoint(i);
    // Stored last: the release publishes the samples and flag written above.
    ready_[i].store(true, std::memory_order_release);
}

} // namespace Vornik::QuelmCpu
