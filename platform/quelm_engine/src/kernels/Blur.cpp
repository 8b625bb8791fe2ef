#include "platform/quelm_engine/src/kernels/Blur.h"

#include "platform/quelm_engine/src/image/PixelMemory.h"
#include "platform/quelm_engine/src/kernels/BoxMean.h"
#include "platform/quelm_engine/src/kernels/BoxMeanWindow.h"
#include "platform/quelm_engine/src/kernels/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace Vornik::QuelmCpu {

namespace {

// Radii below this leave the axis unchanged; above the limit the window already covers
// 2^30 texels, which no larger value changes within float precision.
constexpr double smallestRadius = 1e-6;
constexpr double largestRadius = 1073741824.0; // 2^30

// Floats of one strip of the vertical pass.
constexpr uint32_t stripFloats = boxMeanStripLanes;

// Output rows per band of the banded vertical pass, and floats per block of its column sums.
constexpr uint32_t bandRows = 64;
constexpr uint32_t sumBlockFloats = 512;

// The widest axis loops this processor runs.
void boxMeanAxis(const float* in, std::size_t stride, uint32_t n, uint32_t lanes, double radius, bool wrap,
                 double* prefix, float* out, std::size_t outStride)
{
    static const BoxMeanAxis axis = boxMeanAxis(hostSimdLevel());
    axis(in, stride, n, lanes, radius, wrap, prefix, out, outStride);
}

double usableRadius(double radius)
{
    if (!(radius >= smallestRadius)) // NaN too
        return 0.0;
    return std::min(radius, largestRadius);
}

// Where a pass writes: packed float rows (a plane, or the pixels of a float store), or an
// integer store, quantised as its rows are finished; blocks of results pass through
// `finish` (when set) before they are stored.
struct PassTarget {
    float* packed = nullptr;
    Image* image = nullptr;
    const BlurFinish* finish = nullptr;

    static PassTarget of(Image& output, const BlurFinish* finish)
    {
        const bool floats = output.format() == StorageFormat::RGBAF32 || output.format() == StorageFormat::GrayF32;
        if (floats)
            return {reinterpret_cast<float*>(output.row(0)), nullptr, finish};
        return {nullptr, &output, finish};
    }

    void finishBlock(uint32_t firstRow, uint32_t rows, std::size_t first, uint32_t count, float* values,
                     std::size_t stride) const
    {
        if (finish)
            (*finish)(firstRow, rows, first, count, values, stride);
    }
};

struct PassShape {
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    std::size_t rowFloats() const { return std::size_t(width) * channels; }
};

// The passes read the input's rows in the pass's channel count, converted one row at a time,
// so that no float copy of the whole input is made.
void copyRows(const Image& in, const PassShape& shape, const PassTarget& out)
{
    parallelRows(shape.height, [&](uint32_t first, uint32_t last) {
        const std::size_t rowFloats = shape.rowFloats();
        float* scratch = threadRowScratch(2 * rowFloats);
        for (uint32_t y = first; y < last; ++y) {
            const float* row = viewRowIn(in, y, shape.channels, scratch);
            float* target = out.packed ? out.packed + y * rowFloats : scratch + rowFloats;
            std::memcpy(target, row, rowFloats * sizeof(float));
            out.finishBlock(y, 1, 0, static_cast<uint32_t>(rowFloats), target, rowFloats);
            if (!out.packed)
                storeRow(*out.image, y, target);
        }
    });
}

void horizontalPass(const Image& in, const PassShape& shape, double radius, bool wrap, const PassTarget& out)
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
            const float* source = viewRowIn(in, y, channels, readRow);
            float* target = out.packed ? out.packed + y * rowFloats : writeRow;
            boxMeanAxis(source, channels, shape.width, channels, radius, wrap, prefix, target, channels);
            out.finishBlock(y, 1, 0, static_cast<uint32_t>(rowFloats), target, rowFloats);
            if (!out.packed)
                storeRow(*out.image, y, target);
        }
    });
}

// Strips of columns, each a set of lanes over the rows; into an integer store through a
// strip of results, finished and stored row by row.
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
                out.finishBlock(0, height, begin, lanes, out.packed + begin, rowFloats);
                continue;
            }
            boxMeanAxis(rows + begin, rowFloats, height, lanes, radius, wrap, prefix, strip, lanes);
            out.finishBlock(0, height, begin, lanes, strip, lanes);
            for (uint32_t y = 0; y < height; ++y)
                storeRowSpan(*out.image, y, begin, lanes, strip + std::size_t(y) * lanes);
        }
    });
}

// Row y of the vertical pass's input (rowFloats floats) into `row`.
using PassRow = std::function<void(uint32_t y, float* row)>;

