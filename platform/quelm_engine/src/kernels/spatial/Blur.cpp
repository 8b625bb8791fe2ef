#include "platform/quelm_engine/src/kernels/spatial/Blur.h"

#include "platform/quelm_engine/src/image/PixelMemory.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMean.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanCodes.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanWindow.h"
#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/spatial/NonFiniteTexels.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// Radii below this leave the axis unchanged; above the limit the window already covers
// 2^30 texels, which no larger value changes within float precision.
constexpr double smallestRadius = 1e-6;
constexpr double largestRadius = 1073741824.0; // 2^30

// Floats of one strip of the vertical pass.
constexpr uint32_t stripFloats = boxMeanStripLanes;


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
    NodeImage* image = nullptr;
    const BlurFinish* finish = nullptr;

    static PassTarget of(NodeImage& output, const BlurFinish* finish)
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
void copyRows(const NodeImage& in, const PassShape& shape, const PassTarget& out)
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

void horizontalPass(const NodeImage& in, const PassShape& shape, double radius, bool wrap, const PassTarget& out)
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
// first rows, whose window reaches round the bottom, are computed once the totals are known.
// Per band the rows are made in parallel, then blocks of columns are summed and finished in
// parallel; bands are an eighth of the column where a ring of ringBytes allows it (at least 64
// rows), so that small images take few bands: every band waits for its slowest worker twice.
class BandedVerticalPass {
public:
    BandedVerticalPass(const PassShape& shape, double radius, bool wrap)
        : shape_(shape), rowFloats_(shape.rowFloats()), wrap_(wrap), window_(BoxMeanOf::axisWindow(radius)),
          bandRows_(bandRowsFor(shape, radius)), ringRows_(windowRows(radius) + bandRows_),
          headRows_(wrap ? windowRows(radius) - 1 : 0),
          blocks_(static_cast<uint32_t>((rowFloats_ + blockFloats - 1) / blockFloats))
    {
        // Per block of columns its ring rows and first rows, floats, then the same as sums
        // (doubles), then the running totals of every column.
        const std::size_t floats = std::size_t(blocks_) * (ringRows_ + headRows_) * blockFloats;
        const std::size_t bytes = floats * sizeof(float) + (floats + rowFloats_) * sizeof(double);
        memory_.reset(allocatePixels(bytes));
        if (!memory_)
            throw std::bad_alloc(); // reported for the node, as a plane that cannot be had
        samples_ = reinterpret_cast<float*>(memory_.get());
        sums_ = reinterpret_cast<double*>(memory_.get() + floats * sizeof(float));
        totals_ = sums_ + floats;
    }

    // Rows of the window of one output row.
    static uint32_t windowRows(double radius)
    {
        const BoxMeanOf::AxisWindow window = BoxMeanOf::axisWindow(radius);
        return static_cast<uint32_t>(window.highOffset - window.lowOffset + 1);
    }
    // Whether the pass runs in bands: integer stores (finite totals), and columns long enough
    // that no window reaches round both ends.
    static bool fits(const NodeImage& in, uint32_t height, double radius)
    {
        const bool integers = in.format() == StorageFormat::RGBA8 || in.format() == StorageFormat::Gray16;
        return integers && 2 * uint64_t(windowRows(radius)) + minBandRows <= height;
    }

    void run(const PassRow& makeRow, const PassTarget& out)
    {
        const uint32_t n = shape_.height;
        std::fill(totals_, totals_ + rowFloats_, 0.0);
        // Rows whose window reaches round the bottom of a wrapping column (they need the totals).
        const uint32_t waiting = wrap_ ? static_cast<uint32_t>(-window_.lowOffset) : 0;
        for (uint32_t first = 0; first < n; first += bandRows_) {
            const uint32_t last = std::min(n, first + bandRows_);
            const auto needed = static_cast<uint32_t>(std::min<int64_t>(n, int64_t(last) + window_.highOffset));
            const uint32_t from = made_;
            makeRows(makeRow, needed);
            inColumnBlocks([&](uint32_t block) {
                sumRows(from, needed, block);
                finishRows(std::max(first, waiting), last, block, out);
            });
        }
        if (waiting != 0)
            inColumnBlocks([&](uint32_t block) { finishRows(0, waiting, block, out); });
    }

private:
    static constexpr uint32_t minBandRows = 64;
    static constexpr std::size_t ringBytes = std::size_t(32) << 20;
    static constexpr std::size_t blockFloats = 128;

