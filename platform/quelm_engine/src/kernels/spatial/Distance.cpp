#include "platform/quelm_engine/src/kernels/spatial/Distance.h"

#include "platform/quelm_engine/src/image/PixelMemory.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

constexpr int32_t none = -1;
constexpr double infinity = std::numeric_limits<double>::infinity();

// A per-pixel table of the transform in pixel memory, whose blocks are kept and handed out
// again: fresh pages would be zeroed by the system on first touch, at about the cost of the
// passes that fill them. Not zero-filled: every entry is written before it is read.
template <class T>
using PixelTable = std::unique_ptr<T[], FreePixels>;

template <class T>
PixelTable<T> pixelTable(std::size_t count)
{
    void* memory = allocatePixels(count * sizeof(T));
    if (!memory)
        throw std::bad_alloc();
    return PixelTable<T>(static_cast<T*>(memory));
}

// |d| the shorter way round on a wrapping axis of n pixels.
int64_t axisOffset(int64_t d, int64_t n, bool wrap)
{
    d = d < 0 ? -d : d;
    return wrap ? std::min(d, n - d) : d;
}

// The nearest source of one column at a row: its position along the row (a column, or a
// column shifted by the width for the copies of a wrapping row), its row and |dy|.
// 16 bytes: a row holds up to two widths of them (sides up to 65535 fit 32 bits).
struct Candidate {
    int32_t pos = 0;
    int32_t column = 0;
    int32_t row = 0;
    int32_t dy = 0;
};

// What the row pass of one thread keeps between rows.
struct RowWork {
    std::vector<int32_t> ady; // per column: |dy| to its nearest source row
    std::vector<uint32_t> blockNear; // per block of columns: the least |dy| of their sources
    std::vector<Candidate> candidates;
    std::vector<double> key;
    std::vector<std::size_t> hull;
    std::vector<double> start;
    std::vector<double> term; // Manhattan rows: per column
    std::vector<double> own;
};

// What the column pass of one thread keeps between strips: the strip's nearest source rows
// and, going up, the first source at or below the row per column.
struct StripWork {
    std::vector<int32_t> nearest;
    std::vector<int32_t> below;
};

// A pixel's nearest source so far.
struct Nearest {
    double distance = infinity;
    int32_t column = none;
    int32_t row = none;
};

// The buffers of one thread, kept from block to block of strips and from transform to
// transform: allocated per block, they went back to the system when freed and came back as
// fresh pages (thousands of page faults per transform at 2048²). A block holding them starts
// no parallel work of its own, so no other block runs on the thread meanwhile.
struct ThreadWork {
    StripWork strip;
    RowWork row;
    std::vector<Nearest> nearest;
    std::vector<float> values;
    std::vector<float> gray;
};

ThreadWork& threadWork()
{
    thread_local ThreadWork work;
    return work;
}

class DistanceTransform {
public:
    DistanceTransform(const NodeImage& mask, const DistanceSettings& settings)
        : settings_(settings), width_(mask.width()), height_(mask.height()),
          strips_((height_ + stripRows - 1) / stripRows),
          sites_(pixelTable<uint8_t>(std::size_t(width_) * height_)),
          stripSources_(pixelTable<int32_t>(2 * std::size_t(width_) * strips_)),
          sourceAbove_(stripSources_.get()), sourceBelow_(sourceAbove_ + std::size_t(width_) * strips_),
          roundAbove_(width_, none)
    {
        markSites(mask);
        sourcesAroundStrips();
        if (settings_.metric == DistanceMetric::Chebyshev) {
            buildNextTables();
            // k / Px for every |dx| the cones and their separations look at (up to 3 W / 2 + 2
            // from a copy of a wrapping row), k / Py for every |dy|.
            exOver_.resize(2 * std::size_t(width_) + 3);
            for (std::size_t k = 0; k < exOver_.size(); ++k)
                exOver_[k] = overPx_(static_cast<double>(k));
            eyOver_.resize(std::size_t(height_) + 1);
            for (std::size_t k = 0; k <= height_; ++k)
                eyOver_[k] = overPy_(static_cast<double>(k));
        }
        if (settings_.metric == DistanceMetric::Euclidean) {
            // (k / Px)^2 for every |dx| a row can hold, copies of a wrapping row included, and
            // (k / Py)^2 and r k^2 for every |dy|: the terms of the distance and the
            // parabolas' keys, without divisions per pixel or per source.
            exSquared_.resize(2 * std::size_t(width_) + 1);
            for (std::size_t k = 0; k < exSquared_.size(); ++k) {
                const double ex = static_cast<double>(k) / settings_.px;
                exSquared_[k] = ex * ex;
            }
            const double ratio = (settings_.px / settings_.py) * (settings_.px / settings_.py);
            eySquared_.resize(std::size_t(height_) + 1);
            dyKey_.resize(std::size_t(height_) + 1);
            for (std::size_t k = 0; k <= height_; ++k) {
                const double ey = static_cast<double>(k) / settings_.py;
                eySquared_[k] = ey * ey;
                dyKey_[k] = ratio * static_cast<double>(k) * static_cast<double>(k);
            }
        }
    }

