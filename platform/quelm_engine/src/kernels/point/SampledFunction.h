#pragma once
// A costly scalar function sampled at 4096 intervals, exact where a line would miss it.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Vornik::QuelmCpu {

// A scalar function on [first, last] sampled at 4096 intervals: evaluation interpolates
// linearly between the samples, except in intervals whose midpoint the straight line misses
// by more than 2e-7 (steep or sharply bent stretches), where the function itself is called.
// For per-value kernels whose exact evaluation is costly (curves solved by bisection).
//
// Sampling::OnDemand takes an interval's samples when a value first falls into it, with
// the same results: for callers that evaluate far fewer values than there are intervals
// (the 256 codes of an 8-bit channel).
class SampledFunction {
public:
    static constexpr uint32_t intervals = 4096;
    enum class Sampling { Eager, OnDemand };

    // exact must be thread-safe: the samples are taken in parallel rows. first < last.
    SampledFunction(double first, double last, std::function<float(double)> exact, Sampling sampling = Sampling::Eager);

    // x within [first, last]; NaN gives NaN. Thread-safe.
    float operator()(double x) const
    {
        const double s = (x - first_) * scale_;
        // max(0, s) sends NaN to interval 0, whose interpolation keeps it NaN.
        const uint32_t i = std::min(static_cast<uint32_t>(std::max(0.0, s)), intervals - 1);
        if (onDemand_ && !ready_[i].load(std::memory_order_acquire))
            sampleInterval(i);
        if (exact_[i])
            return exactFunction_(x);
        const auto f = static_cast<float>(s - i);
        return samples_[i] + f * (samples_[i + 1] - samples_[i]);
    }

    // values[k stride] for k < count, in place: those in [first, last] as operator() gives
    // them, four at a time; those below first or NaN become `below`, those above last `above`.
    void map(float* values, uint32_t count, uint32_t stride, float below, float above) const;

private:
    friend class SampledLanes;

    float sampleAt(uint32_t i) const;
    bool missesMidpoint(uint32_t i) const;
    void sampleInterval(uint32_t i) const;

    std::function<float(double)> exactFunction_;
    double first_;
    double last_;
    double step_;
    double scale_;
    bool onDemand_;
    // On demand, filled under the mutex; an interval's flag is set once its two samples
    // and its midpoint test are in place.
    mutable std::vector<float> samples_;
    mutable std::vector<uint8_t> exact_;
    mutable std::vector<uint8_t> sampled_;
    mutable std::unique_ptr<std::atomic<bool>[]> ready_;
    mutable std::mutex mutex_;
    // Eager sampling only: interval i's first sample (NaN where it is evaluated exactly) and
    // the step to the next, side by side, for the row loops of SampledLanes.
    std::vector<uint64_t> pairs_;
};

} // namespace Vornik::QuelmCpu