    // An eighth of the column, as far as the ring stays within ringBytes, and at least 64 rows.
    static uint32_t bandRowsFor(const PassShape& shape, double radius)
    {
        const std::size_t rowBytes = shape.rowFloats() * (sizeof(float) + sizeof(double));
        const std::size_t ringRows = ringBytes / rowBytes;
        const uint32_t window = windowRows(radius);
        const std::size_t rows = ringRows > window ? std::min<std::size_t>(ringRows - window, shape.height / 8) : 0;
        return std::max<uint32_t>(minBandRows, static_cast<uint32_t>(rows));
    }

    static const BoxMeanRows& rows()
    {
        static const BoxMeanRows loops = boxMeanRows(hostSimdLevel());
        return loops;
    }

    // Where a row of a block lies among the block's rows: its ring slot, or among the first
    // rows once the ring has moved past it. A block's rows follow each other, so that the
    // passes down a block read memory in order.
    std::size_t slotOf(uint32_t row, uint32_t block) const
    {
        const uint32_t slot = row + ringRows_ < made_ ? ringRows_ + row : row % ringRows_;
        return (std::size_t(block) * (ringRows_ + headRows_) + slot) * blockFloats;
    }
    std::size_t ringSlotOf(uint32_t row, uint32_t block) const
    {
        return (std::size_t(block) * (ringRows_ + headRows_) + row % ringRows_) * blockFloats;
    }
    std::size_t headSlotOf(uint32_t row, uint32_t block) const
    {
        return (std::size_t(block) * (ringRows_ + headRows_) + ringRows_ + row) * blockFloats;
    }
    std::size_t firstColumn(uint32_t block) const { return std::size_t(block) * blockFloats; }
    uint32_t columns(uint32_t block) const
    {
        return static_cast<uint32_t>(std::min(blockFloats, rowFloats_ - firstColumn(block)));
    }

    template <class Body>
    void inColumnBlocks(const Body& body) const
    {
        parallelRows(blocks_, [&](uint32_t firstBlock, uint32_t lastBlock) {
            for (uint32_t block = firstBlock; block < lastBlock; ++block)
                body(block);
        }, 1);
    }

    // Rows [made_, needed) into the ring, in parallel, each made whole and then parted out
    // among the blocks.
    void makeRows(const PassRow& makeRow, uint32_t needed)
    {
        if (needed <= made_)
            return;
        const uint32_t from = made_;
        parallelRows(needed - from, [&](uint32_t first, uint32_t last) {
            thread_local std::vector<float> made; // kept: a fresh row per block is fresh pages
            made.resize(rowFloats_);
            for (uint32_t row = from + first; row < from + last; ++row) {
                makeRow(row, made.data());
                for (uint32_t block = 0; block < blocks_; ++block)
                    std::memcpy(samples_ + ringSlotOf(row, block), made.data() + firstColumn(block),
                                columns(block) * sizeof(float));
            }
        }, 1);
        made_ = needed;
    }

    // The sums before each of rows [from, to) in a block, as the axis loops add.
    void sumRows(uint32_t from, uint32_t to, uint32_t block) const
    {
        const uint32_t count = columns(block);
        double* totals = totals_ + firstColumn(block);
        for (uint32_t row = from; row < to; ++row) {
            const std::size_t slot = ringSlotOf(row, block);
            rows().sumRow(samples_ + slot, sums_ + slot, totals, count);
            if (row < headRows_) {
                const std::size_t kept = headSlotOf(row, block);
                std::copy(samples_ + slot, samples_ + slot + count, samples_ + kept);
                std::copy(sums_ + slot, sums_ + slot + count, sums_ + kept);
            }
        }
    }

    // Output rows [first, last) of a block, as the axis loops compute them.
    void finishRows(uint32_t first, uint32_t last, uint32_t block, const PassTarget& out) const
    {
        const uint32_t n = shape_.height;
        const std::size_t begin = firstColumn(block);
        const uint32_t count = columns(block);
        float scratch[blockFloats];
        for (uint32_t y = first; y < last; ++y) {
            const auto a = BoxMeanOf::axisPoint(int64_t(y) + window_.lowOffset, window_.lowFraction, n, wrap_);
            const auto b = BoxMeanOf::axisPoint(int64_t(y) + window_.highOffset, window_.highFraction, n, wrap_);
            const std::size_t slotA = slotOf(a.index, block), slotB = slotOf(b.index, block);
            float* target = out.packed ? out.packed + std::size_t(y) * rowFloats_ + begin : scratch;
            const BoxMeanEnds ends{sums_ + slotA, samples_ + slotA, a.weight, sums_ + slotB, samples_ + slotB,
                                   b.weight, b.periods - a.periods, totals_ + begin, window_.scale};
            rows().finishRow(ends, count, target);
            out.finishBlock(y, 1, begin, count, target, count);
            if (!out.packed)
                storeRowSpan(*out.image, y, begin, count, target);
        }
    }