    // Rows are transformed in strips of this many, each strip's column pass followed by its
    // rows' envelopes, so that the nearest source rows of a strip stay in the cache (a table of
    // them for the whole image went through memory three times).
    static constexpr uint32_t stripRows = 16;

    uint32_t strips() const { return strips_; }

    // Calls row(y, rows) for every row y of the strip, bottom to top, with rows[x] the nearest
    // source row of column x at row y (ties to the lower row; none without a source).
    template <class Row>
    void forRowsOfStrip(uint32_t strip, StripWork& work, const Row& row) const
    {
        std::vector<int32_t>& nearest = work.nearest;
        std::vector<int32_t>& below = work.below;
        const uint32_t top = strip * stripRows;
        const uint32_t bottom = std::min(height_, top + stripRows);
        const int32_t h = static_cast<int32_t>(height_);
        const uint32_t w = width_; // a local bound: stores through the rows cannot change it
        nearest.resize(std::size_t(width_) * (bottom - top));
        // Down the strip: the last source at or above each row, from the strips above.
        const int32_t* from = &sourceAbove_[std::size_t(strip) * width_];
        for (uint32_t y = top; y < bottom; ++y) {
            const uint8_t* __restrict sites = &sites_[std::size_t(y) * width_];
            int32_t* __restrict above = &nearest[std::size_t(y - top) * width_];
            const int32_t r = static_cast<int32_t>(y);
            // Selects without branches, so that the columns go in vector lanes: every value is
            // loaded whichever is taken (a load under a condition keeps the loop scalar).
            for (uint32_t x = 0; x < w; ++x) {
                const int32_t last = from[x];
                above[x] = sites[x] ? r : last;
            }
            from = above;
        }
        // Up the strip: the nearer of the sources above and below (ties to the lower row). On
        // a wrapping axis the column's last source comes round from above to the rows before
        // its first one (left without a source above), and its first source from below to the
        // rows after its last one.
        below.assign(&sourceBelow_[std::size_t(strip) * width_], &sourceBelow_[std::size_t(strip + 1) * width_]);
        int32_t* __restrict belowAt = below.data();
        const int32_t* __restrict roundAbove = roundAbove_.data();
        for (uint32_t y = bottom; y-- > top;) {
            int32_t* __restrict rows = &nearest[std::size_t(y - top) * width_];
            const int32_t r = static_cast<int32_t>(y);
            for (uint32_t x = 0; x < w; ++x) {
                // A source at the row is the last one at or above it.
                const int32_t b = rows[x] == r ? r : belowAt[x];
                belowAt[x] = b;
                const int32_t a = rows[x] == none ? roundAbove[x] : rows[x];
                // Offsets in (-h, h) brought into [0, h): a wrapped source lies the other
                // side. Sides up to 65535 keep them in 32 bits.
                int32_t up = r - a;
                int32_t down = b - r;
                up += up < 0 ? h : 0;
                down += down < 0 ? h : 0;
                const bool takeBelow = b != none && (a == none || down < up || (down == up && b < a));
                rows[x] = takeBelow ? b : a;
            }
            row(y, static_cast<const int32_t*>(rows));
        }
    }

