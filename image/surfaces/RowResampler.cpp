// Built with -ffp-contract=off, as SurfaceRescale.cpp: every weight and sum rounds as
// FreeImage's do.
#include "image/surfaces/RowResampler.h"

#include "image/ProcessorFeatures.h"
#include "image/surfaces/ResamplingLoops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zelk::Surfaces {

namespace {

// FreeImage's filters: the box of half-width 0.5 (its edges inside), the tent of half-width 1.
double filterWidth(RescaleFilter filter)
{
    return filter == RESCALE_BILINEAR ? 1.0 : 0.5;
}

// The box counts a distance of exactly 0.5 as inside, while the tent has already fallen to 0 at
// distance 1.
double filterAt(RescaleFilter filter, double x)
{
    x = std::fabs(x);
    if (filter == RESCALE_BILINEAR)
        return x < 1.0 ? 1.0 - x : 0.0;
    return x <= 0.5 ? 1.0 : 0.0;
}

// The row loops this processor runs: their AVX2 form where it has AVX2.
struct Loops
{
    decltype(&ResamplingLoops::acrossAvx2) across;
    decltype(&ResamplingLoops::addWeightedAvx2) addWeighted;
    decltype(&ResamplingLoops::storeRoundedAvx2) storeRounded;
};

// The processor is asked once, on the first call; the static's initialization is thread-safe, so
// jobs on several threads may call this.
const Loops& loops()
{
    using namespace ResamplingLoops;
    static const Loops chosen = Image::Codec::processorHasAvx2()
                                    ? Loops{acrossAvx2, addWeightedAvx2, storeRoundedAvx2}
                                    : Loops{across<Baseline>, addWeighted<Baseline>, storeRounded<Baseline>};
    return chosen;
}

size_t componentBytes(ResampledComponent component)
{
    return component == ResampledComponent::U8 ? 1 : component == ResampledComponent::U16 ? 2 : 4;
}

// What a resampler of a shape holds: a ring of rows, as many as the vertical pass's widest
// window less one (those a target row still waits on) and the rows added at once, and each run's
// sums and row between the passes.
struct RingLayout
{
    size_t rowBytes = 0, slotBytes = 0, sumsPerRun = 0, betweenPerRun = 0;
    uint32_t slots = 1;

    // Both the constructor and windowBytes size their memory through this, which keeps the
    // reported bytes in step with the ring, sums and between rows allocated. A widest window of 3
    // rows and 4 rows added at once need 2 + 4 = 6 slots; with fewer, a new row would overwrite
    // one a target row still waits for.
    RingLayout(const ResampledShape& shape, const ResamplingAxis& vertical, uint32_t rowsAtOnce)
    {
        // When the width shrinks, the ring holds rows already resized to the target width,
        // otherwise rows as wide as the source.
        const bool horizontalFirst = shape.width < shape.sourceWidth;
        rowBytes = size_t(horizontalFirst ? shape.width : shape.sourceWidth) * shape.pixelBytes();
        slotBytes = (rowBytes + 15) & ~size_t{15}; // each row aligned for its components
        uint32_t widest = 1;
        for (const uint32_t count : vertical.count)
            widest = std::max(widest, count);
        slots = widest - 1 + std::max<uint32_t>(rowsAtOnce, 1);
        sumsPerRun = rowBytes / componentBytes(shape.component);
        // A row between the passes is needed only when the width grows; with equal widths the
        // vertical pass writes straight to the target row.
        betweenPerRun = !horizontalFirst && shape.width != shape.sourceWidth ? slotBytes : 0;
    }

    uint64_t bytes(unsigned runs) const
    {
        return uint64_t(slots) * slotBytes + uint64_t(runs) * (sumsPerRun * sizeof(double) + betweenPerRun);
    }
};

} // namespace

// Reducing 4 texels to 2 with the box gives scale 0.5 and width 1; texel 0 has its centre at 1 and
// takes source texels 0 and 1 at 0.5 each. With the tent the width is 2, texels 0 to 2 weigh
// 0.375, 0.375 and 0.125, and dividing by 0.875 makes them 3/7, 3/7 and 1/7.
ResamplingAxis resamplingAxis(uint32_t source, uint32_t target, RescaleFilter filter)
{
    ResamplingAxis axis;
    const double scale = double(target) / double(source);
    // An enlargement keeps the filter at its own width; only a reduction stretches it.
    const double stretch = scale < 1.0 ? scale : 1.0;
    const double width = filterWidth(filter) / stretch;
    for (uint32_t u = 0; u < target; ++u) {
        const double centre = double(u) / scale + 0.5 / scale;
        // Windows are cut at both ends of the source, so edge texels have fewer weights and rely
        // on the division by the total to sum to 1.
        const int64_t left = std::max<int64_t>(0, int64_t(std::floor(centre - width + 0.5)));
        const int64_t right = std::min<int64_t>(int64_t(std::floor(centre + width + 0.5)), source);
        const size_t offset = axis.weights.size();
        double total = 0.0;
        for (int64_t i = left; i < right; ++i) {
            const double weight = stretch * filterAt(filter, stretch * (centre - double(i) - 0.5));
            axis.weights.push_back(weight);
            total += weight;
        }
        // The first test avoids dividing by zero, the second leaves weights that already sum to
        // exactly 1 untouched.
        if (total > 0.0 && total != 1.0)
            for (size_t k = offset; k < axis.weights.size(); ++k)
                axis.weights[k] /= total;
        axis.first.push_back(uint32_t(left));
        axis.count.push_back(uint32_t(std::max<int64_t>(right - left, 0)));
        axis.offset.push_back(offset);
    }
    return axis;
}

