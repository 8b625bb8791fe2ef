#pragma once
// Trapezoid-weighted samples along a segment, for the directional and motion blurs.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Samples along a segment of length L pixels (directional and motion blur): n = ceil(|L|) + 1
// points spaced L / (n - 1) apart, so neighbours are at most one pixel apart, with trapezoid
// weights (half at both ends) summing to n - 1. L = 0 gives the single point 0.
struct LineSamples {
    uint32_t count = 1;
    double step = 0.0;

    // Lengths are limited to 4 times the larger image side: beyond that the samples only
    // repeat the same texels (tiled) or the edge texel (clamped), and the cost would grow
    // without bound for absurd parameter values.
    static LineSamples along(double length, uint32_t width, uint32_t height)
    {
        const double limit = 4.0 * std::max(width, height);
        if (!std::isfinite(length))
            length = 0.0;
        length = std::clamp(length, -limit, limit);
        LineSamples samples;
        // ceil without a library call: this runs once per pixel in the motion blur.
        const double magnitude = std::fabs(length);
        const auto whole = static_cast<uint32_t>(magnitude);
        samples.count = whole + (magnitude > static_cast<double>(whole) ? 1u : 0u) + 1;
        samples.step = samples.count > 1 ? length / (samples.count - 1) : 0.0;
        return samples;
    }

    double weight(uint32_t i) const { return count == 1 ? 1.0 : (i == 0 || i + 1 == count ? 0.5 : 1.0); }
    double weightSum() const { return count == 1 ? 1.0 : static_cast<double>(count - 1); }
};

} // namespace Vornik::QuelmCpu
