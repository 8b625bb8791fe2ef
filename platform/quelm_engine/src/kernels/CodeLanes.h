#pragma once

// Integer codes in lanes of floats and back, for the row loops that convert in registers
// (included by the files of the wider instruction sets with their lane types; internal linkage
// only). Per value the row conversions of RowCodes.h: loads code / max as the float division
// gives it (without dividing: codeQuotient), stores round(clamp(v, 0, 1) max) with halves up and
// NaN as 0.
#include "platform/quelm_engine/src/kernels/FxMapLanes.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

// x m + c where the product x m is exact (no rounding, no overflow, no subnormal): one rounding
// either way, so with AVX-512 one fused multiply-add gives the bits of the two operations.
template <class V>
inline V exactProductPlus(V x, float m, V c)
{
#ifdef __AVX512F__
    if constexpr (sizeof(V) == 64)
        return V(_mm512_fmadd_ps(__m512(x), Lanes::splat<V>(m), __m512(c)));
#endif
    return x * m + c;
}

// c / max rounded to float, for integer codes c held as floats (lanes or one value) and max 255
// or 65535, as two products and a sum: a division costs about five cycles a register on the
// processors measured, and the blends and HSL did little else. In base 256, c / 255 is
// 0.ccc... and c / 65535 is 0.cc... in base 65536: c hi is its first three bytes (c 65793 <
// 2^24) or two (c / 65536), exactly, and c lo, with lo = 1 / 255 or 1 / 65535 of that digit's
// weight rounded, is the rest to within a rounding of its own, far from moving the sum past a
// halfway point of the quotient. The row code tests compare both with the division's quotient
// on every code.
template <class V>
inline V codeQuotient(V codes, float max)
{
    const bool bytes = max == 255.0f;
    const float high = bytes ? 65793.0f / 16777216.0f : 1.0f / 65536.0f;
    const float low = bytes ? float(256.0 / 255.0 / 4294967296.0) : float(65536.0 / 65535.0 / 4294967296.0);
    return exactProductPlus(codes, high, codes * low);
}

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
    // Codes in int lanes as floats over max (255 or 65535): the quotient the row loads give.
    static V unit(Ints codes, float max) { return codeQuotient(__builtin_convertvector(codes, V), max); }
    // round(clamp(v, 0, 1) max), NaN as 0: maxps(v, 0) answers 0 for NaN, as the stores' does.
    static Ints quantised(V v, float max)
    {
        const V clamped = Ops::minps(Ops::maxps(v, V{}), Lanes::splat<V>(1.0f));
        return __builtin_convertvector(clamped * max + 0.5f, Ints);
    }
    // The same codes for values known to lie in (-1.5 / max, (max + 0.5) / max), where the clamp
    // changes no code: truncation gives 0 below a half step and max up to a half step past 1.
    static Ints quantisedInRange(V v, float max) { return __builtin_convertvector(v * max + 0.5f, Ints); }
    // Channel c (0-3) of RGBA8 texels held a 32-bit word a lane (shifted as unsigned words, so
    // the top byte needs no mask).
    static Ints channel(Ints texels, uint32_t c)
    {
        using Words = typename CodeVector<uint32_t, count>::type;
        return Ints((Words(texels) >> (8 * c)) & 255u);
    }
    // Four channels quantised into RGBA8 texel words (inRange: as quantisedInRange).
    template <bool inRange = false>
    static Ints texels(V r, V g, V b, V a)
    {
        const auto code = [](V v) { return inRange ? quantisedInRange(v, 255.0f) : quantised(v, 255.0f); };
        return code(r) | code(g) << 8 | code(b) << 16 | code(a) << 24;
    }
};

} // namespace

} // namespace Vornik::QuelmCpu
