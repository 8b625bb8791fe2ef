#include "platform/quelm_engine/src/kernels/spatial/BandedBlur.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMean.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanExact.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanWindow.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace Vornik::QuelmCpu {

namespace {

constexpr uint32_t channels = 4;
// Columns a worker takes at a time, and the most bytes of horizontal means made at once.
constexpr std::size_t blockFloats = 128;
constexpr std::size_t meansBytes = std::size_t(2) << 20;


const BoxMeanRows& boxMeanRows()
{
    static const BoxMeanRows loops = boxMeanRows(hostSimdLevel());
    return loops;
}

} // namespace

// The steps of a run of rows, the same for every column: the sums moved on by a row's means
// (`mean`, a row of the run's means), a high end passing the column's end (the total kept, the
// sum back to 0), a low end doing so, the high sum kept as the low one's start (sumAhead), and
// an output row made.
struct BandedBlur::Plan {
    enum class Kind : uint8_t { AddHigh, AddLow, HighPassesEnd, LowPassesEnd, HighToLow, Finish };
    struct Step {
        Kind kind;
        uint32_t mean = 0;
        uint32_t sampleA = 0;
        uint32_t sampleB = 0;
        uint32_t row = 0;
        double weightA = 0.0;
        double weightB = 0.0;
        double periods = 0.0;
    };
    std::vector<Step> steps;
    void add(Kind kind, uint32_t mean = 0) { steps.push_back({kind, mean}); }
};

bool bandedBlurFits(uint32_t width, uint32_t height, double radiusX, double radiusY)
{
    // Past 2^30 texels the whole render holds a radius at 2^30.
    const auto usable = [](double radius) { return radius >= 1.0 && radius <= 1073741824.0; };
    return width != 0 && usable(radiusX) && usable(radiusY) &&
           2 * uint64_t(BandedBlur::windowRadius(radiusY)) + 1 <= height;
}

BandedBlur::BandedBlur(uint32_t width, uint32_t height, double radiusX, double radiusY, SampleAddressing addressing,
                       std::size_t keptBytes)
    : width_(width), height_(height), rowFloats_(std::size_t(width) * channels), radiusX_(radiusX),
      addressing_(addressing), keptBytes_(keptBytes)
{
    const BoxMeanOf::AxisWindow window = BoxMeanOf::axisWindow(radiusY);
    lowOffset_ = window.lowOffset, lowFraction_ = window.lowFraction;
    highOffset_ = window.highOffset, highFraction_ = window.highFraction;
    scale_ = window.scale;
    scaleX_ = BoxMeanOf::axisWindow(radiusX).scale;
    if (exactRowMeansFit(width, radiusX))
        rowSamples_ = BoxMeanOf::windowSamples(width, static_cast<uint32_t>(radiusX), addressing.wrapX);
    const std::size_t rowBytes = rowFloats_ * sizeof(float);
    chunkRows_ = static_cast<uint32_t>(std::clamp<std::size_t>(meansBytes / rowBytes / 2, 4, 64));
}

// Made at the first rows: a window asked for and not rendered costs nothing.
void BandedBlur::allocate()
{
    if (means_)
        return;
    low_.assign(rowFloats_, 0.0);
    high_.assign(rowFloats_, 0.0);
    total_.assign(rowFloats_, 0.0);
    // Kept: every row from a chunk's lowest low end to its highest high end has a slot of its own.
    const std::size_t kept = chunkRows_ + std::size_t(highOffset_ - lowOffset_) + 2;
    if (kept * rowFloats_ * sizeof(float) <= keptBytes_)
        meansRows_ = static_cast<uint32_t>(kept), rowOfSlot_.assign(kept, std::numeric_limits<int64_t>::min());
    else
        meansRows_ = 2 * chunkRows_ + 1;
    means_.reset(new float[std::size_t(meansRows_) * rowFloats_]);
}

uint32_t BandedBlur::slotOf(int64_t row, uint32_t unkept) const
{
    if (rowOfSlot_.empty())
        return unkept;
    const int64_t slots = meansRows_;
    return static_cast<uint32_t>((row % slots + slots) % slots);
}

// Virtual row `row`'s means into slot `slot` unless they are kept there.
void BandedBlur::need(int64_t row, uint32_t slot, std::vector<MeanRow>& make)
{
    if (!rowOfSlot_.empty()) {
        if (rowOfSlot_[slot] == row)
            return;
        rowOfSlot_[slot] = row;
    }
    make.push_back({row, slot});
}

BandedBlur::~BandedBlur() = default;

uint32_t BandedBlur::windowRadius(double radiusY)
{
    return static_cast<uint32_t>(-BoxMeanOf::axisWindow(radiusY).lowOffset);
}