    // The nearest source of every pixel of row y (width entries); rows[x] is the nearest
    // source row of column x at row y.
    void nearestInRow(uint32_t y, const int32_t* rows, RowWork& work, std::vector<Nearest>& out) const
    {
        out.resize(width_);
        if (settings_.metric == DistanceMetric::Manhattan)
            return manhattanRow(y, rows, work, out);
        gatherCandidates(y, rows, work);
        // The envelopes write every pixel of the row; without sources it has none.
        if (work.candidates.empty()) {
            std::fill(out.begin(), out.end(), Nearest{});
            return;
        }
        if (settings_.metric == DistanceMetric::Euclidean)
            euclideanRow(work, out);
        else
            chebyshevRow(y, work.candidates, out);
    }

private:
    // v / scale, as the product with 1 / scale where that is exact (a power of two scale, the
    // common case of power-of-two images): both round the same real number, so the bits agree.
    class Quotient {
    public:
        explicit Quotient(double scale) : scale_(scale)
        {
            int exponent = 0;
            const double inverse = 1.0 / scale;
            exact_ = std::frexp(scale, &exponent) == 0.5 && std::isnormal(inverse);
            inverse_ = inverse;
        }
        double operator()(double v) const { return exact_ ? v * inverse_ : v / scale_; }

    private:
        double scale_;
        double inverse_ = 0.0;
        bool exact_ = false;
    };

    // Least distance first, then the lowest row, then the lowest column; without branches, as
    // which of two sources wins follows the mask.
    static bool better(const Nearest& a, const Nearest& b)
    {
        return (a.distance < b.distance)
               | ((a.distance == b.distance) & ((a.row < b.row) | ((a.row == b.row) & (a.column < b.column))));
    }

    // The sources of the mask and, per strip and column, the strip's own last and first source
    // row (none without one), in one pass by strips.
    void markSites(const NodeImage& mask)
    {
        parallelRows(strips_, [&](uint32_t first, uint32_t last) {
            const uint32_t w = width_; // a local bound: stores through the rows cannot change it
            float* gray = threadRowScratch(w);
            for (uint32_t strip = first; strip < last; ++strip) {
                int32_t* __restrict lastIn = &sourceAbove_[std::size_t(strip) * w];
                int32_t* __restrict firstIn = &sourceBelow_[std::size_t(strip) * w];
                std::fill(lastIn, lastIn + w, none);
                std::fill(firstIn, firstIn + w, none);
                const uint32_t top = strip * stripRows, bottom = std::min(height_, top + stripRows);
                for (uint32_t y = top; y < bottom; ++y) {
                    loadGrayRow(mask, y, gray);
                    uint8_t* __restrict sites = &sites_[std::size_t(y) * w];
                    const int32_t r = static_cast<int32_t>(y);
                    // Selects without branches, so that the columns go in vector lanes.
                    for (uint32_t x = 0; x < w; ++x) {
                        const bool site = gray[x] >= 0.5f;
                        const int32_t lastSoFar = lastIn[x];
                        const int32_t firstSoFar = firstIn[x];
                        sites[x] = site ? 1 : 0;
                        lastIn[x] = site ? r : lastSoFar;
                        firstIn[x] = (site & (firstSoFar == none)) ? r : firstSoFar;
                    }
                }
            }
        }, 1);
    }

    bool isSite(uint32_t x, uint32_t y) const { return sites_[std::size_t(y) * width_ + x] != 0; }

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

