#pragma once

// The HSL adjustment of one texel per lane, written once for Lanes4 and Lanes8 (included by the
// file of each instruction set). Operation for operation the scalar loop of Hsl.cpp:
// std::max(a, b) is a < b ? b : a, that is maxps(b, a) NaNs included, and std::min(a, b) is
// minps(b, a); the selects replace its conditional expressions.
#include "platform/quelm_engine/src/kernels/FxMapLanes.h"
#include "platform/quelm_engine/src/kernels/HslRows.h"

namespace Vornik::QuelmCpu {

// Channels already in [0, 1] (not NaN), which the clamp leaves as they are: codes over their
// maximum.
template <class V>
inline void adjustUnitHslLanes(V& red, V& green, V& blue, HslShift shift)
{
    using Ops = LaneOps<V>;
    const V zero{};
    const V one = Lanes::splat<V>(1.0f);
    const V tiny = Lanes::splat<V>(1e-30f);
    const V r = red, g = green, b = blue;
    const V hi = Ops::maxps(Ops::maxps(b, g), r);
    const V lo = Ops::minps(Ops::minps(b, g), r);
    const V chroma = hi - lo;
    const V l = 0.5f * (hi + lo);
    const auto chromatic = chroma > 0.0f;
    const V inverseChroma = chromatic ? one / Ops::maxps(tiny, chroma) : zero;
    const V denominator = l > 0.5f ? (2.0f - hi) - lo : hi + lo;
    const V s = chromatic ? chroma / Ops::maxps(tiny, denominator) : zero;
    const V fromRed = (g - b) * inverseChroma;
    const V fromGreen = (b - r) * inverseChroma + 2.0f;
    const V fromBlue = (r - g) * inverseChroma + 4.0f;
    V sixths = hi == r ? fromRed : (hi == g ? fromGreen : fromBlue);
    sixths = sixths < 0.0f ? sixths + 6.0f : sixths;
    V h2 = sixths / 6.0f + shift.hue;
    h2 = h2 >= 1.0f ? h2 - 1.0f : h2;
    const V s2 = Ops::minps(one, Ops::maxps(zero, s + shift.saturation));
    const V l2 = Ops::minps(one, Ops::maxps(zero, l + shift.lightness));
    const V a = s2 * Ops::minps(one - l2, l2);
    const V twelfths = 12.0f * h2;
    const auto component = [&](float offset) {
        V k = offset + twelfths;
        k = k >= 12.0f ? k - 12.0f : k;
        const V ramp = Ops::minps(9.0f - k, k - 3.0f);
        const V limited = Ops::maxps(Ops::minps(one, ramp), Lanes::splat<V>(-1.0f));
        return l2 - a * limited;
    };
    red = component(0.0f);
    green = component(8.0f);
    blue = component(4.0f);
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