    PassShape shape_;
    std::size_t rowFloats_;
    bool wrap_;
    BoxMeanOf::AxisWindow window_;
    uint32_t bandRows_;
    uint32_t ringRows_;
    uint32_t headRows_;
    uint32_t blocks_;
    std::unique_ptr<uint8_t[], FreePixels> memory_;
    float* samples_ = nullptr;
    double* sums_ = nullptr;
    double* totals_ = nullptr; // the sums of the rows made so far: the totals once all are
    uint32_t made_ = 0;
};

// A blur along both axes keeps one plane of floats between the passes unless the vertical
// pass runs in bands. Radii usable, at least one of them not 0.
void blurPasses(const NodeImage& in, const PassShape& shape, double radiusX, double radiusY,
                SampleAddressing addressing, const PassTarget& out, std::size_t planeLimit)
{
    if (radiusX > 0.0 && radiusY <= 0.0) {
        horizontalPass(in, shape, radiusX, addressing.wrapX, out);
        return;
    }
    const std::size_t planeBytes = shape.rowFloats() * shape.height * sizeof(float);
    if (planeBytes > planeLimit && BandedVerticalPass::fits(in, shape.height, radiusY)) {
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

// in and out distinct.
void blurRows(const NodeImage& in, const PassShape& shape, double radiusX, double radiusY, SampleAddressing addressing,
              const PassTarget& out, std::size_t planeLimit)
{
    radiusX = usableRadius(radiusX);
    radiusY = usableRadius(radiusY);
    if (radiusX <= 0.0 && radiusY <= 0.0) {
        copyRows(in, shape, out);
        return;
    }
    // The sums take the finite values alone; the windows that reach a non-finite one are given
    // it back before anything else finishes them.
    std::optional<NonFiniteTexels> nonFinite = NonFiniteTexels::find(in, shape.channels);
    if (!nonFinite) {
        blurPasses(in, shape, radiusX, radiusY, addressing, out, planeLimit);
        return;
    }
    nonFinite->spread(radiusX, radiusY, addressing);
    const BlurFinish restore = [&](uint32_t firstRow, uint32_t rows, std::size_t first, uint32_t count, float* values,
                                   std::size_t stride) {
        nonFinite->apply(firstRow, rows, first, count, values, stride);
        out.finishBlock(firstRow, rows, first, count, values, stride);
    };
    blurPasses(nonFinite->finiteInput(), shape, radiusX, radiusY, addressing, {out.packed, out.image, &restore},
               planeLimit);
}

} // namespace

void blurImageInto(const NodeImage& input, NodeImage& output, double radiusX, double radiusY, SampleAddressing addressing,
                   const BlurFinish& finish, std::size_t planeLimit)
{
    blurRows(input, {output.width(), output.height(), output.channels()}, radiusX, radiusY, addressing,
             PassTarget::of(output, &finish), planeLimit);
}

bool blurMayWriteOverInput(StorageFormat format, uint32_t width, uint32_t height, const BlurSettings& settings)
{
    return format == StorageFormat::RGBA8 && boxMeanCodesFit(settings.intensity * settings.frame.pixelsPerUnitX(width),
                                                             settings.intensity * settings.frame.pixelsPerUnitY(height));
}

void renderBlur(const NodeImage& input, NodeImage& output, const BlurSettings& settings)
{
    const double radiusX = settings.intensity * settings.frame.pixelsPerUnitX(output.width());
    const double radiusY = settings.intensity * settings.frame.pixelsPerUnitY(output.height());
    // Whole radii between 8-bit stores: the same codes in integers, several times faster.
    if (input.format() == StorageFormat::RGBA8 && output.format() == StorageFormat::RGBA8 &&
        input.width() == output.width() && input.height() == output.height() && boxMeanCodesFit(radiusX, radiusY)) {
        boxMeanCodes(input, output, radiusX, radiusY, settings.frame.addressing);
        return;
    }
    blurRows(input, {output.width(), output.height(), output.channels()}, radiusX, radiusY,
             settings.frame.addressing, PassTarget::of(output, nullptr), settings.planeLimit);
}

} // namespace Vornik::QuelmCpu
