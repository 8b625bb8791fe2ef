#include "platform/quelm_engine/src/kernels/Blur.h"

#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// Radii below this leave the axis unchanged; above the limit the window already covers
// 2^30 texels, which no larger value changes within float precision.
constexpr double smallestRadius = 1e-6;
constexpr double largestRadius = 1073741824.0; // 2^30

// Floats of one strip of the vertical pass: a few cache lines per row.
constexpr uint32_t stripFloats = 32;

// A point t on the sample axis as the integral F(t) = K Total + prefix[m] + w f[m] of the
// piecewise-constant sequence f (sample j covering [j, j + 1)), F(0) = 0. Wrapping axes
// repeat the sequence (K whole periods); clamped axes extend the edge samples.
struct AxisPoint {
    double periods;
    uint32_t index;
    double weight;
};

AxisPoint axisPoint(int64_t whole, double fraction, uint32_t n, bool wrap)
{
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
    if (whole >= int64_t(n))
        return {0.0, n - 1, static_cast<double>(whole - int64_t(n) + 1) + fraction};
    return {0.0, static_cast<uint32_t>(whole), fraction};
}

// One axis of the box mean over `lanes` interleaved sequences of n samples (sample j of
// lane l at in[j * stride + l]): out_i = (F(i + 1 + r) - F(i - r)) / (2r + 1).
// prefix holds (n + 1) x lanes doubles of scratch.
void boxMeanAxis(const float* in, std::size_t stride, uint32_t n, uint32_t lanes, double radius, bool wrap,
                 double* prefix, float* out, std::size_t outStride)
{
    for (uint32_t l = 0; l < lanes; ++l)
        prefix[l] = 0.0;
    for (uint32_t j = 0; j < n; ++j) {
        const float* sample = in + j * stride;
        const double* before = prefix + std::size_t(j) * lanes;
        double* after = prefix + std::size_t(j + 1) * lanes;
        for (uint32_t l = 0; l < lanes; ++l)
            after[l] = before[l] + sample[l];
    }
    const double* total = prefix + std::size_t(n) * lanes;
    const double lowFloor = std::floor(-radius);
    const double lowFraction = -radius - lowFloor;
    const double highFloor = std::floor(1.0 + radius);
    const double highFraction = 1.0 + radius - highFloor;
    const auto lowOffset = static_cast<int64_t>(lowFloor);
    const auto highOffset = static_cast<int64_t>(highFloor);
    const double scale = 1.0 / (2.0 * radius + 1.0);
    for (uint32_t i = 0; i < n; ++i) {
        const AxisPoint a = axisPoint(int64_t(i) + lowOffset, lowFraction, n, wrap);
        const AxisPoint b = axisPoint(int64_t(i) + highOffset, highFraction, n, wrap);
        const double periods = b.periods - a.periods;
        const double* prefixA = prefix + std::size_t(a.index) * lanes;
        const double* prefixB = prefix + std::size_t(b.index) * lanes;
        const float* sampleA = in + a.index * stride;
        const float* sampleB = in + b.index * stride;
        float* target = out + i * outStride;
        for (uint32_t l = 0; l < lanes; ++l) {
            const double area = periods * total[l] + (prefixB[l] - prefixA[l]) + b.weight * sampleB[l] -
                                a.weight * sampleA[l];
            target[l] = static_cast<float>(area * scale);
        }
    }
}

double usableRadius(double radius)
{
    if (!(radius >= smallestRadius)) // NaN too
        return 0.0;
    return std::min(radius, largestRadius);
}

// in and out: packed rows of width x channels floats, distinct buffers.
void blurRows(const float* in, float* out, uint32_t width, uint32_t height, uint32_t channels, double radiusX,
              double radiusY, SampleAddressing addressing)
{
    radiusX = usableRadius(radiusX);
    radiusY = usableRadius(radiusY);
    const std::size_t rowFloats = std::size_t(width) * channels;
    if (radiusX <= 0.0 && radiusY <= 0.0) {
        std::memcpy(out, in, rowFloats * height * sizeof(float));
        return;
    }
    // Horizontal pass straight into out when there is no vertical one.
    FloatPlane horizontal;
    const float* rows = in;
    if (radiusX > 0.0) {
        float* target = out;
        if (radiusY > 0.0) {
            horizontal = FloatPlane(width, height, channels);
            target = horizontal.data();
            rows = target;
        }
        parallelRows(height, [&](uint32_t first, uint32_t last) {
            std::vector<double> prefix(std::size_t(width + 1) * channels);
            for (uint32_t y = first; y < last; ++y)
                boxMeanAxis(in + y * rowFloats, channels, width, channels, radiusX, addressing.wrapX, prefix.data(),
                            target + y * rowFloats, channels);
        });
        if (radiusY <= 0.0)
            return;
    }
    // Vertical: strips of columns, each a set of lanes over the rows.
    const auto strips = static_cast<uint32_t>((rowFloats + stripFloats - 1) / stripFloats);
    parallelRows(strips, [&](uint32_t first, uint32_t last) {
        std::vector<double> prefix(std::size_t(height + 1) * stripFloats);
        for (uint32_t s = first; s < last; ++s) {
            const std::size_t begin = std::size_t(s) * stripFloats;
            const auto lanes = static_cast<uint32_t>(std::min<std::size_t>(stripFloats, rowFloats - begin));
            boxMeanAxis(rows + begin, rowFloats, height, lanes, radiusY, addressing.wrapY, prefix.data(), out + begin,
                        rowFloats);
        }
    });
}

} // namespace

void blurInto(const FloatPlane& input, FloatPlane& output, double radiusX, double radiusY, SampleAddressing addressing)
{
    blurRows(input.data(), output.data(), input.width, input.height, input.channels, radiusX, radiusY, addressing);
}

void renderBlur(const Image& input, Image& output, const BlurSettings& settings)
{
    const FloatPlane source = readPlane(input, output.channels());
    FloatPlane result = outputPlane(output);
    blurInto(source, result, settings.intensity * settings.frame.pixelsPerUnitX(output.width()),
             settings.intensity * settings.frame.pixelsPerUnitY(output.height()), settings.frame.addressing);
    storePlane(result, output);
}

} // namespace Vornik::QuelmCpu