    // Per strip and column: the last source row above the strip and the first one below it
    // (none without one); on a wrapping axis the column's last and first source, which come
    // round to the rows before its first and after its last source.
    void sourcesAroundStrips()
    {
        // From each strip's own last and first sources (markSites), in place, what lies above
        // and below each strip, strip by strip over blocks of columns (whole cache lines).
        forColumnBlocks([&](uint32_t c0, uint32_t c1) {
            const uint32_t n = c1 - c0;
            std::vector<int32_t> above(n, none), below(n, none);
            for (uint32_t strip = 0; strip < strips_; ++strip) {
                int32_t* at = &sourceAbove_[std::size_t(strip) * width_ + c0];
                for (uint32_t i = 0; i < n; ++i) {
                    const int32_t own = at[i];
                    at[i] = above[i];
                    above[i] = own != none ? own : above[i];
                }
            }
            for (uint32_t strip = strips_; strip-- > 0;) {
                int32_t* at = &sourceBelow_[std::size_t(strip) * width_ + c0];
                for (uint32_t i = 0; i < n; ++i) {
                    const int32_t own = at[i];
                    at[i] = below[i];
                    below[i] = own != none ? own : below[i];
                }
            }
            if (!settings_.wrapY)
                return;
            std::copy(above.begin(), above.end(), roundAbove_.begin() + c0);
            for (uint32_t strip = 0; strip < strips_; ++strip) {
                int32_t* at = &sourceBelow_[std::size_t(strip) * width_ + c0];
                for (uint32_t i = 0; i < n; ++i)
                    at[i] = at[i] == none ? below[i] : at[i];
            }
        });
    }

    // A source's closeness at offsets |dx|, |dy|, in the order of their distances
    // (both are monotone in each offset): ex^2 + ey^2 for Euclidean, whose distance is its
    // square root, and max(ex, ey), the distance itself, for Chebyshev.
    double closeness(std::size_t adx, std::size_t ady) const
    {
        return settings_.metric == DistanceMetric::Euclidean ? exSquared_[adx] + eySquared_[ady]
                                                             : std::max(exOver_[adx], eyOver_[ady]);
    }

    // Columns are bounded in blocks of this many for rowReach.
    static constexpr uint32_t reachBlock = 16;

    // The closeness below which a source may be the nearest of some pixel of the row or tie
    // with it; every farther source is farther than some source at every pixel, and dropping
    // it changes no pixel. Each pixel has a source no farther than the nearest source row of
    // its block's columns at the block's width, or of a neighbour block's at twice that, so the
    // largest of these bounds over the blocks holds for the whole row. Most columns' sources
    // lie far beyond it: their parabolas or cones would only be built into the envelope to be
    // dropped again. Infinite when a block and its neighbours have no source.
    double rowReach(const int32_t* rows, const std::vector<int32_t>& ady, std::vector<uint32_t>& blockNear) const
    {
        constexpr uint32_t noSource = std::numeric_limits<uint32_t>::max();
        const uint32_t blocks = (width_ + reachBlock - 1) / reachBlock;
        blockNear.resize(blocks);
        for (uint32_t b = 0; b < blocks; ++b) {
            const uint32_t end = std::min(width_, (b + 1) * reachBlock);
            uint32_t near = noSource;
            // A column without a source counts as noSource, by a mask: a select here was a
            // branch taken at random.
            for (uint32_t x = b * reachBlock; x < end; ++x)
                near = std::min(near, uint32_t(ady[x]) | (0u - uint32_t(rows[x] == none)));
            blockNear[b] = near;
        }
        const std::size_t inBlock = std::min(reachBlock - 1, width_ - 1);
        const std::size_t beside = std::min(2 * reachBlock - 1, width_ - 1);
        double reach = 0.0;
        for (uint32_t b = 0; b < blocks; ++b) {
            double bound = infinity;
            const auto offer = [&](uint32_t block, std::size_t adx) {
                if (blockNear[block] != noSource)
                    bound = std::min(bound, closeness(adx, std::size_t(blockNear[block])));
            };
            offer(b, inBlock);
            if (b > 0)
                offer(b - 1, beside);
            if (b + 1 < blocks)
                offer(b + 1, beside);
            reach = std::max(reach, bound);
        }
        if (reach == infinity)
            return infinity;
        // The least closeness whose distance exceeds the bound's: sources tied with the bound
        // are kept.
        if (settings_.metric == DistanceMetric::Chebyshev)
            return std::nextafter(reach, infinity);
        const double distance = std::sqrt(reach);
        double above = reach;
        while (std::sqrt(above) <= distance)
            above = std::nextafter(above, infinity);
        return above;
    }

