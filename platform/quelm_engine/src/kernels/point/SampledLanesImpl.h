#pragma once

// The lane loops of SampledLanes.h, written once over the lane type (included by the file of
// each wider instruction set with its lanes and its pair loads; internal linkage only). Per
// value the operations of SampledFunction::operator(): s = (x - first) scale in double (or in
// float where that is exact, see SampledLaneTables::floatSteps), the interval
// min(trunc(s), intervals - 1), the fraction s minus it rounded to float, a + fraction step.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"
#include "platform/quelm_engine/src/kernels/point/SampledLanes.h"

#include <cstring>
#include <type_traits>

namespace Vornik::QuelmCpu {

namespace {

// Eight or sixteen doubles, one per float lane (two or four registers).
using Doubles8 = double __attribute__((vector_size(64)));
using Doubles16 = double __attribute__((vector_size(128)));

// Two intervals' (a, step) pairs in one register: interval i of `first`, interval j of `second`.
inline __m128 pairsAt(const uint64_t* first, int32_t i, const uint64_t* second, int32_t j)
{
    return _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(first + i)),
                                      reinterpret_cast<const double*>(second + j)));
}

// The pairs of values 2m and 2m + 1 (value k in table k % 4).
inline __m128 pairsOf(const uint64_t* const tables[4], const int32_t* index, uint32_t m)
{
    const uint32_t v = 2 * m;
    return pairsAt(tables[v % 4], index[v], tables[(v + 1) % 4], index[v + 1]);
}

// Lanes 0 and 2 (first = 0) or 1 and 3 (first = 1) of each quad of x, then of the same quad of
// y: shufps within each 128-bit lane.
template <class V>
V pickFromQuads(V x, V y, int32_t first)
{
    using Ints = typename LaneOps<V>::Ints;
    constexpr int32_t lanes = sizeof(V) / sizeof(float);
    Ints picks;
    for (int32_t k = 0; k < lanes; ++k) {
        const int32_t quad = k / 4, j = k % 4;
        picks[k] = (j < 2 ? 0 : lanes) + 4 * quad + 2 * (j % 2) + first;
    }
#if defined(__clang__)
    // Clang has no shuffle by a run-time mask (only the fuzz build compiles this with it).
    V picked;
    for (int32_t k = 0; k < lanes; ++k)
        picked[k] = picks[k] < lanes ? x[picks[k]] : y[picks[k] - lanes];
    return picked;
#else
    return __builtin_shuffle(x, y, picks);
#endif
}

// join(quads) puts 128-bit quads side by side in a register of V.
template <class V, V (*join)(const __m128*)>
std::size_t mapSampledLanes(const SampledLaneTables& tables, const float* in, float* out, std::size_t count)
{
    using Ints = typename LaneOps<V>::Ints;
    constexpr uint32_t lanes = sizeof(V) / sizeof(float);
    using Doubles = std::conditional_t<lanes == 8, Doubles8, Doubles16>;
    constexpr int32_t lastInterval = int32_t(SampledFunction::intervals) - 1;
    V firstValue, lastValue, below, above, floatScale;
    Ints keep;
    Doubles first, scale;
    // Locals: the stores to `out` might otherwise alias them and force reloads.
    const uint64_t* const intervals[4] = {tables.intervals[0], tables.intervals[1], tables.intervals[2],
                                          tables.intervals[3]};
    for (uint32_t k = 0; k < lanes; ++k) {
        firstValue[k] = tables.firstValue[k % 4];
        lastValue[k] = tables.lastValue[k % 4];
        below[k] = tables.below[k % 4];
        above[k] = tables.above[k % 4];
        floatScale[k] = tables.floatScale[k % 4];
        keep[k] = tables.keep[k % 4];
        first[k] = tables.first[k % 4];
        scale[k] = tables.scale[k % 4];
    }
    std::size_t k = 0;
    for (; k + lanes <= count; k += lanes) {
        V x;
        std::memcpy(&x, in + k, sizeof x);
        const Ints inside = x >= firstValue && x <= lastValue;
        // Values outside the range look up the range's start, and are replaced.
        const V at = inside ? x : firstValue;
        Ints interval;
        V fraction;
        if (tables.floatSteps) {
            const V s = at * floatScale;
            interval = __builtin_convertvector(s, Ints);
            interval = interval < lastInterval ? interval : lastInterval;
            fraction = s - __builtin_convertvector(interval, V);
        } else {
            // s >= 0 here, so truncation is the floor.
            const Doubles s = (__builtin_convertvector(at, Doubles) - first) * scale;
            interval = __builtin_convertvector(s, Ints);
            interval = interval < lastInterval ? interval : lastInterval;
            fraction = __builtin_convertvector(s - __builtin_convertvector(interval, Doubles), V);
        }
        // The first samples and steps of the values' intervals, read through memory: the
        // indices stored at once and loaded one by one (the load ports, not a register shuffle
        // per lane). The pairs of values 0-1, 4-5 ... go into one register and those of 2-3,
        // 6-7 ... into another, so that the quads' shuffles give a and step in value order.
        alignas(64) int32_t index[lanes];
        std::memcpy(index, &interval, sizeof index);
        __m128 even[lanes / 4], odd[lanes / 4];
        for (uint32_t m = 0; m < lanes / 4; ++m) {
            even[m] = pairsOf(intervals, index, 2 * m);
            odd[m] = pairsOf(intervals, index, 2 * m + 1);
        }
        const V evens = join(even), odds = join(odd);
        const V a = pickFromQuads(evens, odds, 0), step = pickFromQuads(evens, odds, 1);
        const V line = a + fraction * step;
        // Below the range or NaN: `below`; above it: `above`.
        const V outside = x >= firstValue ? above : below;
        const V mapped = keep ? x : (inside ? line : outside);
        std::memcpy(out + k, &mapped, sizeof mapped);
        // A NaN line: an interval evaluated exactly (or NaN samples), through the function.
        uint32_t again = LaneOps<V>::bits(inside & ~keep & (line != line));
        while (again != 0) {
            const uint32_t lane = uint32_t(__builtin_ctz(again));
            again &= again - 1;
            out[k + lane] = tables.value(tables.owner, lane % 4, x[lane]);
        }
    }
    return k;
}

} // namespace

} // namespace Vornik::QuelmCpu