size_t ResampledShape::pixelBytes() const
{
    return componentBytes(component) * channels;
}

void RowResampler::inTurn(unsigned count, const std::function<void(unsigned)>& job)
{
    for (unsigned i = 0; i < count; ++i)
        job(i);
}

RowResampler::RowResampler(const ResampledShape& shape, uint32_t rowsAtOnce)
    : shape_(shape),
      horizontal_(resamplingAxis(shape.sourceWidth, shape.width, shape.filter)),
      vertical_(resamplingAxis(shape.sourceHeight, shape.height, shape.filter)),
      horizontalFirst_(shape.width < shape.sourceWidth), rowsAtOnce_(std::max<uint32_t>(rowsAtOnce, 1))
{
    const RingLayout layout(shape, vertical_, rowsAtOnce_);
    rowBytes_ = layout.rowBytes;
    slotBytes_ = layout.slotBytes;
    slots_ = layout.slots;
    ring_.resize(size_t(slots_) * slotBytes_);
    sums_.resize(finishRuns * layout.sumsPerRun);
    between_.resize(finishRuns * layout.betweenPerRun);
}

// Builds the vertical table to find the widest window, but allocates no ring. The weight tables
// themselves are not counted.
uint64_t RowResampler::windowBytes(const ResampledShape& shape, uint32_t rowsAtOnce)
{
    const ResamplingAxis vertical = resamplingAxis(shape.sourceHeight, shape.height, shape.filter);
    return RingLayout(shape, vertical, rowsAtOnce).bytes(finishRuns);
}

void RowResampler::add(uint32_t count, const std::function<const unsigned char*(uint32_t)>& row, const Jobs& jobs,
                       const TargetRow& target)
{
    // Splitting a large add keeps each batch within the ring: finishRows runs between batches and
    // releases rows before their slots are reused.
    for (uint32_t at = 0; at < count; at += rowsAtOnce_)
        addRows(std::min(rowsAtOnce_, count - at), [&](uint32_t y) { return row(at + y); }, jobs, target);
}

void RowResampler::addRows(uint32_t count, const std::function<const unsigned char*(uint32_t)>& row,
                           const Jobs& jobs, const TargetRow& target)
{
    const uint32_t first = added_;
    if (horizontalFirst_) {
        const auto pass = [&](unsigned y) {
            loops().across(shape_.component, shape_.channels, horizontal_, row(y), windowRow(first + y));
        };
        // A single row runs on the calling thread, sparing the call to jobs.
        if (count == 1)
            pass(0);
        else
            jobs(count, pass);
    } else {
        // The rows are copied, so the caller's memory need not outlive the call.
        for (uint32_t y = 0; y < count; ++y)
            std::memcpy(windowRow(first + y), row(y), rowBytes_);
    }
    // Counted only after the whole batch is in the ring, since finishRows takes every row below
    // added_ as readable.
    added_ += count;
    finishRows(jobs, target);
}

// Jobs share the ring for reading and write only to the sums and between row of their own run, so
// two jobs working at once must never have the same run number.
void RowResampler::finishRow(uint32_t y, unsigned char* out, unsigned run)
{
    const size_t values = rowBytes_ / componentBytes(shape_.component);
    double* sums = sums_.data() + run * values;
    std::fill_n(sums, values, 0.0);
    const double* weight = vertical_.weights.data() + vertical_.offset[y];
    // Rows are added in table order because sums of doubles depend on the order in which they are
    // rounded.
    for (uint32_t k = 0; k < vertical_.count[y]; ++k)
        loops().addWeighted(shape_.component, sums, values, weight[k], windowRow(vertical_.first[y] + k));
    const bool across = !horizontalFirst_ && shape_.width != shape_.sourceWidth;
    unsigned char* rounded = across ? between_.data() + run * slotBytes_ : out;
    loops().storeRounded(shape_.component, sums, values, rounded);
    if (across)
        loops().across(shape_.component, shape_.channels, horizontal_, rounded, out);
}

void RowResampler::finishRows(const Jobs& jobs, const TargetRow& target)
{
    const uint32_t height = shape_.height;
    uint32_t last = targetRow_;
    // Window ends never move back from one target row to the next, so the scan can stop at the
    // first row whose window is incomplete.
    while (last < height && vertical_.first[last] + vertical_.count[last] <= added_)
        ++last;
    const uint32_t rows = last - targetRow_;
    targets_.resize(rows);
    for (uint32_t y = 0; y < rows; ++y)
        targets_[y] = target(targetRow_ + y);
    // A few runs of rows, each with its own sums.
    const unsigned runs = std::min<uint32_t>(rows, finishRuns);
    if (runs == 1) {
        finishRow(targetRow_, targets_[0], 0);
    } else if (runs > 1) {
        jobs(runs, [&](unsigned run) {
            // Splits the rows into contiguous, nearly equal runs: of 10 rows in 8 runs, run 0
            // takes row 0 and run 3 takes rows 3 and 4. The 64-bit product keeps rows * run from
            // overflowing.
            for (uint32_t y = uint32_t(uint64_t(rows) * run / runs); y < uint32_t(uint64_t(rows) * (run + 1) / runs); ++y)
                finishRow(targetRow_ + y, targets_[y], run);
        });
    }
    // Moved on only after jobs has returned, because the running jobs still read targetRow_.
    targetRow_ = last;
}

} // namespace Zelk::Surfaces
