#pragma once

// The RGBA8 rows of an HSL adjustment from codes to codes, written once over the lane type
// (included by the file of each wider instruction set with its lanes; internal linkage only):
// channels taken out of the texel words, converted as the row loads convert them, adjusted
// and quantised as the row stores quantise them. Alpha keeps its byte: every code c loaded as
// c / 255 is stored as c again (the tests cover all 256).
#include "platform/quelm_engine/src/kernels/CodeLanes.h"
#include "platform/quelm_engine/src/kernels/HslLanes.h"

#include <algorithm>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

// adjustUnitHslLanes on channels that are codes over 255, without the steps that cannot change
// a bit there (the tests compare every code triple with the float rows):
// - a chromatic texel's chroma and denominator are at least 1/255, so the divisions need no
//   stand-in against 0 (achromatic lanes divide by 0 and are replaced, as before);
// - the hue's sector is chosen before the difference is scaled, and red's sixths add nothing,
//   as in the float rows (sixths are never -0 here, so adding 0 would not change them);
// - twelfths lie in [0, 12] (h' is at most 1), so red's k needs neither the offset nor the
//   turn back: at k = 12 the ramp is min(9 - 12, 12 - 3) = -3, as at k = 0;
// - the ramp is formed in one operation less (below).
template <class V, int N>
inline void adjustCodeHslLanes(V (&red)[N], V (&green)[N], V (&blue)[N], HslShift shift)
{
    using Ops = LaneOps<V>;
    const V zero{};
    const V one = Lanes::splat<V>(1.0f);
    V l[N], s[N], h2[N];
    for (int i = 0; i < N; ++i) {
        const V r = red[i], g = green[i], b = blue[i];
        const V hi = Ops::maxps(Ops::maxps(b, g), r);
        const V lo = Ops::minps(Ops::minps(b, g), r);
        const V chroma = hi - lo;
        const V sum = hi + lo;
        l[i] = 0.5f * sum;
        const auto chromatic = chroma > 0.0f;
        const V inverseChroma = chromatic ? one / chroma : zero;
        const V denominator = l[i] > 0.5f ? (2.0f - hi) - lo : sum;
        s[i] = chromatic ? chroma / denominator : zero;
        const auto fromRed = hi == r;
        const auto fromGreen = hi == g;
        const V difference = fromRed ? g - b : (fromGreen ? b - r : r - g);
        const V scaled = difference * inverseChroma;
        V sixths = fromRed ? scaled : scaled + (fromGreen ? Lanes::splat<V>(2.0f) : Lanes::splat<V>(4.0f));
        sixths = sixths < 0.0f ? sixths + 6.0f : sixths;
        h2[i] = sixths / 6.0f + shift.hue;
    }
    V l2[N], a[N], twelfths[N];
    for (int i = 0; i < N; ++i) {
        h2[i] = h2[i] >= 1.0f ? h2[i] - 1.0f : h2[i];
        const V s2 = Ops::minps(one, Ops::maxps(zero, s[i] + shift.saturation));
        l2[i] = Ops::minps(one, Ops::maxps(zero, l[i] + shift.lightness));
        a[i] = s2 * Ops::minps(one - l2[i], l2[i]);
        twelfths[i] = 12.0f * h2[i];
    }
    // min(9 - k, k - 3) as 3 - |k - 6|: both are exact where the ramp lies within [-1, 1]
    // (k in [2, 4] or [8, 10]) and beyond it on the same side elsewhere.
    const auto component = [&](int i, V k) {
        const V ramp = 3.0f - Lanes::abs(k - 6.0f);
        const V limited = Ops::maxps(Ops::minps(one, ramp), Lanes::splat<V>(-1.0f));
        return l2[i] - a[i] * limited;
    };
    const auto turned = [&](int i, float offset) {
        const V k = offset + twelfths[i];
        return k >= 12.0f ? k - 12.0f : k;
    };
    for (int i = 0; i < N; ++i) {
        red[i] = component(i, twelfths[i]);
        green[i] = component(i, turned(i, 8.0f));
        blue[i] = component(i, turned(i, 4.0f));
    }
}

// Four registers of texels a step (see adjustUnitHslLanes): one chain at a time was 1.6 times as
// slow on one core.
template <class V>
void adjustHslCodeLanes(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift)
{
    using L = CodeLanes<V>;
    constexpr int registers = 4;
    constexpr uint32_t span = registers * L::count;
    const auto group = [&](const uint8_t* from, uint8_t* to) {
        typename L::Ints texels[registers];
        V red[registers], green[registers], blue[registers];
        for (int i = 0; i < registers; ++i) {
            texels[i] = L::loadInts(from + 4 * L::count * i);
            red[i] = L::unit(L::channel(texels[i], 0), 255.0f);
            green[i] = L::unit(L::channel(texels[i], 1), 255.0f);
            blue[i] = L::unit(L::channel(texels[i], 2), 255.0f);
        }
        adjustCodeHslLanes(red, green, blue, shift);
        // The adjusted channels of codes lie in [0, 1]: l' - a x ramp with |ramp| <= 1 and
        // a = s' min(l', 1 - l') <= min(l', 1 - l') (every rounding is monotone and 1 - l' is
        // exact for l' >= 1/2), so the store's clamp would change nothing and is left out.
        const auto code = [](V v) { return __builtin_convertvector(v * 255.0f + 0.5f, typename L::Ints); };
        for (int i = 0; i < registers; ++i) {
            const auto words = code(red[i]) | code(green[i]) << 8 | code(blue[i]) << 16 | (texels[i] & int32_t(0xFF000000u));
            std::memcpy(to + 4 * L::count * i, &words, sizeof words);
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

} // namespace

} // namespace Vornik::QuelmCpu
