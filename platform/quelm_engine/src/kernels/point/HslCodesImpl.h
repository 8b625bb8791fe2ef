#pragma once

// The RGBA8 rows of an HSL adjustment from codes to codes, written once over the lane type
// (included by the file of each wider instruction set with its lanes; internal linkage only):
// channels taken out of the texel words, converted as the row loads convert them, adjusted
// and quantised as the row stores quantise them. Alpha keeps its byte: every code c loaded as
// c / 255 is stored as c again (the tests cover all 256).
#include "platform/quelm_engine/src/kernels/CodeLanes.h"
#include "platform/quelm_engine/src/kernels/point/HslLanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

// Comparisons, minima and maxima of floats that are never NaN or -0, through their bits: as
// signed integers these order the non-negative floats as the floats do (and put every negative
// float below them), so the integer units do that work beside the float adders (Zen 5 has two,
// which vminps, vmaxps and most of vcmpps share with the sums).
template <class V>
struct FloatBits {
    using Ints = typename LaneOps<V>::Ints;
    static Ints of(V v) { return std::bit_cast<Ints>(v); }
    static V value(Ints bits) { return std::bit_cast<V>(bits); }
    // Both non-negative.
    static V max(V a, V b) { return value(LaneOps<V>::maxi(of(a), of(b))); }
    static V min(V a, V b) { return value(LaneOps<V>::mini(of(a), of(b))); }
    // x clamped into [0, 1]: a negative x has negative bits.
    static V unit(V x) { return value(LaneOps<V>::mini(LaneOps<V>::maxi(of(x), Ints{}), of(Lanes::splat<V>(1.0f)))); }
    // x >= c and x > c for a positive constant c, x < 0.
    static Ints atLeast(V x, float c) { return of(x) >= of(Lanes::splat<V>(c)); }
    static Ints above(V x, float c) { return of(x) > of(Lanes::splat<V>(c)); }
    static Ints negative(V x) { return of(x) < 0; }
    static Ints equal(V a, V b) { return of(a) == of(b); }
};

// The lightness and chroma terms and the hue of adjustUnitHslLanes on channels that are codes
// over 255, without the steps that cannot change a bit there (the tests compare every code
// triple with the float rows):
// - a chromatic texel's chroma and denominator are at least 1/255, so the divisions need no
//   stand-in against 0 (achromatic lanes may divide by 0, and their quotients are replaced);
// - the hue's sector is chosen before the difference is scaled, and red's sixths add nothing,
//   as in the float rows (sixths are never -0 here, so adding 0 would not change them);
// - with the lightness kept (a shift of 0), l' is l: l lies in [0, 1] and l + 0 is l;
// - no value is NaN or -0 (channels, sums of non-negative values, x - x = +0), so comparisons,
//   minima, maxima and clamps go through FloatBits.
// Out: l', a = s' min(l', 1 - l') and twelfths = 12 h', in [0, 12] (h' is at most 1).
template <bool keepLightness, class V, int N>
inline void hueAndLightness(const V (&red)[N], const V (&green)[N], const V (&blue)[N], HslShift shift, V (&l2)[N],
                            V (&a)[N], V (&twelfths)[N])
{
    using Bits = FloatBits<V>;
    const V zero{};
    const V one = Lanes::splat<V>(1.0f);
    V l[N], s[N], h2[N];
    for (int i = 0; i < N; ++i) {
        const V r = red[i], g = green[i], b = blue[i];
        const V hi = Bits::max(Bits::max(b, g), r);
        const V lo = Bits::min(Bits::min(b, g), r);
        const V chroma = hi - lo;
        const V sum = hi + lo;
        l[i] = 0.5f * sum;
        const auto chromatic = Bits::of(hi) != Bits::of(lo);
        const V inverseChroma = chromatic ? one / chroma : zero;
        const V denominator = Bits::above(l[i], 0.5f) ? (2.0f - hi) - lo : sum;
        s[i] = chromatic ? chroma / denominator : zero;
        const auto fromRed = Bits::equal(hi, r);
        const auto fromGreen = Bits::equal(hi, g);
        const V difference = fromRed ? g - b : (fromGreen ? b - r : r - g);
        const V scaled = difference * inverseChroma;
        V sixths = fromRed ? scaled : scaled + (fromGreen ? Lanes::splat<V>(2.0f) : Lanes::splat<V>(4.0f));
        sixths = Bits::negative(sixths) ? sixths + 6.0f : sixths;
        h2[i] = sixths / 6.0f + shift.hue;
    }
    for (int i = 0; i < N; ++i) {
        h2[i] = Bits::atLeast(h2[i], 1.0f) ? h2[i] - 1.0f : h2[i];
        const V s2 = Bits::unit(s[i] + shift.saturation);
        l2[i] = keepLightness ? l[i] : Bits::unit(l[i] + shift.lightness);
        a[i] = s2 * Bits::min(one - l2[i], l2[i]);
        twelfths[i] = 12.0f * h2[i];
    }
}