    // The column sources of row y in ascending position that rowReach keeps; a wrapping row
    // also gets the copies one width to the left and to the right that can be strictly nearer
    // than their column itself somewhere in the row: the left copy of column c (at c - W) only
    // for x < c - W / 2, so for c > W / 2; the right copy (at c + W) only for x > c + W / 2, so
    // for c < W / 2 - 1. Every other copy is at best as near as its column, with the same row
    // and column, so leaving it out changes no pixel's nearest source.
    void gatherCandidates(uint32_t y, const int32_t* rows, RowWork& work) const
    {
        const int64_t w = width_;
        std::vector<int32_t>& ady = work.ady;
        ady.resize(width_);
        for (uint32_t x = 0; x < width_; ++x)
            ady[x] = static_cast<int32_t>(axisOffset(int64_t(y) - rows[x], height_, settings_.wrapY));
        const double reach = rowReach(rows, ady, work.blockNear);
        std::vector<Candidate>& candidates = work.candidates;
        candidates.resize(2 * std::size_t(width_));
        std::size_t count = 0;
        // Every column is written and kept only when it has a source within reach at its
        // nearest pixel of the row, adx away: no branch per column.
        const auto add = [&](uint32_t x, int64_t shift, std::size_t adx) {
            const int32_t row = rows[x];
            Candidate& c = candidates[count];
            c.pos = static_cast<int32_t>(int64_t(x) + shift * w);
            c.column = static_cast<int32_t>(x);
            c.row = row;
            c.dy = ady[x];
            count += (row != none) & (closeness(adx, std::size_t(c.dy)) < reach);
        };
        // Nor is any source |dx| >= far from every pixel (its closeness is at least that of
        // |dx| alone): copies farther from the row's ends are not looked at.
        const std::vector<double>& alongRow = settings_.metric == DistanceMetric::Euclidean ? exSquared_ : exOver_;
        const int64_t far = std::lower_bound(alongRow.begin(), alongRow.end(), reach) - alongRow.begin();
        if (settings_.wrapX)
            for (int64_t x = std::max(w / 2 + 1, w - far + 1); x < w; ++x)
                add(uint32_t(x), -1, std::size_t(w - x));
        for (uint32_t x = 0; x < width_; ++x)
            add(x, 0, 0);
        if (settings_.wrapX)
            for (int64_t x = 0; 2 * x < w - 2 && x + 1 < far; ++x)
                add(uint32_t(x), 1, std::size_t(x + 1));
        candidates.resize(count);
    }

