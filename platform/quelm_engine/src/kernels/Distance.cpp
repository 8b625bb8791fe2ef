#include "platform/quelm_engine/src/kernels/Distance.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

constexpr int32_t none = -1;
constexpr double infinity = std::numeric_limits<double>::infinity();

// |d| the shorter way round on a wrapping axis of n pixels.
int64_t axisOffset(int64_t d, int64_t n, bool wrap)
{
    d = d < 0 ? -d : d;
    return wrap ? std::min(d, n - d) : d;
}

// The nearest source of one column at a row: its position along the row (a column, or a
// column shifted by the width for the copies of a wrapping row), its row and |dy|.
struct Candidate {
    int64_t pos = 0;
    int32_t column = 0;
    int32_t row = 0;
    int64_t dy = 0;
};

// A pixel's nearest source so far.
struct Nearest {
    double distance = infinity;
    int32_t column = none;
    int32_t row = none;
};

class DistanceTransform {
public:
    DistanceTransform(const Image& mask, const DistanceSettings& settings)
        : settings_(settings), width_(mask.width()), height_(mask.height()),
          // Every entry is written before it is read: no zero-fill pass over fresh pages.
          sites_(std::make_unique_for_overwrite<uint8_t[]>(std::size_t(width_) * height_)),
          nearestRow_(std::make_unique_for_overwrite<int32_t[]>(std::size_t(width_) * height_))
    {
        markSites(mask);
        nearestRowPerColumn();
        if (settings_.metric == DistanceMetric::Chebyshev)
            buildNextTables();
    }

    // The nearest source of every pixel of row y (width entries).
    void nearestInRow(uint32_t y, std::vector<Candidate>& candidates, std::vector<Nearest>& out) const
    {
        out.assign(width_, Nearest{});
        if (settings_.metric == DistanceMetric::Manhattan)
            return manhattanRow(y, out);
        gatherCandidates(y, candidates);
        if (candidates.empty())
            return;
        if (settings_.metric == DistanceMetric::Euclidean)
            euclideanRow(candidates, out);
        else
            chebyshevRow(y, candidates, out);
    }

private:
    double metric(int64_t dx, int64_t dy) const
    {
        const double ax = std::abs(static_cast<double>(dx));
        const double ay = std::abs(static_cast<double>(dy));
        switch (settings_.metric) {
        // Summed in x pixels first: equal sums of whole pixels stay equal after rounding.
        case DistanceMetric::Manhattan: return (ax + ay * ratio_) / settings_.px;
        case DistanceMetric::Chebyshev: return std::max(ax / settings_.px, ay / settings_.py);
        default: {
            const double ex = ax / settings_.px;
            const double ey = ay / settings_.py;
            return std::sqrt(ex * ex + ey * ey);
        }
        }
    }

    // Least distance first, then the lowest row, then the lowest column.
    static bool better(const Nearest& a, const Nearest& b)
    {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        if (a.row != b.row)
            return a.row < b.row;
        return a.column < b.column;
    }

    Nearest evaluate(const Candidate& c, int64_t x) const
    {
        return {metric(x - c.pos, c.dy), c.column, c.row};
    }

    void markSites(const Image& mask)
    {
        parallelRows(height_, [&](uint32_t first, uint32_t last) {
            std::vector<float> gray(width_);
            for (uint32_t y = first; y < last; ++y) {
                loadGrayRow(mask, y, gray.data());
                uint8_t* row = &sites_[std::size_t(y) * width_];
                for (uint32_t x = 0; x < width_; ++x)
                    row[x] = gray[x] >= 0.5f ? 1 : 0;
            }
        });
    }

    bool isSite(uint32_t x, uint32_t y) const { return sites_[std::size_t(y) * width_ + x] != 0; }

    // Per column: the nearest source row of every row (ties to the lower row), or none.
    // Two sweeps over blocks of columns, row by row, so memory is read along rows.
    // Runs body(c0, c1) over blocks of at least 64 columns, so that sweeping a block row by
    // row reads whole cache lines.
    template <class Body>
    void forColumnBlocks(const Body& body) const
    {
        constexpr uint32_t block = 64;
        parallelRows((width_ + block - 1) / block, [&](uint32_t first, uint32_t last) {
            body(first * block, std::min(last * block, width_));
        });
    }