// Channel n's ramp of the float rows, min(9 - k, k - 3) with k = (n + 12 h') mod 12, as
// 3 - |k - 6|: both are exact where the ramp lies within [-1, 1] (k in [2, 4] or [8, 10]) and
// beyond it on the same side elsewhere. k as the float rows form it: offset + 12 h', turned
// back by 12 from 12 on (exact there); red's k needs neither the offset nor the turn back, as
// at k = 12 the ramp is min(9 - 12, 12 - 3) = -3, as at k = 0.
template <class V>
inline V hueRamp(V twelfths, V offset)
{
    using Bits = FloatBits<V>;
    V k = offset + twelfths;
    k = Bits::atLeast(k, 12.0f) ? k - 12.0f : k;
    return 3.0f - Lanes::abs(k - 6.0f);
}

// The adjusted channels of the float rows, l' - a max(-1, min(ramp, 1)) per channel.
template <class V, int N>
inline void hslChannels(const V (&l2)[N], const V (&a)[N], const V (&twelfths)[N], V (&red)[N], V (&green)[N],
                        V (&blue)[N])
{
    const auto component = [&](int i, V ramp) {
        const V limited = LaneOps<V>::maxps(LaneOps<V>::minps(Lanes::splat<V>(1.0f), ramp), Lanes::splat<V>(-1.0f));
        return l2[i] - a[i] * limited;
    };
    for (int i = 0; i < N; ++i) {
        red[i] = component(i, 3.0f - Lanes::abs(twelfths[i] - 6.0f));
        green[i] = component(i, hueRamp(twelfths[i], Lanes::splat<V>(8.0f)));
        blue[i] = component(i, hueRamp(twelfths[i], Lanes::splat<V>(4.0f)));
    }
}

// The same channels as codes in RGBA8 texel words with eight lanes, one channel computed in
// full. k of red, blue and green are 12 h', 12 h' + 4 and 12 h' + 8 (mod 12) as the float rows
// round them, and rounding keeps the order of values, so in each sixth [2j, 2j + 2) of 12 h'
// (j = 12 h' / 2 truncated, exact) one channel's ramp lies within [-1, 1] (red for j = 1, 4,
// blue for 2, 5, green for 0, 3 and 12 h' = 12) and the other two lie beyond 1 and -1 on the
// sides the exact ramps take: those channels are l' - a and l' + a as the float rows give them
// (a times -1 or 1 is exact), and the third needs no limit. The three codes go into the word as
// largest, middle, smallest and alpha, and a byte shuffle of the sixth's order puts them in
// place (the tests compare every code triple with the float rows).
template <class V>
inline typename CodeLanes<V>::Ints hslTexelWords(V l2, V a, V twelfths, typename CodeLanes<V>::Ints texels)
{
    using L = CodeLanes<V>;
    using Ints = typename L::Ints;
    static_assert(L::count == 8);
    const __m256i sixth = _mm256_cvttps_epi32(__m256(0.5f * twelfths));
    const V offset = V(_mm256_permutevar8x32_ps(_mm256_setr_ps(8, 0, 4, 8, 0, 4, 8, 8), sixth));
    const V middle = l2 - a * hueRamp(twelfths, offset);
    const Ints sorted = L::quantisedInRange(l2 + a, 255.0f) | L::quantisedInRange(middle, 255.0f) << 8
                        | L::quantisedInRange(l2 - a, 255.0f) << 16 | (texels & int32_t(0xFF000000u));
    // Byte b of a word: the index of its channel in `sorted` (0 largest, 1 middle, 2 smallest).
    const __m256i order = _mm256_permutevar8x32_epi32(
        _mm256_setr_epi32(0x03020100, 0x03020001, 0x03010002, 0x03000102, 0x03000201, 0x03010200, 0x03020100, 0),
        sixth);
    const __m256i lanes = _mm256_setr_epi32(0, 0x04040404, 0x08080808, 0x0C0C0C0C, 0, 0x04040404, 0x08080808,
                                            0x0C0C0C0C);
    return Ints(_mm256_shuffle_epi8(__m256i(sorted), _mm256_add_epi32(order, lanes)));
}

