#pragma once

// Which steps of a canvas row lie in a pattern's square, for the row loops of one lane type V
// (Lanes4 or Lanes8): templates on V, so the file of each instruction set has its own copies.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapShapeRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Vornik::QuelmCpu::FxRowSteps {

template <class V>
constexpr uint32_t width = sizeof(V) / sizeof(float);

// Lane types with masked loads and stores (AVX2, AVX-512): a row's last texels are blended in
// one partial register, without a loop whose length changes from row to row.
template <class V>
concept MaskedLanes = requires(float* p, V v) { LaneOps<V>::storeFirst(p, LaneOps<V>::loadFirst(p, 0u), 0u); };

// 0, 1, 2, ... in the lanes.
template <class V>
V laneSteps()
{
    V steps{};
    for (uint32_t j = 0; j < width<V>; ++j)
        steps[j] = float(j);
    return steps;
}

// Below this step per pixel (a pattern over 10^5 pixels wide) the crossing estimate of
// narrowToSquare may miss by more than its one-step margin; the row is then trimmed from
// its whole width.
constexpr float minEstimatedStep = 1e-5f;

// The steps i in [0, n) of a row where a coordinate t0 + i dt can lie in [-1, 1], widened by
// one step on each side: a superset of the steps that insideSteps keeps. invDt = 1 / dt.
template <class V>
inline void narrowToSquare(float t0, float dt, float invDt, uint32_t n, uint32_t& first, uint32_t& end)
{
    if (dt == 0.0f) {
        if (!(std::fabs(t0) <= 1.0f))
            end = first;
        return;
    }
    if (std::fabs(dt) < minEstimatedStep)
        return;
    const float a = (-1.0f - t0) * invDt, b = (1.0f - t0) * invDt;
    const float lo = std::floor(std::min(a, b)) - 1.0f, hi = std::ceil(std::max(a, b)) + 1.0f;
    if (!(hi >= 0.0f) || !(lo < float(n))) {
        end = first;
        return;
    }
    first = std::max(first, lo > 0.0f ? uint32_t(lo) : 0u);
    end = std::min(end, hi < float(n) ? uint32_t(hi) + 1 : n);
}

// Bit j set when step k + j passes |u0 + i ux| <= 1 and |v0 + i vx| <= 1 (i = k + j). Step
// indices are exact floats (rows are far shorter than 2^24), so each lane computes the
// scalar coordinates.
template <class V>
inline uint32_t passingSteps(const FxLocalMap& map, float u0, float v0, uint32_t k)
{
    const V i = float(k) + laneSteps<V>();
    const V u = u0 + i * map.ux, v = v0 + i * map.vx;
    return LaneOps<V>::bits((Lanes::abs(u) <= 1.0f) & (Lanes::abs(v) <= 1.0f));
}

// Trims [first, end), a superset of the steps of a row of n pixels whose local coordinates
// pass the square's test, to those steps. Each rounding in u0 + i ux is monotone in i, so the
// passing steps form one range: trimming the superset at both ends, a register of steps at a
// time, finds it, and the loops over the range need no test per pixel.
template <class V>
inline void trimToSquare(const FxLocalMap& map, float u0, float v0, uint32_t& first, uint32_t& end)
{
    constexpr uint32_t w = width<V>;
    const auto below = [](uint32_t count) { return count >= w ? (1u << w) - 1 : (1u << count) - 1; };
    for (;; first += w) {
        if (first >= end) {
            end = first;
            return;
        }
        if (const uint32_t passing = passingSteps<V>(map, u0, v0, first) & below(end - first)) {
            first += uint32_t(__builtin_ctz(passing));
            break;
        }
    }
    // Step first passes, so this ends at it at the latest.
    for (;;) {
        const uint32_t from = end - first > w ? end - w : first;
        if (const uint32_t passing = passingSteps<V>(map, u0, v0, from) & below(end - from)) {
            end = from + 32 - uint32_t(__builtin_clz(passing));
            return;
        }
        end = from;
    }
}

// The steps [first, end) of a row of n pixels whose local coordinates pass the square's test.
template <class V>
inline void insideSteps(const FxLocalMap& map, float u0, float v0, uint32_t n, uint32_t& first, uint32_t& end)
{
    first = 0;
    end = n;
    narrowToSquare<V>(u0, map.ux, map.invUx, n, first, end);
    narrowToSquare<V>(v0, map.vx, map.invVx, n, first, end);
    trimToSquare<V>(map, u0, v0, first, end);
}

// Where a block's rows start, a register of rows at a time: the local coordinates (u0, v0) of
// the block's first column, as FxLocalMap::rowStart computes them, and the superset
// [first, end) of narrowToSquare, from lanes without a branch per row (an empty row has
// first = end). Lanes past the block's rows are computed too and left unused.
template <class V>
struct RowStarts {
    alignas(64) float u0[width<V>], v0[width<V>];
    alignas(64) int32_t first[width<V>], end[width<V>];

    // Rows y .. y + width<V> - 1 of a block from column x0, n steps wide.
    void set(const FxLocalMap& map, uint32_t y, uint32_t x0, uint32_t n)
    {
        using Ints = typename LaneOps<V>::Ints;
        const float dx = (float(x0) + 0.5f) * map.invWidth - map.cx;
        const V dy = ((float(y) + laneSteps<V>()) + 0.5f) * map.invHeight - map.cy;
        const V u = (map.cosR * dx + map.sinR * dy) * map.invHalfX;
        const V v = (-map.sinR * dx + map.cosR * dy) * map.invHalfY;
        std::memcpy(u0, &u, sizeof u);
        std::memcpy(v0, &v, sizeof v);
        V lo = Lanes::splat<V>(0.0f), hi = Lanes::splat<V>(float(n));
        Ints empty = Ints{} != 0;
        const float steps = float(n);
        const auto narrow = [&](V t0, float dt, float invDt) {
            if (dt == 0.0f) {
                empty |= !(Lanes::abs(t0) <= 1.0f);
                return;
            }
            if (std::fabs(dt) < minEstimatedStep)
                return;
            // As narrowToSquare, with the crossings clamped to +-2^24 first: the same steps
            // for every crossing inside the rows, and still beyond them for any outside (an
            // infinite crossing included); NaN crossings leave the row empty, as there.
            const V a = (-1.0f - t0) * invDt, b = (1.0f - t0) * invDt;
            const V low = Lanes::clamp(Lanes::min(a, b), -16777216.0f, 16777216.0f);
            const V high = Lanes::clamp(Lanes::max(a, b), -16777216.0f, 16777216.0f);
            const V l = Lanes::floor(low) - 1.0f, h = -Lanes::floor(-high) + 1.0f;
            empty |= (h < 0.0f) | (l >= steps) | (a != a);
            lo = Lanes::max(lo, l);
            hi = Lanes::min(hi, h + 1.0f);
        };
        narrow(u, map.ux, map.invUx);
        narrow(v, map.vx, map.invVx);
        const Ints f = __builtin_convertvector(Lanes::clamp(lo, 0.0f, steps), Ints);
        const Ints e = __builtin_convertvector(Lanes::clamp(hi, 0.0f, steps), Ints);
        const Ints firsts = empty ? Ints{} : f, ends = empty ? Ints{} : (e < f ? f : e);
        std::memcpy(first, &firsts, sizeof firsts);
        std::memcpy(end, &ends, sizeof ends);
    }
};

} // namespace Vornik::QuelmCpu::FxRowSteps