    void nearestRowPerColumn()
    {
        const int64_t h = height_;
        const bool wrap = settings_.wrapY;
        forColumnBlocks([&](uint32_t c0, uint32_t c1) {
            const uint32_t n = c1 - c0;
            std::vector<int32_t> above(n, none);
            std::vector<int32_t> below(n, none);
            if (wrap) // the last source of each column comes round from above
                for (uint32_t y = 0; y < height_; ++y)
                    for (uint32_t i = 0; i < n; ++i)
                        if (isSite(c0 + i, y))
                            above[i] = static_cast<int32_t>(y);
            for (uint32_t y = 0; y < height_; ++y)
                for (uint32_t i = 0; i < n; ++i) {
                    if (isSite(c0 + i, y))
                        above[i] = static_cast<int32_t>(y);
                    nearestRow_[std::size_t(y) * width_ + c0 + i] = above[i];
                }
            if (wrap)
                for (uint32_t y = height_; y-- > 0;)
                    for (uint32_t i = 0; i < n; ++i)
                        if (isSite(c0 + i, y))
                            below[i] = static_cast<int32_t>(y);
            for (uint32_t y = height_; y-- > 0;)
                for (uint32_t i = 0; i < n; ++i) {
                    if (isSite(c0 + i, y))
                        below[i] = static_cast<int32_t>(y);
                    int32_t& chosen = nearestRow_[std::size_t(y) * width_ + c0 + i];
                    const int32_t a = chosen;
                    const int32_t b = below[i];
                    if (b == none)
                        continue;
                    if (a == none) {
                        chosen = b;
                        continue;
                    }
                    const int64_t up = (int64_t(y) - a + h) % h;
                    const int64_t down = (int64_t(b) - y + h) % h;
                    if (down < up || (down == up && b < a))
                        chosen = b;
                }
        });
    }

    // The column sources of row y in ascending position; a wrapping row also gets the copies
    // one width to the left and to the right.
    void gatherCandidates(uint32_t y, std::vector<Candidate>& candidates) const
    {
        candidates.clear();
        const int32_t* rows = &nearestRow_[std::size_t(y) * width_];
        const int64_t w = width_;
        const int shifts = settings_.wrapX ? 1 : 0;
        for (int shift = -shifts; shift <= shifts; ++shift)
            for (uint32_t x = 0; x < width_; ++x)
                if (rows[x] != none)
                    candidates.push_back({int64_t(x) + shift * w, static_cast<int32_t>(x), rows[x],
                                          axisOffset(int64_t(y) - rows[x], height_, settings_.wrapY)});
    }

    // Lower envelope of the parabolas (x - pos)^2 + r dy^2, r = (Px / Py)^2 (squared distances in
    // pixels of x), kept with the parabolas that touch it within rounding, so that every source
    // tied at a pixel is compared there with the metric's own arithmetic.
    void euclideanRow(const std::vector<Candidate>& candidates, std::vector<Nearest>& out) const
    {
        const std::size_t n = candidates.size();
        const double ratio = (settings_.px / settings_.py) * (settings_.px / settings_.py);
        std::vector<double> key(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double p = static_cast<double>(candidates[i].pos);
            const double g = static_cast<double>(candidates[i].dy);
            key[i] = p * p + ratio * g * g;
        }
        const auto meet = [&](std::size_t a, std::size_t b) {
            return (key[b] - key[a]) / (2.0 * static_cast<double>(candidates[b].pos - candidates[a].pos));
        };
        // Far below a pixel: meeting points this close count as the same point.
        const auto slack = [](double at) { return 1e-7 * (1.0 + std::abs(at)); };
        std::vector<std::size_t> hull(n);
        std::vector<double> start(n + 1);
        std::size_t k = 0;
        hull[0] = 0;
        start[0] = -infinity;
        start[1] = infinity;
        for (std::size_t q = 1; q < n; ++q) {
            double s = meet(hull[k], q);
            while (s < start[k] - slack(s)) {
                --k;
                s = meet(hull[k], q);
            }
            ++k;
            hull[k] = q;
            start[k] = s;
            start[k + 1] = infinity;
        }
        const std::size_t last = k;
        k = 0;
        for (uint32_t x = 0; x < width_; ++x) {
            const double at = x;
            while (k < last && start[k + 1] < at)
                ++k;
            // The parabola holding x and every one meeting the envelope at x as well (within a
            // bound far above rounding and far below a pixel): those may tie with it there.
            const double near = 1e-6 * (1.0 + std::abs(at));
            std::size_t first = k;
            while (first > 0 && at - start[first] <= near)
                --first;
            Nearest best;
            for (std::size_t j = first; j <= last && (j <= k || start[j] <= at + near); ++j) {
                const Nearest candidate = evaluate(candidates[hull[j]], x);
                if (better(candidate, best))
                    best = candidate;
            }
            out[x] = best;
        }
    }

