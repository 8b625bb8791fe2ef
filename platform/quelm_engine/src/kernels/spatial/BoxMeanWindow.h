#pragma once

// The window of the box mean on one axis, shared by the axis loops (BoxMeanImpl.h) and the
// blur's banded vertical pass. Internal linkage: each file that includes it, the axis loops of
// every instruction set among them, compiles its own copy, so the copies never mix.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Vornik::QuelmCpu::BoxMeanOf {
namespace {

// A point t on the sample axis as F(t) = K Total + prefix[m] + w f[m]: K whole periods on
// wrapping axes, the edge samples extended on clamped ones.
struct AxisPoint {
    double periods;
    uint32_t index;
    double weight;
};

inline AxisPoint axisPoint(int64_t whole, double fraction, uint32_t n, bool wrap)
{
    if (whole >= 0 && whole < int64_t(n)) // inside the sequence: no division
        return {0.0, static_cast<uint32_t>(whole), fraction};
    if (wrap) {
        int64_t k = whole / n;
        int64_t m = whole - k * int64_t(n);
        if (m < 0) {
            m += n;
            --k;
        }
        return {static_cast<double>(k), static_cast<uint32_t>(m), fraction};
    }
    if (whole < 0)
        return {0.0, 0, static_cast<double>(whole) + fraction};
    return {0.0, n - 1, static_cast<double>(whole - int64_t(n) + 1) + fraction};
}

// Output i covers [i - r, i + 1 + r]: its ends are the points (i + lowOffset, lowFraction) and
// (i + highOffset, highFraction), and the mean is the area between them times scale.
struct AxisWindow {
    int64_t lowOffset;
    double lowFraction;
    int64_t highOffset;
    double highFraction;
    double scale;
};

inline AxisWindow axisWindow(double radius)
{
    const double lowFloor = std::floor(-radius);
    const double highFloor = std::floor(1.0 + radius);
    return {static_cast<int64_t>(lowFloor), -radius - lowFloor, static_cast<int64_t>(highFloor),
            1.0 + radius - highFloor, 1.0 / (2.0 * radius + 1.0)};
}

// Of the 2 r + n positions of a window of whole radius r sliding along an axis of n samples
// (position j holds sample j - r), the sample each reads: wrapped round the axis or clamped
// to its ends (the integer box mean's windows and the exact sums' alike).
inline std::vector<uint32_t> windowSamples(uint32_t n, uint32_t radius, bool wrap)
{
    std::vector<uint32_t> samples(std::size_t(n) + 2 * radius + 1);
    for (std::size_t j = 0; j < samples.size(); ++j) {
        const int64_t at = int64_t(j) - radius;
        samples[j] = wrap ? uint32_t(((at % n) + n) % n) : uint32_t(std::clamp<int64_t>(at, 0, n - 1));
    }
    return samples;
}

} // namespace
} // namespace Vornik::QuelmCpu::BoxMeanOf
