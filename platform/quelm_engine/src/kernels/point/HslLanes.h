#pragma once

// The HSL adjustment of one texel per lane, written once for Lanes4 and Lanes8 (included by the
// file of each instruction set). Operation for operation the scalar loop of Hsl.cpp:
// std::max(a, b) is a < b ? b : a, that is maxps(b, a) NaNs included, and std::min(a, b) is
// minps(b, a); the selects replace its conditional expressions.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"
#include "platform/quelm_engine/src/kernels/point/HslRows.h"

namespace Vornik::QuelmCpu {

// Channels already in [0, 1] (not NaN), which the clamp leaves as they are: codes over their
// maximum. N registers of texels go through each step side by side: the steps form one long
// chain of dependent operations (three of them divisions), and N chains interleaved keep the
// processor's units busy where one waits on its last result.
template <class V, int N>
inline void adjustUnitHslLanes(V (&red)[N], V (&green)[N], V (&blue)[N], HslShift shift)
{
    using Ops = LaneOps<V>;
    const V zero{};
    const V one = Lanes::splat<V>(1.0f);
    const V tiny = Lanes::splat<V>(1e-30f);
    V hi[N], lo[N], l[N], s[N], h2[N];
    for (int i = 0; i < N; ++i) {
        hi[i] = Ops::maxps(Ops::maxps(blue[i], green[i]), red[i]);
        lo[i] = Ops::minps(Ops::minps(blue[i], green[i]), red[i]);
    }
    V chroma[N], inverseChroma[N];
    for (int i = 0; i < N; ++i) {
        chroma[i] = hi[i] - lo[i];
        l[i] = 0.5f * (hi[i] + lo[i]);
    }
    for (int i = 0; i < N; ++i)
        inverseChroma[i] = chroma[i] > 0.0f ? one / Ops::maxps(tiny, chroma[i]) : zero;
    for (int i = 0; i < N; ++i) {
        const V denominator = l[i] > 0.5f ? (2.0f - hi[i]) - lo[i] : hi[i] + lo[i];
        s[i] = chroma[i] > 0.0f ? chroma[i] / Ops::maxps(tiny, denominator) : zero;
    }
    for (int i = 0; i < N; ++i) {
        const V r = red[i], g = green[i], b = blue[i];
        const V fromRed = (g - b) * inverseChroma[i];
        const V fromGreen = (b - r) * inverseChroma[i] + 2.0f;
        const V fromBlue = (r - g) * inverseChroma[i] + 4.0f;
        V sixths = hi[i] == r ? fromRed : (hi[i] == g ? fromGreen : fromBlue);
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
    const auto component = [&](int i, float offset) {
        V k = offset + twelfths[i];
        k = k >= 12.0f ? k - 12.0f : k;
        const V ramp = Ops::minps(9.0f - k, k - 3.0f);
        const V limited = Ops::maxps(Ops::minps(one, ramp), Lanes::splat<V>(-1.0f));
        return l2[i] - a[i] * limited;
    };
    for (int i = 0; i < N; ++i) {
        red[i] = component(i, 0.0f);
        green[i] = component(i, 8.0f);
        blue[i] = component(i, 4.0f);
    }
}

template <class V>
inline void adjustUnitHslLanes(V& red, V& green, V& blue, HslShift shift)
{
    V r[1] = {red}, g[1] = {green}, b[1] = {blue};
    adjustUnitHslLanes(r, g, b, shift);
    red = r[0];
    green = g[0];
    blue = b[0];
}

template <class V>
inline void adjustHslLanes(V& red, V& green, V& blue, HslShift shift)
{
    using Ops = LaneOps<V>;
    const V zero{};
    const V one = Lanes::splat<V>(1.0f);
    red = Ops::minps(one, Ops::maxps(zero, red));
    green = Ops::minps(one, Ops::maxps(zero, green));
    blue = Ops::minps(one, Ops::maxps(zero, blue));
    adjustUnitHslLanes(red, green, blue, shift);
}

} // namespace Vornik::QuelmCpu
