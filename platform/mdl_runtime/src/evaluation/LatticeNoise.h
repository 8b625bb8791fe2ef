#pragma once
// The integer lattice the ::base module's procedural bodies draw on, as their rules compute it:
// the permutation hash of a cell, its random values, the classic gradient noise and the feature
// points of the cells around a point. Each operation is rounded as the interpreter rounds the
// module's own lattice functions, so that every rule built on them gives its body's bits.

#include "platform/mdl_runtime/src/evaluation/BaseRuleSupport.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace mdlrt::natives {

struct Int3 {
    int x = 0, y = 0, z = 0;
};

// MDL's int addition: wraps at 32 bits.
inline int addInt(int a, int b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline Int3 operator+(Int3 a, Int3 b) { return {addInt(a.x, b.x), addInt(a.y, b.y), addInt(a.z, b.z)}; }
inline bool operator==(Int3 a, Int3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The module's permute: the polynomial (34 x + 1) x mod 289, its values over 0 .. 288 tabled,
// so that a hash costs a remainder and a load (the noises hash each cell's corners per texel).
inline constexpr std::array<std::int16_t, 289> PermuteTable = [] {
    std::array<std::int16_t, 289> table{};
    for (int m = 0; m < 289; ++m)
        table[static_cast<std::size_t>(m)] = static_cast<std::int16_t>((34 * m + 1) * m % 289);
    return table;
}();
inline int permute(int x)
{
    int m = x % 289;
    if (m < 0)
        m += 289;
    return PermuteTable[static_cast<std::size_t>(m)];
}

// The module's lattice_hash(c, salt) is permute(cellHash(c) + salt): the cell's part is shared by
// every salt.
inline int cellHash(Int3 c) { return permute(addInt(permute(addInt(permute(c.x), c.y)), c.z)); }
// The module's lattice_random of the hashes 0 .. 288, float(hash) / 289.0 tabled, so that a value
// costs a load in place of a division.
inline constexpr std::array<float, 289> RandomTable = [] {
    std::array<float, 289> table{};
    for (int hash = 0; hash < 289; ++hash)
        table[static_cast<std::size_t>(hash)] = static_cast<float>(hash) / 289.0f;
    return table;
}();
// The module's lattice_random of the cell whose cellHash is `cell`.
inline float randomOf(int cell, int salt) { return RandomTable[static_cast<std::size_t>(permute(addInt(cell, salt)))]; }

// math::floor(x) and the evaluator's int of it. Within int's range that is the truncation, one
// less below a negative fraction, and the floor its float (exact: an integer of int's range that
// a float holds); outside it, the conversion's own wrap. A texel takes no libm floor.
struct Floored {
    float value;
    int index;
};
inline Floored floored(float x)
{
    if (x >= -2147483648.0f && x < 2147483648.0f) {
        const int truncated = static_cast<int>(x);
        const int index = x < static_cast<float>(truncated) ? truncated - 1 : truncated;
        // floor(-0) is -0.
        return {index != 0 ? static_cast<float>(index) : std::copysign(0.0f, x), index};
    }
    const float value = std::floor(x);
    return {value, toInt(value)};
}
inline Int3 latticeCell(Float3 p) { return {floored(p.x).index, floored(p.y).index, floored(p.z).index}; }
inline Float3 floatOf(Int3 c) { return {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)}; }
inline Float3 floorOf(Float3 p) { return {floored(p.x).value, floored(p.y).value, floored(p.z).value}; }

inline float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline Float3 fade(Float3 t) { return {fade(t.x), fade(t.y), fade(t.z)}; }

// The gradients of the lattice hashes 0 .. 288: the twelve cube-edge directions by hash % 12,
// tabled, so that a corner's gradient costs a load (the noises take eight a texel and octave).
inline constexpr std::array<Float3, 289> GradientTable = [] {
    std::array<Float3, 289> table{};
    for (int hash = 0; hash < 289; ++hash) {
        const int h = hash % 12;
        const Float3 g = h < 4   ? Float3{h % 2 == 0 ? 1.0f : -1.0f, h < 2 ? 1.0f : -1.0f, 0.0f}
                         : h < 8 ? Float3{h % 2 == 0 ? 1.0f : -1.0f, 0.0f, h < 6 ? 1.0f : -1.0f}
                                 : Float3{0.0f, h % 2 == 0 ? 1.0f : -1.0f, h < 10 ? 1.0f : -1.0f};
        table[static_cast<std::size_t>(hash)] = g;
    }
    return table;
}();

// The gradient of the lattice hash `hash` (a permute value, 0 .. 288) dotted with d.
inline float gradientDot(int hash, Float3 d) { return mathDot(GradientTable[static_cast<std::size_t>(hash)], d); }

// The lattice hashes (the module's lattice_hash) of a cell's eight corners for one salt, by
// their offsets along x, y and z. The corners share their x and (x, y) steps, each taken once.
struct CornerHashes {
    int of[2][2][2];

    CornerHashes(Int3 c, int salt)
    {
        for (int i = 0; i < 2; ++i) {
            const int hx = permute(addInt(c.x, i));
            for (int j = 0; j < 2; ++j) {
                const int hxy = permute(addInt(hx, addInt(c.y, j)));
                for (int k = 0; k < 2; ++k)
                    of[i][j][k] = permute(addInt(permute(addInt(hxy, addInt(c.z, k))), salt));
            }
        }
    }
};

// The module's gradient_noise at p, whose cell's corners have the hashes `corners`: the eight
// corner gradients blended by the fade curve.
inline float gradientNoise(Float3 p, const CornerHashes& corners)
{
    const Float3 f = p - floorOf(p);
    const Float3 w = fade(f);
    float dots[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                dots[i][j][k] =
                    gradientDot(corners.of[i][j][k],
                                f - Float3{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)});
    const float x00 = mathLerp(dots[0][0][0], dots[1][0][0], w.x);
    const float x10 = mathLerp(dots[0][1][0], dots[1][1][0], w.x);
    const float x01 = mathLerp(dots[0][0][1], dots[1][0][1], w.x);
    const float x11 = mathLerp(dots[0][1][1], dots[1][1][1], w.x);
    return mathLerp(mathLerp(x00, x10, w.y), mathLerp(x01, x11, w.y), w.z);
}
inline float gradientNoise(Float3 p, int salt) { return gradientNoise(p, CornerHashes(latticeCell(p), salt)); }

// The corner hashes of a gradient noise's last cells, kept per thread by its user: neighbouring
// texels, and a bump's three points, mostly fall in the cells of the last ones.
struct RecentCorners {
    struct Entry {
        Int3 cell;
        int salt = 0;
        bool valid = false;
        CornerHashes corners{{}, 0};
    };
    Entry entries[4];
    int next = 0;

    const CornerHashes& of(Int3 cell, int salt)
    {
        for (const Entry& e : entries)
            if (e.valid && e.cell == cell && e.salt == salt)
                return e.corners;
        Entry& e = entries[next];
        next = (next + 1) % 4;
        e = {cell, salt, true, CornerHashes(cell, salt)};
        return e.corners;
    }
};

// The module's metric_distance: 0 Euclidean, 1 Manhattan, 2 Chebyshev.
inline float metricDistance(Float3 d, int metric)
{
    if (metric == 1)
        return std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
    if (metric == 2)
        return mathMax(mathMax(std::fabs(d.x), std::fabs(d.y)), std::fabs(d.z));
    return mathLength(d);
}

// The feature points (the module's feature_point) and the hashes of the 27 cells around one
// cell, in the bodies' loop order: i, j, k from -1 to 1, k innermost. Neighbouring texels mostly
// fall in the same cell, so that a user keeps one per thread and refills it on a change of cell.
// The points are kept by axis, so that the distances to all 27 run as one loop.
struct Neighbourhood {
    Int3 centre;
    bool valid = false;
    float xs[27], ys[27], zs[27];
    int hashes[27];

    // The offset of cell n from the centre.
    static Int3 offset(int n) { return {n / 9 - 1, n / 3 % 3 - 1, n % 3 - 1}; }

    Float3 point(int n) const { return {xs[n], ys[n], zs[n]}; }

    void around(Int3 c)
    {
        if (valid && c == centre)
            return;
        // A step of one cell along x (the next texels of a row) keeps two planes of cells.
        const bool up = valid && c == centre + Int3{1, 0, 0}, down = valid && c + Int3{1, 0, 0} == centre;
        const int keptFrom = up ? 9 : 0, keptTo = down ? 9 : 0, kept = up || down ? 18 : 0;
        std::memmove(hashes + keptTo, hashes + keptFrom, sizeof(int) * static_cast<std::size_t>(kept));
        for (float* axis : {xs, ys, zs})
            std::memmove(axis + keptTo, axis + keptFrom, sizeof(float) * static_cast<std::size_t>(kept));
        for (int n = 0; n < 27; ++n) {
            if (n >= keptTo && n < keptTo + kept)
                continue;
            const Int3 cell = c + offset(n);
            hashes[n] = cellHash(cell);
            const Float3 point =
                floatOf(cell) + Float3{randomOf(hashes[n], 11), randomOf(hashes[n], 12), randomOf(hashes[n], 13)};
            xs[n] = point.x;
            ys[n] = point.y;
            zs[n] = point.z;
        }
        centre = c;
        valid = true;
    }
};

// The distances (metricDistance) from p to the 27 feature points of a neighbourhood, for the
// bodies' comparisons with the nearest found so far. A Euclidean distance is rooted only where its
// square does not already put it past that bound: the root costs most of a loop.
class CellDistances {
public:
    CellDistances(const Neighbourhood& cells, Float3 p, int metric) : m_metric(metric)
    {
        for (int n = 0; n < 27; ++n) {
            const float x = cells.xs[n] - p.x, y = cells.ys[n] - p.y, z = cells.zs[n] - p.z;
            if (metric == 1)
                m_plain[n] = std::fabs(x) + std::fabs(y) + std::fabs(z);
            else if (metric == 2)
                m_plain[n] = mathMax(mathMax(std::fabs(x), std::fabs(y)), std::fabs(z));
            else
                m_squares[n] = double(x) * x + double(y) * y + double(z) * z;
        }
    }

    // The distance to point n in `d`; false, with d unset, where it is NaN or certainly greater
    // than `bound` (a float distance).
    bool candidate(int n, float bound, float& d) const
    {
        if (m_metric == 1 || m_metric == 2) {
            d = m_plain[n];
            return true;
        }
        return rootedWithin(m_squares[n], bound, d);
    }

    // The float root of a Euclidean distance's square in `d`; false, with d unset, where it is NaN
    // or certainly greater than `bound`. A square of (1 + 4e-6) bound^2 or more roots to
    // (1 + 2e-6) bound or more, sixteen float steps above bound: its float is greater than bound.
    static bool rootedWithin(double square, float bound, float& d)
    {
        if (!(square < double(bound) * bound * (1.0 + 4e-6)))
            return false;
        d = toFloat(std::sqrt(square));
        return true;
    }

private:
    int m_metric;
    double m_squares[27];
    float m_plain[27];
};

// The nearest and second-nearest of a neighbourhood's feature points from a point, as the bodies'
// loop over the 27 cells finds them: cell n1's point at f1, n2's at f2 (f1 <= f2), -1 for none.
struct NearestTwo {
    float f1 = 1.0e9f, f2 = 1.0e9f;
    int n1 = -1, n2 = -1;

    // The bodies' step for the distance d to point n, taken in ascending n: of equal distances the
    // first in that order is the nearer.
    void take(int n, float d)
    {
        if (d < f1) {
            f2 = f1;
            n2 = n1;
            f1 = d;
            n1 = n;
        } else if (d < f2) {
            f2 = d;
            n2 = n;
        }
    }
};

// The two nearest of all 27 points by their distances.
inline NearestTwo nearestTwoOf(const CellDistances& distances)
{
    NearestTwo nearest;
    for (int n = 0; n < 27; ++n)
        if (float d = 0; distances.candidate(n, nearest.f2, d))
            nearest.take(n, d);
    return nearest;
}

// The cells whose points can be among the two nearest from any point within `Reach` of an
// anchor, found from the anchor's distances, so that the texels near it take a few distances in
// place of 27. Kept per thread by its user with the neighbourhood, keyed by the centre cell (whose
// loop order breaks ties) and the metric. Why they suffice: a point's step from the anchor is
// taken as the Manhattan distance, at least the Euclidean and the Chebyshev, so that each
// metric's distance to a feature point shifts by at most Reach from the anchor to p (the triangle
// inequality); as the bodies round them, the distances lie within 1e-6 of the exact ones (the
// differences below 2 a side). A point d_a from the anchor is then more than d_a - Reach - 2e-6
// from p, and the anchor's two nearest, the second at f2_a, at most f2_a + Reach + 2e-6: a point
// past f2_a + 2 Reach + Slack is farther from p than its second-nearest, and the candidates,
// taken in the bodies' order, give the bodies' two.
class NearCandidates {
public:
    static constexpr float Reach = 0.1f;

    // The two nearest from p, which lies in the centre cell of `cells`.
    NearestTwo of(const Neighbourhood& cells, Float3 p, int metric)
    {
        // The rounding above holds where the cells' corners are exact floats; farther out, and
        // for a NaN, all 27 are taken.
        constexpr float Bound = 4194304.0f;
        if (!(std::fabs(p.x) < Bound && std::fabs(p.y) < Bound && std::fabs(p.z) < Bound))
            return nearestTwoOf(CellDistances(cells, p, metric));
        if (!m_valid || !(m_cell == cells.centre) || m_metric != metric || !(metricDistance(p - m_anchor, 1) <= Reach))
            refill(cells, p, metric);
        NearestTwo nearest;
        for (int k = 0; k < m_count; ++k) {
            const int n = m_of[k];
            const Float3 d = cells.point(n) - p;
            if (metric == 1 || metric == 2)
                nearest.take(n, metricDistance(d, metric));
            else if (float root = 0; CellDistances::rootedWithin(dotOf(d, d), nearest.f2, root))
                nearest.take(n, root);
        }
        return nearest;
    }

private:
    // Far above the rounding of the distances, far below the spacing of the points.
    static constexpr float Slack = 1.0e-4f;

    // Out of line: a texel in ten or so takes it, and inlined it crowds its callers.
    [[gnu::noinline]] void refill(const Neighbourhood& cells, Float3 anchor, int metric)
    {
        const CellDistances distances(cells, anchor, metric);
        const float reach = nearestTwoOf(distances).f2 + (2.0f * Reach + Slack);
        m_count = 0;
        for (int n = 0; n < 27; ++n)
            if (float d = 0; distances.candidate(n, reach, d) && d <= reach)
                m_of[m_count++] = n;
        m_cell = cells.centre;
        m_metric = metric;
        m_anchor = anchor;
        m_valid = true;
    }

    Int3 m_cell;
    int m_metric = 0;
    Float3 m_anchor;
    bool m_valid = false;
    int m_count = 0;
    int m_of[27];
};

} // namespace mdlrt::natives