// The horizontal means of the virtual rows of `make` (window row v - windowTop each) into their
// slots, as the whole render's horizontal pass makes them: from a slid sum where the row's sums
// are exact, else by the pass's own prefix sums.
void BandedBlur::horizontalMeans(const NodeImage& window, int64_t windowTop, const std::vector<MeanRow>& make) const
{
    static const BoxMeanAxis axis = boxMeanAxis(hostSimdLevel());
    static const ExactRowMeansLoop exactMeans = exactRowMeans(hostSimdLevel());
    float* const means = means_.get();
    const auto rowOf = [&](uint32_t k) { return static_cast<uint32_t>(make[k].row - windowTop); };
    parallelRows(static_cast<uint32_t>(make.size()), [&](uint32_t first, uint32_t last) {
        if (!rowSamples_.empty()) {
            const auto radius = static_cast<uint32_t>(radiusX_);
            float* texels = threadRowScratch(rowFloats_ + 2 * std::size_t(radius) * channels);
            for (uint32_t k = first; k < last; ++k)
                exactMeans(window, rowOf(k), rowSamples_.data(), radius, scaleX_, texels,
                           means + std::size_t(make[k].slot) * rowFloats_);
            return;
        }
        const std::size_t prefixFloats = 2 * (std::size_t(width_) + 1) * channels;
        float* scratch = threadRowScratch(prefixFloats + rowFloats_);
        for (uint32_t k = first; k < last; ++k) {
            const uint32_t row = rowOf(k);
            const float* source = viewRowIn(window, row, channels, scratch + prefixFloats);
            axis(source, channels, width_, channels, radiusX_, addressing_.wrapX, reinterpret_cast<double*>(scratch),
                 means + std::size_t(make[k].slot) * rowFloats_, channels);
        }
    }, 1);
}

// The plan's steps on every column, blocks of columns in parallel.
void BandedBlur::run(const Plan& plan, NodeImage* rows)
{
    const float* means = means_.get();
    const auto blocks = static_cast<uint32_t>((rowFloats_ + blockFloats - 1) / blockFloats);
    parallelRows(blocks, [&](uint32_t firstBlock, uint32_t lastBlock) {
        float values[blockFloats];
        for (uint32_t block = firstBlock; block < lastBlock; ++block) {
            const std::size_t begin = std::size_t(block) * blockFloats;
            const auto count = static_cast<uint32_t>(std::min(blockFloats, rowFloats_ - begin));
            double* low = low_.data() + begin;
            double* high = high_.data() + begin;
            double* total = total_.data() + begin;
            const auto meanRow = [&](uint32_t mean) { return means + std::size_t(mean) * rowFloats_ + begin; };
            const auto add = [count](double* sums, const float* values) {
                for (uint32_t l = 0; l < count; ++l)
                    sums[l] = sums[l] + values[l];
            };
            for (const Plan::Step& step : plan.steps) {
                switch (step.kind) {
                case Plan::Kind::AddHigh: add(high, meanRow(step.mean)); break;
                case Plan::Kind::AddLow: add(low, meanRow(step.mean)); break;
                case Plan::Kind::HighPassesEnd:
                    std::copy(high, high + count, total);
                    std::fill(high, high + count, 0.0);
                    break;
                case Plan::Kind::LowPassesEnd: std::fill(low, low + count, 0.0); break;
                case Plan::Kind::HighToLow: std::copy(high, high + count, low); break;
                case Plan::Kind::Finish: {
                    const BoxMeanEnds ends{low,  meanRow(step.sampleA), step.weightA, high,  meanRow(step.sampleB),
                                           step.weightB, step.periods,  total,        scale_};
                    boxMeanRows().finishRow(ends, count, values);
                    storeRowSpan(*rows, step.row, begin, count, values);
                    break;
                }
                }
            }
        }
    }, 1);
}

void BandedBlur::sumAhead(const NodeImage& rows)
{
    allocate();
    const auto lowStart = static_cast<uint32_t>(int64_t(height_) + lowOffset_);
    const uint32_t batch = std::min(2 * chunkRows_ + 1, meansRows_);
    const int64_t top = summedAhead_; // the input row of rows' first
    for (uint32_t first = 0; first < rows.height(); first += batch) {
        const uint32_t last = std::min(rows.height(), first + batch);
        std::vector<MeanRow> make;
        for (uint32_t k = first; k < last; ++k)
            need(top + k, slotOf(top + k, k - first), make);
        horizontalMeans(rows, top, make);
        Plan plan;
        for (uint32_t k = first; k < last; ++k) {
            plan.add(Plan::Kind::AddHigh, slotOf(top + k, k - first));
            ++summedAhead_;
            if (summedAhead_ == lowStart)
                plan.add(Plan::Kind::HighToLow);
            if (summedAhead_ == height_)
                plan.add(Plan::Kind::HighPassesEnd);
        }
        run(plan, nullptr);
    }
}

