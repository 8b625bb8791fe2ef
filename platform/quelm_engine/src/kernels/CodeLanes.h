#pragma once

// Integer codes in lanes of floats and back, for the row loops that convert in registers
// (included by the files of the wider instruction sets with their lane types; internal linkage
// only). Per value the row conversions of RowCodes.h: loads code / max as the float division
// gives it, stores round(clamp(v, 0, 1) max) with halves up and NaN as 0.
#include "platform/quelm_engine/src/kernels/FxMapLanes.h"

#include <cstdint>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

template <class V>
struct CodeLanes {
    using Ops = LaneOps<V>;
    using Ints = typename Ops::Ints;
    static constexpr uint32_t count = sizeof(V) / sizeof(float);

    static V load(const float* p)
    {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(float* p, V v) { std::memcpy(p, &v, sizeof v); }
    static Ints loadInts(const void* p)
    {
        Ints v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Codes in int lanes as floats over max: the quotient the row loads give.
    static V unit(Ints codes, float max) { return __builtin_convertvector(codes, V) / max; }
    // round(clamp(v, 0, 1) max), NaN as 0: maxps(v, 0) answers 0 for NaN, as the stores' does.
    static Ints quantised(V v, float max)
    {
        const V clamped = Ops::minps(Ops::maxps(v, V{}), Lanes::splat<V>(1.0f));
        return __builtin_convertvector(clamped * max + 0.5f, Ints);
    }
    // Channel c (0-3) of RGBA8 texels held a 32-bit word a lane.
    static Ints channel(Ints texels, uint32_t c) { return (texels >> (8 * c)) & 255; }
    // Four channels quantised into RGBA8 texel words.
    static Ints texels(V r, V g, V b, V a)
    {
        return quantised(r, 255.0f) | quantised(g, 255.0f) << 8 | quantised(b, 255.0f) << 16
               | quantised(a, 255.0f) << 24;
    }
};

} // namespace

} // namespace Vornik::QuelmCpu
