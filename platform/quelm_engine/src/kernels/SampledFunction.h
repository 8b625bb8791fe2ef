#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace Vornik::QuelmCpu {

// A scalar function on [first, last] sampled at 4096 intervals: evaluation interpolates
// linearly between the samples, except in intervals whose midpoint the straight line misses
// by more than 2e-7 (steep or sharply bent stretches), where the function itself is called.
// For per-value kernels whose exact evaluation is costly (curves solved by bisection).
class SampledFunction {
public:
    static constexpr uint32_t intervals = 4096;

    // exact must be thread-safe: the samples are taken in parallel rows. first < last.
    SampledFunction(double first, double last, std::function<float(double)> exact);

    // x within [first, last]; NaN gives NaN.
    float operator()(double x) const
    {
        const double s = (x - first_) * scale_;
        // max(0, s) sends NaN to interval 0, whose interpolation keeps it NaN.
        const uint32_t i = std::min(static_cast<uint32_t>(std::max(0.0, s)), intervals - 1);
        if (exact_[i])
            return exactFunction_(x);
        const auto f = static_cast<float>(s - i);
        return samples_[i] + f * (samples_[i + 1] - samples_[i]);
    }

private:
    std::function<float(double)> exactFunction_;
    double first_;
    double scale_;
    std::vector<float> samples_;
    std::vector<uint8_t> exact_;
};

} // namespace Vornik::QuelmCpu
