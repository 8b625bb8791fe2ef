#include "platform/quelm_engine/src/kernels/point/Curve.h"

#include "platform/quelm_engine/src/kernels/point/ChannelMap.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/point/SampledFunction.h"
#include "platform/quelm_engine/src/kernels/point/SampledLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace Vornik::QuelmCpu {

namespace {

// With "addressingrepeat": a finite value outside 0 to 1 folds into it (v - floor(v), exact in
// floats), one inside is its own, as the gradient map's repeat; non-finite ones stay.
float foldedIntoUnit(float v)
{
    if (!std::isfinite(v) || (v >= 0.0f && v <= 1.0f))
        return v;
    return v - std::floor(v);
}

// One channel's curve evaluated exactly.
class CurveFunction {
public:
    CurveFunction(std::vector<CurvePoint> points, bool repeat) : points_(std::move(points)), repeat_(repeat)
    {
        std::stable_sort(points_.begin(), points_.end(),
                         [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    }

    bool isIdentity() const { return points_.empty(); }
    std::size_t size() const { return points_.size(); }
    float firstX() const { return points_.front().x; }
    float lastX() const { return points_.back().x; }

    float operator()(float x) const
    {
        if (points_.empty())
            return x;
        if (repeat_)
            x = foldedIntoUnit(x);
        if (x >= firstX() && x <= lastX())
            return inRange(x);
        return x < firstX() || std::isnan(x) ? points_.front().y : points_.back().y;
    }

    // x within [first, last].
    float inRange(double x) const
    {
        const auto next = std::upper_bound(points_.begin(), points_.end(), x,
                                           [](double value, const CurvePoint& p) { return value < p.x; });
        if (next == points_.end())
            return points_.back().y;
        return segment(*(next - 1), *next, x);
    }

private:
    // Solves x(t) = x on the segment's Bezier, then gives y(t).
    static float segment(const CurvePoint& a, const CurvePoint& b, double x)
    {
        const double x0 = a.x;
        const double x3 = b.x;
        const double x1 = std::clamp(static_cast<double>(a.rightX), x0, x3);
        const double x2 = std::clamp(static_cast<double>(b.leftX), x0, x3);
        const auto bezier = [](double p0, double p1, double p2, double p3, double t) {
            const double s = 1.0 - t;
            return s * s * s * p0 + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3;
        };
        double lo = 0.0;
        double hi = 1.0;
        while (hi - lo > 1e-7) {
            const double mid = 0.5 * (lo + hi);
            if (bezier(x0, x1, x2, x3, mid) < x)
                lo = mid;
            else
                hi = mid;
        }
        double t = 0.5 * (lo + hi);
        const double s = 1.0 - t;
        const double slope = 3.0 * (s * s * (x1 - x0) + 2.0 * s * t * (x2 - x1) + t * t * (x3 - x2));
        if (slope > 0.0)
            t = std::clamp(t - (bezier(x0, x1, x2, x3, t) - x) / slope, 0.0, 1.0);
        return static_cast<float>(bezier(a.y, a.rightY, b.leftY, b.y, t));
    }

    std::vector<CurvePoint> points_;
    bool repeat_;
};

// Sampled tables of curves by their points and sampling, kept across renders: sampling a curve
// solves 8193 Bezier points by bisection, which took about as long as mapping a 2048 x 2048
// gray image through the table on all workers, and graphs are rendered again with the same
// curves whenever something else changes. The table of given points is always the same. A
// table sampled on demand keeps what each band sampled for the next: a render in bands made
// its code tables anew for each band, sampling the same intervals again (at 8192 x 8192 a
// fortieth of the curve's render on one CPU).
class CurveTables {
public:
    static std::shared_ptr<const SampledFunction> of(const std::vector<CurvePoint>& points,
                                                     SampledFunction::Sampling sampling)
    {
        CurveTables& tables = instance();
        if (std::shared_ptr<const SampledFunction> kept = tables.find(points, sampling))
            return kept;
        // Sampled outside the lock: the samples are taken on the workers, which may meanwhile
        // run another curve's render.
        const auto function = std::make_shared<const CurveFunction>(points, false);
        auto table = std::make_shared<const SampledFunction>(
            function->firstX(), function->lastX(), [function](double x) { return function->inRange(x); }, sampling);
        std::lock_guard lock(tables.mutex_);
        tables.entries_.push_front({points, sampling, table});
        if (tables.entries_.size() > capacity)
            tables.entries_.pop_back();
        return table;
    }

private:
    static constexpr std::size_t capacity = 32; // about 20 KiB each

    struct Entry {
        std::vector<CurvePoint> points;
        SampledFunction::Sampling sampling;
        std::shared_ptr<const SampledFunction> table;
    };

    static CurveTables& instance()
    {
        static CurveTables tables;
        return tables;
    }

    // The table of exactly these points (compared bit for bit) and sampling, moved to the front.
    std::shared_ptr<const SampledFunction> find(const std::vector<CurvePoint>& points,
                                                SampledFunction::Sampling sampling)
    {
        std::lock_guard lock(mutex_);
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->sampling == sampling && entry->points.size() == points.size()
                && std::memcmp(entry->points.data(), points.data(), points.size() * sizeof(CurvePoint)) == 0) {
                entries_.splice(entries_.begin(), entries_, entry);
                return entries_.front().table;
            }
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::list<Entry> entries_; // most recently used first
};

// One channel's curve, through a sampled table over [first, last] when asked (outside that
// range the exact rules apply).
class ChannelCurve {
public:
    ChannelCurve(const std::vector<CurvePoint>& points, bool repeat, bool sampled, SampledFunction::Sampling sampling)
        : exact_(points, repeat), repeat_(repeat)
    {
        if (sampled && exact_.size() >= 2 && exact_.lastX() > exact_.firstX()) {
            table_ = CurveTables::of(points, sampling);
            first_ = exact_.firstX();
            last_ = exact_.lastX();
            firstY_ = exact_(-std::numeric_limits<float>::infinity());
            lastY_ = exact_(std::numeric_limits<float>::infinity());
        }
    }
    ChannelCurve(const ChannelCurve&) = delete;
    ChannelCurve& operator=(const ChannelCurve&) = delete;

    bool isIdentity() const { return exact_.isIdentity(); }
    // The table row loops may take in lanes (values in its range through it, the others to the
    // end points' y), or null when the curve repeats or has none.
    const SampledFunction* laneTable() const { return repeat_ ? nullptr : table_.get(); }
    float firstY() const { return firstY_; }
    float lastY() const { return lastY_; }

    float operator()(float x) const
    {
        if (!table_)
            return exact_(x);
        if (repeat_)
            x = foldedIntoUnit(x);
        if (x >= first_ && x <= last_)
            return (*table_)(x);
        return x < first_ || std::isnan(x) ? firstY_ : lastY_;
    }

    // operator() on values[k stride], k < count; without repeating, through the table four
    // values at a time.
    void apply(float* values, uint32_t count, uint32_t stride) const
    {
        if (table_ && !repeat_) {
            table_->map(values, count, stride, firstY_, lastY_);
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            float& v = values[static_cast<std::size_t>(i) * stride];
            v = (*this)(v);
        }
    }

private:
    CurveFunction exact_;
    bool repeat_;
    std::shared_ptr<const SampledFunction> table_;
    float first_ = 0.0f; // the table's range
    float last_ = 0.0f;
    float firstY_ = 0.0f; // the curve before and after it
    float lastY_ = 0.0f;
};

// The curves of one pass over a row in lanes (lane c for channel c) into `lanes`; false when one
// of them has no lane table.
bool makeLanes(const std::array<const ChannelCurve*, 4>& curves, std::optional<SampledLanes>& lanes)
{
    std::array<const SampledFunction*, 4> tables{};
    std::array<float, 4> below{}, above{};
    for (uint32_t c = 0; c < 4; ++c) {
        if (curves[c] == nullptr || curves[c]->isIdentity())
            continue;
        tables[c] = curves[c]->laneTable();
        if (tables[c] == nullptr)
            return false;
        below[c] = curves[c]->firstY();
        above[c] = curves[c]->lastY();
    }
    lanes.emplace(tables, below, above);
    return true;
}

// Rows of curves in lanes, two passes: each colour channel through its own curve (through the
// luminance curve when it has none, alpha through its own), then the channels that have both
// through the luminance curve as well; gray rows through the luminance curve in one pass. When
// the second pass has one channel only, its values are taken out of the row, mapped in every
// lane and put back: a pass over the whole row would leave three lanes of four idle.
class CurveLanes {
public:
    // False when a curve has no lane table.
    bool make(const ChannelCurve& luminance, const std::vector<std::unique_ptr<ChannelCurve>>& channel)
    {
        const ChannelCurve* l = luminance.isIdentity() ? nullptr : &luminance;
        if (channel.empty())
            return makeLanes({l, l, l, l}, first_) && makeLanes({}, second_);
        std::array<const ChannelCurve*, 4> first{}, second{};
        uint32_t both = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            const ChannelCurve* own = channel[c]->isIdentity() ? nullptr : channel[c].get();
            first[c] = own != nullptr ? own : l;
            second[c] = own != nullptr ? l : nullptr;
            if (second[c] != nullptr) {
                ++both;
                single_ = int(c);
            }
        }
        first[3] = channel[3].get();
        if (both != 1)
            single_ = -1;
        return makeLanes(first, first_) && (single_ < 0 ? makeLanes(second, second_) : makeLanes({l, l, l, l}, second_));
    }

    // count values of a row (4 a texel for colour) from in to out (the same row, or another).
    void apply(const float* in, float* out, std::size_t count) const
    {
        first_->map(in, out, count);
        if (single_ < 0) {
            second_->map(out, out, count);
            return;
        }
        thread_local std::vector<float> values;
        const std::size_t texels = count / 4;
        values.resize(texels);
        float* channelValues = out + single_;
        for (std::size_t x = 0; x < texels; ++x)
            values[x] = channelValues[4 * x];
        second_->map(values.data(), values.data(), texels);
        for (std::size_t x = 0; x < texels; ++x)
            channelValues[4 * x] = values[x];
    }

private:
    std::optional<SampledLanes> first_, second_;
    int single_ = -1; // the one channel of the second pass, or -1
};

} // namespace

void renderCurve(const NodeImage* input, const CurveSettings& settings, NodeImage& output)
{
    const uint32_t width = output.width();
    const uint32_t channels = output.channels();
    const bool sampled = static_cast<uint64_t>(width) * output.height() >= SampledFunction::intervals;
    // Through a table of 8-bit codes the curves see 256 values each: only the intervals
    // those fall in are sampled.
    const uint32_t tableSize = input && !settings.expose ? mapChannelsTableSize(*input, output) : 0;
    const auto sampling = tableSize != 0 && tableSize < SampledFunction::intervals ? SampledFunction::Sampling::OnDemand
                                                                                  : SampledFunction::Sampling::Eager;
    // On demand, a curve samples one interval at a time under its lock. The luminance curve of
    // a colour table sees all three colour channels' outputs (up to three evaluations for each
    // of 3 x 256 values, one after another), while eager sampling spreads its 2 x 4096 over the
    // workers, which with enough of them is sooner (the samples are the same either way).
    const bool eagerLuminance = channels == 4 && sampling == SampledFunction::Sampling::OnDemand
                                && 2 * SampledFunction::intervals < 9 * tableSize * parallelWorkers();
    const ChannelCurve luminance(settings.luminance, settings.repeat, sampled,
                                 eagerLuminance ? SampledFunction::Sampling::Eager : sampling);
    std::vector<std::unique_ptr<ChannelCurve>> channel;
    if (channels == 4)
        for (const std::vector<CurvePoint>& points : settings.channel)
            channel.push_back(std::make_unique<ChannelCurve>(points, settings.repeat, sampled, sampling));

    // Colour: rgb c = L(C_c(x)), alpha = A(x); gray: L(x).
    const ChannelFunction function = [&](uint32_t c, float* values, uint32_t count, uint32_t stride) {
        const ChannelCurve* own = channels == 4 ? channel[c].get() : nullptr;
        const ChannelCurve* after = (channels == 1 || c < 3) && !luminance.isIdentity() ? &luminance : nullptr;
        if (own != nullptr && own->isIdentity())
            own = nullptr;
        // Each value through its own curve, then the luminance curve.
        if (own != nullptr)
            own->apply(values, count, stride);
        if (after != nullptr)
            after->apply(values, count, stride);
    };

    if (settings.expose || input == nullptr) {
        // Every row shows the curves over u = (x + 0.5) / W.
        std::vector<float> row(static_cast<std::size_t>(width) * channels);
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                row[static_cast<std::size_t>(x) * channels + c] =
                    (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
        for (uint32_t c = 0; c < channels; ++c)
            function(c, row.data() + c, width, channels);
        parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
            for (uint32_t y = first; y < last; ++y)
                storeRow(output, y, row.data());
        });
        return;
    }
    // Float rows through eagerly sampled tables: every channel of a texel in lanes of one
    // register, each lane through its channel's curves.
    if (tableSize == 0 && SampledLanes::available()) {
        CurveLanes lanes;
        if (lanes.make(luminance, channel)) {
            const std::size_t count = std::size_t(width) * channels;
            const StorageFormat format = output.format();
            if (input->format() == format && (format == StorageFormat::RGBAF32 || format == StorageFormat::GrayF32)) {
                // Float rows straight from the input into the output.
                parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
                    for (uint32_t y = first; y < last; ++y) {
                        lanes.apply(reinterpret_cast<const float*>(input->row(y)), reinterpret_cast<float*>(output.row(y)),
                                    count);
                    }
                });
                return;
            }
            mapRowValues(*input, output, [&](float* values, uint32_t, uint32_t) { lanes.apply(values, values, count); });
            return;
        }
    }
    mapChannels(*input, output, function);
}

} // namespace Vornik::QuelmCpu