    // Lower envelope of the parabolas (x - pos)^2 + r dy^2, r = (Px / Py)^2 (squared distances in
    // pixels of x), kept with the parabolas that touch it within rounding, so that every source
    // tied at a pixel is compared there with the metric's own arithmetic.
    void euclideanRow(RowWork& work, std::vector<Nearest>& out) const
    {
        const std::vector<Candidate>& candidates = work.candidates;
        const std::size_t n = candidates.size();
        std::vector<double>& key = work.key;
        key.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double p = static_cast<double>(candidates[i].pos);
            key[i] = p * p + dyKey_[candidates[i].dy];
        }
        const auto meet = [&](std::size_t a, std::size_t b) {
            return (key[b] - key[a]) / (2.0 * static_cast<double>(candidates[b].pos - candidates[a].pos));
        };
        // Far below a pixel: meeting points this close count as the same point.
        const auto slack = [](double at) { return 1e-7 * (1.0 + std::abs(at)); };
        std::vector<std::size_t>& hull = work.hull;
        std::vector<double>& start = work.start;
        hull.resize(n);
        start.resize(n + 1);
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
        const auto distanceTo = [&](const Candidate& c, uint32_t x) {
            const int64_t dx = int64_t(x) - c.pos;
            // sqrt(ex^2 + ey^2) with the squares looked up.
            return std::sqrt(exSquared_[dx < 0 ? -dx : dx] + eySquared_[c.dy]);
        };
        k = 0;
        for (uint32_t x = 0; x < width_;) {
            const double at = x;
            while (k < last && start[k + 1] < at)
                ++k;
            // The parabola holding x and every one meeting the envelope at x as well (within a
            // bound far above rounding and far below a pixel): those may tie with it there.
            const double near = 1e-6 * (1.0 + std::abs(at));
            if (at - start[k] > near) {
                // Inside the segment of parabola k, away from both ends, it alone holds the
                // pixels: they take it without comparing.
                const Candidate& c = candidates[hull[k]];
                const double end = k < last ? start[k + 1] : infinity;
                uint32_t inside = x;
                while (inside < width_) {
                    const double there = inside;
                    if (!(end > there + 1e-6 * (1.0 + std::abs(there))))
                        break;
                    out[inside] = {distanceTo(c, inside), c.column, c.row};
                    ++inside;
                }
                if (inside > x) {
                    x = inside;
                    continue;
                }
            }
            std::size_t first = k;
            while (first > 0 && at - start[first] <= near)
                --first;
            Nearest best;
            for (std::size_t j = first; j <= last && (j <= k || start[j] <= at + near); ++j) {
                const Candidate& c = candidates[hull[j]];
                const Nearest candidate{distanceTo(c, x), c.column, c.row};
                if (better(candidate, best))
                    best = candidate;
            }
            out[x] = best;
            ++x;
        }
    }

    // Manhattan: the nearest source from the left carries on to the right (every distance from
    // the left grows alike), then from the right, and the better of both wins.
    void manhattanRow(uint32_t y, const int32_t* rows, RowWork& work, std::vector<Nearest>& out) const
    {
        const int64_t w = width_;
        const int64_t copies = settings_.wrapX ? 1 : 0;
        // Per column of the row: |dy| Px / Py (the metric's term, as it computes it) and the
        // distance at the column itself.
        std::vector<double>& term = work.term;
        std::vector<double>& own = work.own;
        term.resize(width_);
        own.resize(width_);
        for (uint32_t x = 0; x < width_; ++x) {
            const double ay = static_cast<double>(axisOffset(int64_t(y) - rows[x], height_, settings_.wrapY));
            term[x] = ay * ratio_;
            own[x] = overPx_(0.0 + term[x]);
        }
        // pos runs over the row and, on a wrapping row, beyond the side it comes from; as in
        // gatherCandidates, only over the copies that can be strictly nearer than their column
        // somewhere in the row: columns above W / 2 on the left, below W / 2 - 1 on the right.
        // The first sweep writes every pixel (none before a source comes), the second one keeps
        // the better of both. Sources are taken by selects, not branches: whether a column has
        // one, and whether it wins, follow the mask.
        const auto sweep = [&](int64_t from, int64_t to, int64_t step, bool first) {
            Nearest current;
            int64_t carriedPos = 0;
            double carriedTerm = 0.0;
            int64_t column = ((from % w) + w) % w;
            for (int64_t pos = from; pos != to; pos += step) {
                const double carried = overPx_(std::abs(static_cast<double>(pos - carriedPos)) + carriedTerm);
                current.distance = current.row != none ? carried : infinity;
                const Nearest here{own[column], static_cast<int32_t>(column), rows[column]};
                const bool take = (here.row != none) & better(here, current);
                current.distance = take ? here.distance : current.distance;
                current.column = take ? here.column : current.column;
                current.row = take ? here.row : current.row;
                carriedPos = take ? pos : carriedPos;
                carriedTerm = take ? term[column] : carriedTerm;
                if (pos >= 0 && pos < w) {
                    Nearest& at = out[pos];
                    if (first || better(current, at))
                        at = current;
                }
                column += step;
                column = column == w ? 0 : (column < 0 ? w - 1 : column);
            }
        };
        const int64_t leftCopies = copies * (w - (w / 2 + 1));
        const int64_t rightCopies = w >= 3 ? copies * ((w - 3) / 2 + 1) : 0;
        sweep(-leftCopies, w, 1, true);
        sweep(w - 1 + rightCopies, -1, -1, false);
    }

    // max(ex, ey) with the quotients looked up.
    double chebyshev(const Candidate& c, int64_t x) const
    {
        const int64_t dx = x - c.pos;
        return closeness(std::size_t(dx < 0 ? -dx : dx), std::size_t(c.dy));
    }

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

    // Out of line: inlined into the strip loop, it would leave its tie search's helpers out of
    // line instead (half again as slow).
    [[gnu::noinline]] void chebyshevRow(uint32_t y, const std::vector<Candidate>& candidates,
                                        std::vector<Nearest>& out) const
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
            const Nearest envelope{chebyshev(held, x), held.column, held.row};
            out[x] = lowestOnSquare(x, y, envelope);
        }
    }

    // Every source in the rectangle |dx| <= kx, |dy| <= ky (kx / Px <= D, ky / Py <= D) is at
    // distance D, and each lies on one of its four border lines (inside it would be nearer), so
    // the lowest row, then column, among the border lines' first sources is the tie winner.
    Nearest lowestOnSquare(uint32_t x, uint32_t y, const Nearest& envelope) const
    {
        const double d = envelope.distance;
        const int64_t kx = largestWithin(d, settings_.px, exOver_);
        const int64_t ky = largestWithin(d, settings_.py, eyOver_);
        const int64_t w = width_;
        const int64_t h = height_;
        Nearest best = envelope;
        const auto offer = [&](int64_t column, int64_t row) {
            const Nearest candidate{d, static_cast<int32_t>(column), static_cast<int32_t>(row)};
            const int64_t adx = axisOffset(column - x, w, settings_.wrapX);
            const int64_t ady = axisOffset(row - y, h, settings_.wrapY);
            if (closeness(std::size_t(adx), std::size_t(ady)) == d && better(candidate, best))
                best = candidate;
        };
        // A line can only lower the winner from its lowest row on: lines starting past the
        // winner so far are not searched (the order of the lines changes nothing else). Indices
        // are plain integers, none for none found: optionals returned through memory stalled
        // every search on a split store.
        const auto rowLine = [&](int64_t row) {
            const int64_t line = onAxis(row, h, settings_.wrapY);
            if (line == none || line > best.row)
                return;
            const int32_t* next = &nextInRow_[std::size_t(line) * width_];
            const int64_t column = firstInRange(int64_t(x) - kx, int64_t(x) + kx, w, settings_.wrapX,
                                                [&](int64_t from) { return int64_t(next[from]); });
            if (column != none)
                offer(column, line);
        };
        const auto columnLine = [&](int64_t column) {
            const int64_t line = onAxis(column, w, settings_.wrapX);
            const int64_t a = int64_t(y) - ky;
            const int64_t b = int64_t(y) + ky;
            const int64_t lowest = settings_.wrapY ? (a < 0 || b >= h ? 0 : a) : std::max<int64_t>(a, 0);
            if (line == none || lowest > best.row || (lowest == best.row && line >= best.column))
                return;
            const int64_t row = firstInRange(a, b, h, settings_.wrapY, [&](int64_t from) {
                return int64_t(nextInColumn_[std::size_t(from) * width_ + line]);
            });
            if (row != none)
                offer(line, row);
        };
        rowLine(int64_t(y) - ky);
        columnLine(int64_t(x) - kx);
        columnLine(int64_t(x) + kx);
        rowLine(int64_t(y) + ky);
        return best;
    }

    // The largest k >= 0 with k / scale <= d, checked with the metric's own arithmetic: over[k]
    // (k / scale as the metric computes it) as far as the table reaches.
    static int64_t largestWithin(double d, double scale, const std::vector<double>& over)
    {
        const auto quotient = [&](int64_t k) {
            return std::size_t(k) < over.size() ? over[std::size_t(k)] : static_cast<double>(k) / scale;
        };
        // Rounded: d is mostly some k / scale itself, whose product with scale may fall just
        // short of k. Truncated as an integer (d >= 0): a floor takes a dozen instructions
        // without SSE4.1.
        const double estimate = d * scale + 0.5;
        int64_t k = estimate > 1e15 ? int64_t(1e15) : static_cast<int64_t>(std::max(0.0, estimate));
        while (quotient(k + 1) <= d)
            ++k;
        while (k > 0 && quotient(k) > d)
            --k;
        return k;
    }

    // An index on an axis of n, wrapped on a wrapping axis, none outside a clamped one.
    static int64_t onAxis(int64_t i, int64_t n, bool wrap)
    {
        if (i >= 0 && i < n)
            return i;
        return wrap ? ((i % n) + n) % n : none;
    }

    // The lowest index with a source in [a, b] on an axis of n (the range wraps on a wrapping
    // axis), or none; next(i) is the first index >= i with a source, or n.
    template <class Next>
    static int64_t firstInRange(int64_t a, int64_t b, int64_t n, bool wrap, Next next)
    {
        const auto within = [&](int64_t from, int64_t to) -> int64_t {
            if (from > to)
                return none;
            const int64_t found = next(from);
            return found <= to ? found : none;
        };
        if (!wrap)
            return within(std::max<int64_t>(a, 0), std::min(b, n - 1));
        if (b - a + 1 >= n)
            return within(0, n - 1);
        if (a < 0) { // [0, b] holds the lower indices, then [a + n, n - 1]
            const int64_t low = within(0, b);
            return low != none ? low : within(a + n, n - 1);
        }
        if (b >= n) {
            const int64_t low = within(0, b - n);
            return low != none ? low : within(a, n - 1);
        }
        return within(a, b);
    }

    void buildNextTables()
    {
        nextInRow_ = pixelTable<int32_t>(std::size_t(width_) * height_);
        nextInColumn_ = pixelTable<int32_t>(std::size_t(width_) * height_);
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
    const Quotient overPx_{settings_.px};
    const Quotient overPy_{settings_.py};
    uint32_t width_;
    uint32_t height_;
    uint32_t strips_;
    PixelTable<uint8_t> sites_;
    // Per strip and column, in one table: apart, each of them is too small for pixel memory to
    // keep and hand out again (2 MB at 2048²), and came back from the system as fresh pages.
    PixelTable<int32_t> stripSources_;
    int32_t* sourceAbove_;
    int32_t* sourceBelow_;
    std::vector<int32_t> roundAbove_; // per column: its last source on a wrapping axis, else none
    PixelTable<int32_t> nextInRow_;
    PixelTable<int32_t> nextInColumn_;
    std::vector<double> exSquared_;
    std::vector<double> eySquared_;
    std::vector<double> dyKey_;
    std::vector<double> exOver_; // Chebyshev: k / Px and k / Py
    std::vector<double> eyOver_;
};

} // namespace