// The high sums moved on by the means of their next row; on a wrapping column they start again
// at 0 past its end, the total kept.
void BandedBlur::addHigh(Plan& plan, uint32_t mean)
{
    plan.add(Plan::Kind::AddHigh, mean);
    if (++highRow_ == int64_t(height_) && addressing_.wrapY)
        plan.add(Plan::Kind::HighPassesEnd);
}

// The high sums moved on to the sums before virtual row `target`, a batch of rows at a time.
void BandedBlur::advanceHigh(const NodeImage& window, int64_t windowTop, int64_t target)
{
    const int64_t batch = std::min(2 * chunkRows_ + 1, meansRows_);
    while (highRow_ < target) {
        const int64_t from = highRow_, to = std::min(target, from + batch);
        std::vector<MeanRow> make;
        for (int64_t v = from; v < to; ++v)
            need(v, slotOf(v, static_cast<uint32_t>(v - from)), make);
        horizontalMeans(window, windowTop, make);
        Plan plan;
        while (highRow_ < to)
            addHigh(plan, slotOf(highRow_, static_cast<uint32_t>(highRow_ - from)));
        run(plan, nullptr);
    }
}

void BandedBlur::renderBand(const NodeImage& window, NodeImage& rows, uint32_t first)
{
    const auto n = int64_t(height_);
    const bool wrap = addressing_.wrapY;
    const int64_t radius = -lowOffset_;
    const int64_t windowTop = int64_t(first) - radius;
    const int64_t windowEnd = windowTop + window.height();
    // The ends' rows: taken round a wrapping column, held at a clamped one's edges.
    const auto lowTarget = [&](int64_t i) { return wrap ? i + lowOffset_ : std::max<int64_t>(i + lowOffset_, 0); };
    const auto highTarget = [&](int64_t i) { return wrap ? i + highOffset_ : std::min(i + highOffset_, n - 1); };
    allocate();
    if (!started_) {
        started_ = true;
        lowRow_ = lowTarget(first), highRow_ = 0;
        // Above a wrapping column's top the low sums are sumAhead's.
        assert(lowRow_ <= 0 && (lowRow_ == 0 || summedAhead_ == height_));
        if (lowRow_ == 0)
            std::fill(low_.begin(), low_.end(), 0.0);
    } else if (first < next_) {
        // A wrapping column's first rows after the others: the ends are round its top again.
        lowRow_ -= n, highRow_ -= n;
    }
    advanceHigh(window, windowTop, highTarget(first));
    const int64_t last = int64_t(first) + rows.height();
    for (int64_t c0 = first; c0 < last; c0 += chunkRows_) {
        const int64_t c1 = std::min(last, c0 + chunkRows_);
        // The means the rows read: the high ends' rows, then the low ends' (kept where they fit).
        const int64_t h0 = c0 - 1 + highOffset_, h1 = std::min(c1 + highOffset_, windowEnd);
        const int64_t l0 = c0 + lowOffset_, l1 = c1 + lowOffset_;
        const auto meanOf = [&](int64_t v) {
            if (v >= h0 && v < h1)
                return slotOf(v, static_cast<uint32_t>(v - h0));
            assert(v >= l0 && v < l1);
            return slotOf(v, static_cast<uint32_t>(h1 - h0 + v - l0));
        };
        std::vector<MeanRow> make;
        for (int64_t v = h0; v < h1; ++v)
            need(v, meanOf(v), make);
        for (int64_t v = l0; v < l1; ++v)
            if (v < h0 || v >= h1)
                need(v, meanOf(v), make);
        horizontalMeans(window, windowTop, make);
        Plan plan;
        for (int64_t i = c0; i < c1; ++i) {
            for (const int64_t target = highTarget(i); highRow_ < target;)
                addHigh(plan, meanOf(highRow_));
            const auto a = BoxMeanOf::axisPoint(i + lowOffset_, lowFraction_, height_, wrap);
            const auto b = BoxMeanOf::axisPoint(i + highOffset_, highFraction_, height_, wrap);
            // Past the window only a whole radius's end row, weighed by 0 (or a clamped column's
            // repeated last row): the row before it serves.
            const int64_t rowB = std::min(i + highOffset_, h1 - 1);
            assert(rowB == i + highOffset_ || b.weight == 0.0 || (!wrap && rowB >= n - 1));
            Plan::Step finish{Plan::Kind::Finish};
            finish.sampleA = meanOf(i + lowOffset_), finish.sampleB = meanOf(rowB);
            finish.row = static_cast<uint32_t>(i - first);
            finish.weightA = a.weight, finish.weightB = b.weight, finish.periods = b.periods - a.periods;
            plan.steps.push_back(finish);
            for (const int64_t target = lowTarget(i + 1); lowRow_ < target;) {
                plan.add(Plan::Kind::AddLow, meanOf(lowRow_));
                if (++lowRow_ == 0)
                    plan.add(Plan::Kind::LowPassesEnd);
            }
        }
        run(plan, &rows);
    }
    next_ = last;
}

} // namespace Vornik::QuelmCpu