// The vertical pass over bands of rows, for inputs in integer stores: the rows it reads (the
// horizontal pass's results, or the input's own rows) are made band by band into a ring that
// holds the window of one band, each with its column sums, instead of a plane of the whole
// image (1 GiB of floats at 8192 x 8192 colour, four times the image). Each result is the axis
// loops' formula on the axis loops' sums (per column, in doubles, from row 0 down), so the
// bits are verticalPass's. Only the whole periods of a wrapping column (periods x total) are
// added where the window reaches round an end and not elsewhere: there periods is 0, and
// 0 x a finite total, a signed zero, leaves a difference of sums (never -0: the sums start at
// +0) as it is. Rows read from integer stores are means of values in [0, 1]: every total is
// finite. On wrapping columns the first rows are kept for the windows of the last rows, and the
// first rows, whose window reaches round the bottom, are computed once the total is known.
class BandedVerticalPass {
public:
    BandedVerticalPass(const PassShape& shape, double radius, bool wrap)
        : shape_(shape), rowFloats_(shape.rowFloats()), wrap_(wrap), window_(BoxMeanOf::axisWindow(radius)),
          ringRows_(windowRows(radius) + bandRows), headRows_(wrap ? windowRows(radius) - 1 : 0)
    {
        // The ring's and the first rows' floats, then their sums and the running totals (doubles).
        const std::size_t floats = std::size_t(ringRows_ + headRows_) * rowFloats_;
        const std::size_t bytes = floats * sizeof(float) + (floats + rowFloats_) * sizeof(double);
        memory_.reset(allocatePixels(bytes));
        if (!memory_)
            throw std::bad_alloc(); // reported for the node, as a plane that cannot be had
        ringSamples_ = reinterpret_cast<float*>(memory_.get());
        headSamples_ = ringSamples_ + std::size_t(ringRows_) * rowFloats_;
        ringSums_ = reinterpret_cast<double*>(memory_.get() + floats * sizeof(float));
        headSums_ = ringSums_ + std::size_t(ringRows_) * rowFloats_;
        totals_ = headSums_ + std::size_t(headRows_) * rowFloats_;
    }

    // Rows of the window of one output row.
    static uint32_t windowRows(double radius)
    {
        const BoxMeanOf::AxisWindow window = BoxMeanOf::axisWindow(radius);
        return static_cast<uint32_t>(window.highOffset - window.lowOffset + 1);
    }
    // Whether the pass runs in bands: integer stores (finite totals), and columns long enough
    // that no window reaches round both ends.
    static bool fits(const Image& in, uint32_t height, double radius)
    {
        const bool integers = in.format() == StorageFormat::RGBA8 || in.format() == StorageFormat::Gray16;
        return integers && 2 * uint64_t(windowRows(radius)) + bandRows <= height;
    }

    void run(const PassRow& makeRow, const PassTarget& out)
    {
        const uint32_t n = shape_.height;
        std::fill(totals_, totals_ + rowFloats_, 0.0);
        // Rows whose window reaches round the bottom of a wrapping column (they need the total).
        const uint32_t waiting = wrap_ ? static_cast<uint32_t>(-window_.lowOffset) : 0;
        for (uint32_t first = 0; first < n; first += bandRows) {
            const uint32_t last = std::min(n, first + bandRows);
            const auto needed = static_cast<uint32_t>(std::min<int64_t>(n, int64_t(last) + window_.highOffset));
            makeRows(makeRow, needed);
            emitRows(std::max(first, waiting), last, out);
        }
        emitRows(0, waiting, out);
    }

private:
    const float* samples(uint32_t row) const
    {
        return row + ringRows_ < made_ ? headSamples_ + std::size_t(row) * rowFloats_
                                       : ringSamples_ + std::size_t(row % ringRows_) * rowFloats_;
    }
    const double* sums(uint32_t row) const
    {
        return row + ringRows_ < made_ ? headSums_ + std::size_t(row) * rowFloats_
                                       : ringSums_ + std::size_t(row % ringRows_) * rowFloats_;
    }

    // Rows [made_, needed) into the ring: made in parallel, then summed down each column.
    void makeRows(const PassRow& makeRow, uint32_t needed)
    {
        if (needed <= made_)
            return;
        const uint32_t from = made_;
        parallelRows(needed - from, [&](uint32_t first, uint32_t last) {
            for (uint32_t r = first; r < last; ++r)
                makeRow(from + r, ringSamples_ + std::size_t((from + r) % ringRows_) * rowFloats_);
        }, 1);
        const auto blocks = static_cast<uint32_t>((rowFloats_ + sumBlockFloats - 1) / sumBlockFloats);
        parallelRows(blocks, [&](uint32_t firstBlock, uint32_t lastBlock) {
            const std::size_t begin = std::size_t(firstBlock) * sumBlockFloats;
            const std::size_t end = std::min(rowFloats_, std::size_t(lastBlock) * sumBlockFloats);
            double* total = totals_;
            for (uint32_t row = from; row < needed; ++row) {
                const std::size_t slot = std::size_t(row % ringRows_) * rowFloats_;
                const float* sample = ringSamples_ + slot;
                double* sum = ringSums_ + slot;
                for (std::size_t l = begin; l < end; ++l) {
                    sum[l] = total[l];
                    total[l] = total[l] + sample[l];
                }
                if (row < headRows_) {
                    const std::size_t kept = std::size_t(row) * rowFloats_;
                    std::copy(sample + begin, sample + end, headSamples_ + kept + begin);
                    std::copy(sum + begin, sum + end, headSums_ + kept + begin);
                }
            }
        }, 1);
        made_ = needed;
    }