    // Manhattan: the nearest source from the left carries on to the right (every distance from
    // the left grows alike), then from the right, and the better of both wins.
    void manhattanRow(uint32_t y, std::vector<Nearest>& out) const
    {
        const int32_t* rows = &nearestRow_[std::size_t(y) * width_];
        const int64_t w = width_;
        const int64_t copies = settings_.wrapX ? 1 : 0;
        // pos runs over the row and, on a wrapping row, one width beyond the side it comes from.
        const auto sweep = [&](int64_t from, int64_t to, int64_t step) {
            Candidate carried;
            bool carrying = false;
            int64_t column = ((from % w) + w) % w;
            for (int64_t pos = from; pos != to; pos += step) {
                Nearest current = carrying ? evaluate(carried, pos) : Nearest{};
                if (rows[column] != none) {
                    const Candidate here{pos, static_cast<int32_t>(column), rows[column],
                                         axisOffset(int64_t(y) - rows[column], height_, settings_.wrapY)};
                    const Nearest own = evaluate(here, pos);
                    if (better(own, current)) {
                        carried = here;
                        carrying = true;
                        current = own;
                    }
                }
                if (carrying && pos >= 0 && pos < w && better(current, out[pos]))
                    out[pos] = current;
                column += step;
                column = column == w ? 0 : (column < 0 ? w - 1 : column);
            }
        };
        sweep(-copies * w, w, 1);
        sweep(w - 1 + copies * w, -1, -1);
    }

    double chebyshev(const Candidate& c, int64_t x) const { return metric(x - c.pos, c.dy); }

