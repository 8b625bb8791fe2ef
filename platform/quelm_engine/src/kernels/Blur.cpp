#include "platform/quelm_engine/src/kernels/Blur.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Where a pass reads its rows: packed float rows, or an image's rows in the pass's channel
// count, converted one row at a time so that no float copy of the whole input is made.
struct PassRows {
    const float* packed = nullptr;
    const Image* image = nullptr;

    const float* row(uint32_t y, std::size_t rowFloats, uint32_t channels, float* scratch) const
    {
        if (packed)
            return packed + y * rowFloats;
        return channels == 4 ? viewColorRow(*image, y, scratch) : viewGrayRow(*image, y, scratch);
    }
};

// Where a pass writes: packed float rows (a plane, or the pixels of a float store), or an
// integer store, quantised as its rows are finished.
struct PassTarget {
    float* packed = nullptr;
    Image* image = nullptr;

    static PassTarget of(Image& output)
    {
        const bool floats = output.format() == StorageFormat::RGBAF32 || output.format() == StorageFormat::GrayF32;
        if (floats)
            return {reinterpret_cast<float*>(output.row(0)), nullptr};
        return {nullptr, &output};
    }
};

struct PassShape {
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    std::size_t rowFloats() const { return std::size_t(width) * channels; }
};

void copyRows(const PassRows& in, const PassShape& shape, const PassTarget& out)
{
    parallelRows(shape.height, [&](uint32_t first, uint32_t last) {
        float* scratch = threadRowScratch(shape.rowFloats());
        for (uint32_t y = first; y < last; ++y) {
            const float* row = in.row(y, shape.rowFloats(), shape.channels, scratch);
            if (out.packed)
                std::memcpy(out.packed + y * shape.rowFloats(), row, shape.rowFloats() * sizeof(float));
            else
                storeRow(*out.image, y, row);
        }
    });
}

void horizontalPass(const PassRows& in, const PassShape& shape, double radius, bool wrap, const PassTarget& out)
{
    const std::size_t rowFloats = shape.rowFloats();
    const uint32_t channels = shape.channels;
    parallelRows(shape.height, [&](uint32_t first, uint32_t last) {
        // The prefix sums (doubles), then a row read and a row written.
        const std::size_t prefixFloats = 2 * (std::size_t(shape.width) + 1) * channels;
        float* scratch = threadRowScratch(prefixFloats + 2 * rowFloats);
        auto* prefix = reinterpret_cast<double*>(scratch);
        float* readRow = scratch + prefixFloats;
        float* writeRow = readRow + rowFloats;
        for (uint32_t y = first; y < last; ++y) {
            const float* source = in.row(y, rowFloats, channels, readRow);
            float* target = out.packed ? out.packed + y * rowFloats : writeRow;
            boxMeanAxis(source, channels, shape.width, channels, radius, wrap, prefix, target, channels);
            if (!out.packed)
                storeRow(*out.image, y, target);
        }
    });
}

// Strips of columns, each a set of lanes over the rows; into an integer store through a
// strip of results, stored row by row.
void verticalPass(const float* rows, const PassShape& shape, double radius, bool wrap, const PassTarget& out)
{
    const std::size_t rowFloats = shape.rowFloats();
    const uint32_t height = shape.height;
    const auto strips = static_cast<uint32_t>((rowFloats + stripFloats - 1) / stripFloats);
    parallelRows(strips, [&](uint32_t first, uint32_t last) {
        const std::size_t prefixFloats = 2 * (std::size_t(height) + 1) * stripFloats;
        float* scratch = threadRowScratch(prefixFloats + (out.packed ? 0 : std::size_t(height) * stripFloats));
        auto* prefix = reinterpret_cast<double*>(scratch);
        float* strip = scratch + prefixFloats;
        for (uint32_t s = first; s < last; ++s) {
            const std::size_t begin = std::size_t(s) * stripFloats;
            const auto lanes = static_cast<uint32_t>(std::min<std::size_t>(stripFloats, rowFloats - begin));
            if (out.packed) {
                boxMeanAxis(rows + begin, rowFloats, height, lanes, radius, wrap, prefix, out.packed + begin, rowFloats);
                continue;
            }
            boxMeanAxis(rows + begin, rowFloats, height, lanes, radius, wrap, prefix, strip, lanes);
            for (uint32_t y = 0; y < height; ++y)
                storeRowSpan(*out.image, y, begin, lanes, strip + std::size_t(y) * lanes);
        }
    });
}

// in and out distinct. A blur along both axes keeps one plane of floats between the passes.
void blurRows(const PassRows& in, const PassShape& shape, double radiusX, double radiusY, SampleAddressing addressing,
              const PassTarget& out)
{
    radiusX = usableRadius(radiusX);
    radiusY = usableRadius(radiusY);
    if (radiusX <= 0.0 && radiusY <= 0.0) {
        copyRows(in, shape, out);
        return;
    }
    if (radiusX > 0.0 && radiusY <= 0.0) {
        horizontalPass(in, shape, radiusX, addressing.wrapX, out);
        return;
    }
    FloatPlane between;
    const float* rows = in.packed;
    if (radiusX > 0.0) {
        between = FloatPlane(shape.width, shape.height, shape.channels);
        horizontalPass(in, shape, radiusX, addressing.wrapX, {between.data(), nullptr});
        rows = between.data();
    } else if (!rows) {
        between = readPlane(*in.image, shape.channels);
        rows = between.data();
    }
    verticalPass(rows, shape, radiusY, addressing.wrapY, out);
}

} // namespace

void blurInto(const FloatPlane& input, FloatPlane& output, double radiusX, double radiusY, SampleAddressing addressing)
{
    blurRows({input.data(), nullptr}, {input.width, input.height, input.channels}, radiusX, radiusY, addressing,
             {output.data(), nullptr});
}

void renderBlur(const Image& input, Image& output, const BlurSettings& settings)
{
    blurRows({nullptr, &input}, {output.width(), output.height(), output.channels()},
             settings.intensity * settings.frame.pixelsPerUnitX(output.width()),
             settings.intensity * settings.frame.pixelsPerUnitY(output.height()), settings.frame.addressing,
             PassTarget::of(output));
}

} // namespace Vornik::QuelmCpu