    // Output rows [first, last), as the axis loops compute them.
    void emitRows(uint32_t first, uint32_t last, const PassTarget& out) const
    {
        if (first >= last)
            return;
        const uint32_t n = shape_.height;
        parallelRows(last - first, [&](uint32_t firstRow, uint32_t lastRow) {
            float* scratch = out.packed ? nullptr : threadRowScratch(rowFloats_);
            for (uint32_t y = first + firstRow; y < first + lastRow; ++y) {
                const auto a = BoxMeanOf::axisPoint(int64_t(y) + window_.lowOffset, window_.lowFraction, n, wrap_);
                const auto b = BoxMeanOf::axisPoint(int64_t(y) + window_.highOffset, window_.highFraction, n, wrap_);
                const double periods = b.periods - a.periods;
                const double *sumA = sums(a.index), *sumB = sums(b.index);
                const float *sampleA = samples(a.index), *sampleB = samples(b.index);
                float* target = out.packed ? out.packed + std::size_t(y) * rowFloats_ : scratch;
                if (periods != 0.0) {
                    for (std::size_t l = 0; l < rowFloats_; ++l) {
                        const double area = periods * totals_[l] + (sumB[l] - sumA[l]) + b.weight * sampleB[l] -
                                            a.weight * sampleA[l];
                        target[l] = static_cast<float>(area * window_.scale);
                    }
                } else {
                    for (std::size_t l = 0; l < rowFloats_; ++l) {
                        const double area = (sumB[l] - sumA[l]) + b.weight * sampleB[l] - a.weight * sampleA[l];
                        target[l] = static_cast<float>(area * window_.scale);
                    }
                }
                out.finishBlock(y, 1, 0, static_cast<uint32_t>(rowFloats_), target, rowFloats_);
                if (!out.packed)
                    storeRow(*out.image, y, target);
            }
        }, 1);
    }

    PassShape shape_;
    std::size_t rowFloats_;
    bool wrap_;
    BoxMeanOf::AxisWindow window_;
    uint32_t ringRows_;
    uint32_t headRows_;
    std::unique_ptr<uint8_t[], FreePixels> memory_;
    float* ringSamples_ = nullptr;
    float* headSamples_ = nullptr;
    double* ringSums_ = nullptr;
    double* headSums_ = nullptr;
    double* totals_ = nullptr; // the sums of the rows made so far: the totals once all are
    uint32_t made_ = 0;
};

// in and out distinct. A blur along both axes keeps one plane of floats between the passes
// unless the vertical pass runs in bands.
void blurRows(const Image& in, const PassShape& shape, double radiusX, double radiusY, SampleAddressing addressing,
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
    if (BandedVerticalPass::fits(in, shape.height, radiusY)) {
        const std::size_t rowFloats = shape.rowFloats();
        const PassRow makeRow = [&](uint32_t y, float* row) {
            if (radiusX <= 0.0) {
                const float* source = viewRowIn(in, y, shape.channels, row);
                if (source != row)
                    std::memcpy(row, source, rowFloats * sizeof(float));
                return;
            }
            const std::size_t prefixFloats = 2 * (std::size_t(shape.width) + 1) * shape.channels;
            float* scratch = threadRowScratch(prefixFloats + rowFloats);
            const float* source = viewRowIn(in, y, shape.channels, scratch + prefixFloats);
            boxMeanAxis(source, shape.channels, shape.width, shape.channels, radiusX, addressing.wrapX,
                        reinterpret_cast<double*>(scratch), row, shape.channels);
        };
        BandedVerticalPass(shape, radiusY, addressing.wrapY).run(makeRow, out);
        return;
    }
    FloatPlane between;
    if (radiusX > 0.0) {
        between = FloatPlane(shape.width, shape.height, shape.channels);
        horizontalPass(in, shape, radiusX, addressing.wrapX, {between.data(), nullptr, nullptr});
    } else {
        between = readPlane(in, shape.channels);
    }
    verticalPass(between.data(), shape, radiusY, addressing.wrapY, out);
}

} // namespace

void blurImageInto(const Image& input, Image& output, double radiusX, double radiusY, SampleAddressing addressing,
                   const BlurFinish& finish)
{
    blurRows(input, {output.width(), output.height(), output.channels()}, radiusX, radiusY, addressing,
             PassTarget::of(output, &finish));
}

void renderBlur(const Image& input, Image& output, const BlurSettings& settings)
{
    blurRows(input, {output.width(), output.height(), output.channels()},
             settings.intensity * settings.frame.pixelsPerUnitX(output.width()),
             settings.intensity * settings.frame.pixelsPerUnitY(output.height()), settings.frame.addressing,
             PassTarget::of(output, nullptr));
}

} // namespace Vornik::QuelmCpu