    // The first pixel from which candidate b is at least as near as a (a.pos < b.pos); the
    // pixels where that holds form a ray. Estimated from the cones, then settled exactly.
    int64_t chebyshevSeparation(const Candidate& a, const Candidate& b) const
    {
        const double ga = static_cast<double>(a.dy) / settings_.py;
        const double gb = static_cast<double>(b.dy) / settings_.py;
        const double middle = 0.5 * static_cast<double>(a.pos + b.pos);
        const double estimate = ga < gb ? std::max(a.pos + gb * settings_.px, middle)
                                        : std::min(b.pos - ga * settings_.px, middle);
        const int64_t w = width_;
        int64_t x = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(estimate)), -1, w);
        while (x > -1 && chebyshev(b, x - 1) <= chebyshev(a, x - 1))
            --x;
        while (x < w && chebyshev(b, x) > chebyshev(a, x))
            ++x;
        return x;
    }

    void chebyshevRow(uint32_t y, const std::vector<Candidate>& candidates, std::vector<Nearest>& out) const
    {
        // Lower envelope of the cones max(|x - pos| / Px, dy / Py) over pixels 0 .. W - 1.
        const std::size_t n = candidates.size();
        const int64_t w = width_;
        std::vector<std::size_t> hull(n);
        std::vector<int64_t> start(n);
        std::size_t count = 0;
        for (std::size_t u = 0; u < n; ++u) {
            while (count > 0
                   && chebyshev(candidates[hull[count - 1]], start[count - 1])
                          > chebyshev(candidates[u], start[count - 1]))
                --count;
            if (count == 0) {
                hull[0] = u;
                start[0] = 0;
                count = 1;
                continue;
            }
            const int64_t from = std::max(chebyshevSeparation(candidates[hull[count - 1]], candidates[u]),
                                          start[count - 1]);
            if (from < w) {
                hull[count] = u;
                start[count] = from;
                ++count;
            }
        }
        std::size_t k = 0;
        for (uint32_t x = 0; x < width_; ++x) {
            while (k + 1 < count && start[k + 1] <= x)
                ++k;
            const Candidate& held = candidates[hull[k]];
            const Nearest envelope = evaluate(held, x);
            out[x] = lowestOnSquare(x, y, envelope);
        }
    }

    // Every source in the rectangle |dx| <= kx, |dy| <= ky (kx / Px <= D, ky / Py <= D) is at
    // distance D, and each lies on one of its four border lines (inside it would be nearer), so
    // the lowest row, then column, among the border lines' first sources is the tie winner.
    Nearest lowestOnSquare(uint32_t x, uint32_t y, const Nearest& envelope) const
    {
        const double d = envelope.distance;
        const int64_t kx = largestWithin(d, settings_.px);
        const int64_t ky = largestWithin(d, settings_.py);
        const int64_t w = width_;
        const int64_t h = height_;
        Nearest best = envelope;
        const auto offer = [&](int64_t column, int64_t row) {
            const Nearest candidate{d, static_cast<int32_t>(column), static_cast<int32_t>(row)};
            if (metric(axisOffset(column - x, w, settings_.wrapX), axisOffset(row - y, h, settings_.wrapY)) == d
                && better(candidate, best))
                best = candidate;
        };
        for (const int64_t row : {int64_t(y) - ky, int64_t(y) + ky}) {
            const std::optional<int64_t> line = onAxis(row, h, settings_.wrapY);
            if (!line)
                continue;
            const std::optional<int64_t> column =
                firstInRange(int64_t(x) - kx, int64_t(x) + kx, w, settings_.wrapX,
                             [&](int64_t from) { return int64_t(nextInRow_[std::size_t(*line) * width_ + from]); });
            if (column)
                offer(*column, *line);
        }
        for (const int64_t column : {int64_t(x) - kx, int64_t(x) + kx}) {
            const std::optional<int64_t> line = onAxis(column, w, settings_.wrapX);
            if (!line)
                continue;
            const std::optional<int64_t> row =
                firstInRange(int64_t(y) - ky, int64_t(y) + ky, h, settings_.wrapY,
                             [&](int64_t from) { return int64_t(nextInColumn_[std::size_t(from) * width_ + *line]); });
            if (row)
                offer(*line, *row);
        }
        return best;
    }

    // The largest k >= 0 with k / scale <= d, checked with the metric's own arithmetic.
    static int64_t largestWithin(double d, double scale)
    {
        const double estimate = std::floor(d * scale);
        int64_t k = estimate > 1e15 ? int64_t(1e15) : static_cast<int64_t>(std::max(0.0, estimate));
        while (static_cast<double>(k + 1) / scale <= d)
            ++k;
        while (k > 0 && static_cast<double>(k) / scale > d)
            --k;
        return k;
    }

    // An index on an axis of n, wrapped on a wrapping axis, none outside a clamped one.
    static std::optional<int64_t> onAxis(int64_t i, int64_t n, bool wrap)
    {
        if (wrap)
            return ((i % n) + n) % n;
        if (i < 0 || i >= n)
            return std::nullopt;
        return i;
    }

    // The lowest index with a source in [a, b] on an axis of n (the range wraps on a wrapping
    // axis); next(i) is the first index >= i with a source, or n.
    template <class Next>
    static std::optional<int64_t> firstInRange(int64_t a, int64_t b, int64_t n, bool wrap, Next next)
    {
        const auto within = [&](int64_t from, int64_t to) -> std::optional<int64_t> {
            if (from > to)
                return std::nullopt;
            const int64_t found = next(from);
            return found <= to ? std::optional<int64_t>(found) : std::nullopt;
        };
        if (!wrap)
            return within(std::max<int64_t>(a, 0), std::min(b, n - 1));
        if (b - a + 1 >= n)
            return within(0, n - 1);
        if (a < 0) { // [0, b] holds the lower indices, then [a + n, n - 1]
            const std::optional<int64_t> low = within(0, b);
            return low ? low : within(a + n, n - 1);
        }
        if (b >= n) {
            const std::optional<int64_t> low = within(0, b - n);
            return low ? low : within(a, n - 1);
        }
        return within(a, b);
    }

    void buildNextTables()
    {
        nextInRow_ = std::make_unique_for_overwrite<int32_t[]>(std::size_t(width_) * height_);
        nextInColumn_ = std::make_unique_for_overwrite<int32_t[]>(std::size_t(width_) * height_);
        parallelRows(height_, [&](uint32_t first, uint32_t last) {
            for (uint32_t y = first; y < last; ++y) {
                int32_t next = static_cast<int32_t>(width_);
                for (uint32_t x = width_; x-- > 0;) {
                    if (isSite(x, y))
                        next = static_cast<int32_t>(x);
                    nextInRow_[std::size_t(y) * width_ + x] = next;
                }
            }
        });
        forColumnBlocks([&](uint32_t c0, uint32_t c1) {
            std::vector<int32_t> next(c1 - c0, static_cast<int32_t>(height_));
            for (uint32_t y = height_; y-- > 0;)
                for (uint32_t x = c0; x < c1; ++x) {
                    if (isSite(x, y))
                        next[x - c0] = static_cast<int32_t>(y);
                    nextInColumn_[std::size_t(y) * width_ + x] = next[x - c0];
                }
        });
    }

    const DistanceSettings& settings_;
    const double ratio_ = settings_.px / settings_.py;
    uint32_t width_;
    uint32_t height_;
    std::unique_ptr<uint8_t[]> sites_;
    std::unique_ptr<int32_t[]> nearestRow_;
    std::unique_ptr<int32_t[]> nextInRow_;
    std::unique_ptr<int32_t[]> nextInColumn_;
};

} // namespace