// Four registers of texels a step with eight lanes, eight with sixteen (see adjustUnitHslLanes):
// one chain at a time was 1.6 times as slow on one core (Zen 3, AVX2), and with AVX-512 on Zen 5
// eight registers side by side took about 0.85 of four's time, the spills going to the load and
// store units.
template <class V, bool keepLightness>
void adjustHslCodeRow(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift)
{
    using L = CodeLanes<V>;
    constexpr int registers = L::count == 16 ? 8 : 4;
    constexpr uint32_t span = registers * L::count;
    const auto group = [&](const uint8_t* from, uint8_t* to) {
        typename L::Ints texels[registers];
        V red[registers], green[registers], blue[registers];
        for (int i = 0; i < registers; ++i) {
            texels[i] = L::loadInts(from + 4 * L::count * i);
            red[i] = L::channelUnit(texels[i], 0);
            green[i] = L::channelUnit(texels[i], 1);
            blue[i] = L::channelUnit(texels[i], 2);
        }
        V l2[registers], a[registers], twelfths[registers];
        hueAndLightness<keepLightness>(red, green, blue, shift, l2, a, twelfths);
        // The adjusted channels of codes lie in [0, 1]: l' - a x ramp with |ramp| <= 1 and
        // a = s' min(l', 1 - l') <= min(l', 1 - l') (every rounding is monotone and 1 - l' is
        // exact for l' >= 1/2), so the store's clamp would change nothing and is left out.
        if constexpr (L::count == 8) {
            for (int i = 0; i < registers; ++i) {
                const auto words = hslTexelWords(l2[i], a[i], twelfths[i], texels[i]);
                std::memcpy(to + 4 * L::count * i, &words, sizeof words);
            }
        } else {
            hslChannels(l2, a, twelfths, red, green, blue);
            for (int i = 0; i < registers; ++i) {
                const auto words =
                    L::template texels<true>(red[i], green[i], blue[i], V{}) | (texels[i] & int32_t(0xFF000000u));
                std::memcpy(to + 4 * L::count * i, &words, sizeof words);
            }
        }
    };
    uint32_t x = 0;
    for (; x + span <= width; x += span)
        group(in + 4 * std::size_t(x), out + 4 * std::size_t(x));
    if (x == width)
        return;
    // The last texels in a zero-padded group.
    alignas(64) uint8_t from[4 * span] = {}, to[4 * span];
    const std::size_t bytes = 4 * std::size_t(width - x);
    std::memcpy(from, in + 4 * std::size_t(x), bytes);
    group(from, to);
    std::memcpy(out + 4 * std::size_t(x), to, bytes);
}

template <class V>
void adjustHslCodeLanes(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift)
{
    if (shift.lightness == 0.0f)
        adjustHslCodeRow<V, true>(in, out, width, shift);
    else
        adjustHslCodeRow<V, false>(in, out, width, shift);
}

} // namespace

} // namespace Vornik::QuelmCpu
