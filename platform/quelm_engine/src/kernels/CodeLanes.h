#pragma once

// Integer codes in lanes of floats and back, for the row loops that convert in registers
// (included by the files of the wider instruction sets with their lane types; internal linkage
// only). Per value the row conversions of RowCodes.h: loads code / max as the float division
// gives it (without dividing: codeQuotient), stores round(clamp(v, 0, 1) max) with halves up and
// NaN as 0.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"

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

// Whether byte shuffles of this width are compiled in (AVX2; AVX-512 BW for 64 bytes).
template <class Ints>
constexpr bool hasByteShuffle =
#ifdef __AVX512BW__
    true;
#else
    sizeof(Ints) == 32;
#endif

// Byte b of every 32-bit lane in the low three bytes of the lane, the top byte 0: the code c
// as the integer c 65793 (a byte shuffle within each 16-byte lane).
template <class Ints>
inline Ints repeatedByte(Ints words, uint32_t b)
{
    using Bytes = typename CodeVector<int8_t, sizeof(Ints)>::type;
    Bytes pattern;
    for (uint32_t i = 0; i < sizeof(Ints); ++i)
        pattern[i] = i % 4 == 3 ? int8_t(-128) : int8_t(i % 16 - i % 4 + b);
#ifdef __AVX512BW__
    if constexpr (sizeof(Ints) == 64)
        return Ints(_mm512_shuffle_epi8(__m512i(words), __m512i(pattern)));
    else
#endif
        return Ints(_mm256_shuffle_epi8(__m256i(words), __m256i(pattern)));
}

// c / 255 rounded to float from the integer c 65793 of a code c, with no float product: that
// integer converts exactly (it is below 2^24), and c / 255 = c 65793 / 2^24 / (1 - 2^-24) lies
// above x = c 65793 / 2^24 by more than half of x's unit in the last place and by at most one,
// so the quotient is the float after x: the conversion's exponent lowered by 24 and its bits
// raised by one, one integer addition. Code 0 turns negative there, and the maximum with 0 gives
// +0 back (the masked maximum with every lane: GCC 12 warns about the plain form). The row code
// tests compare it with the division on every code.
template <class V, class Ints>
inline V byteQuotient(Ints repeated)
{
    const Ints bits = Ints(__builtin_convertvector(repeated, V)) + (1 - (24 << 23));
#ifdef __AVX512F__
    if constexpr (sizeof(Ints) == 64)
        return V(_mm512_mask_max_epi32(__m512i(bits), 0xffff, __m512i(bits), _mm512_setzero_si512()));
    else
#endif
        return V(_mm256_max_epi32(__m256i(bits), _mm256_setzero_si256()));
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
    // Channel c of RGBA8 texel words as code / 255: the bits of unit(channel(texels, c), 255),
    // through byteQuotient where byte shuffles are compiled in (four operations instead of five).
    static V channelUnit(Ints texels, uint32_t c)
    {
        if constexpr (hasByteShuffle<Ints>)
            return byteQuotient<V>(repeatedByte(texels, c));
        else
            return unit(channel(texels, c), 255.0f);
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