void renderDistance(const NodeImage& mask, const NodeImage* source, NodeImage& output, const DistanceSettings& settings)
{
    const DistanceTransform transform(mask, settings);
    const uint32_t width = output.width();
    const uint32_t channels = output.channels();
    parallelRows(transform.strips(), [&](uint32_t first, uint32_t last) {
        ThreadWork& thread = threadWork();
        StripWork& strip = thread.strip;
        RowWork& work = thread.row;
        std::vector<Nearest>& nearest = thread.nearest;
        std::vector<float>& values = thread.values;
        std::vector<float>& gray = thread.gray;
        values.resize(std::size_t(width) * channels);
        gray.resize(width);
        const auto writeRow = [&](uint32_t y, const int32_t* rows) {
            transform.nearestInRow(y, rows, work, nearest);
            for (uint32_t x = 0; x < width; ++x) {
                const Nearest& n = nearest[x];
                double d = infinity;
                // D >= maxDistance gives d >= 1 (division rounds monotonically and 1 is a
                // double), which every use below treats as 1: no division needed there.
                if (n.row != none)
                    d = settings.maxDistance > 0.0 ? (n.distance >= settings.maxDistance ? 1.0 : n.distance / settings.maxDistance)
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
        };
        for (uint32_t s = first; s < last; ++s)
            transform.forRowsOfStrip(s, strip, writeRow);
    }, 1);
}

} // namespace Vornik::QuelmCpu