void renderDistance(const Image& mask, const Image* source, Image& output, const DistanceSettings& settings)
{
    const DistanceTransform transform(mask, settings);
    const uint32_t width = output.width();
    const uint32_t channels = output.channels();
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        std::vector<Candidate> candidates;
        std::vector<Nearest> nearest;
        std::vector<float> values(std::size_t(width) * channels);
        std::vector<float> gray(width);
        for (uint32_t y = first; y < last; ++y) {
            transform.nearestInRow(y, candidates, nearest);
            for (uint32_t x = 0; x < width; ++x) {
                const Nearest& n = nearest[x];
                double d = infinity;
                if (n.row != none)
                    d = settings.maxDistance > 0.0 ? n.distance / settings.maxDistance
                                                   : (n.distance == 0.0 ? 0.0 : infinity);
                const float v = static_cast<float>(std::clamp(1.0 - d, 0.0, 1.0));
                if (!source) {
                    gray[x] = v;
                    continue;
                }
                float* out = &values[std::size_t(x) * channels];
                if (n.row == none || (!settings.combine && !(d < 1.0))) {
                    std::fill(out, out + channels, 0.0f);
                    continue;
                }
                const float weight = settings.combine ? v : 1.0f;
                if (channels == 1) {
                    out[0] = source->gray(n.column, n.row) * weight;
                } else {
                    const Texel c = source->texel(n.column, n.row);
                    for (uint32_t k = 0; k < 4; ++k)
                        out[k] = c[k] * weight;
                }
            }
            if (source)
                storeRow(output, y, values.data());
            else
                storeGrayRow(output, y, gray.data());
        }
    });
}

} // namespace Vornik::QuelmCpu
