#pragma once
// The 17 pattern shapes of FX-map quadrants, with anti-aliased hard edges.

#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// Pattern shapes of FX-map quadrants, numbers 0-16 (the record writes larger numbers as 0).
inline constexpr uint32_t fxMapShapeCount = 17;

// Shape S at local coordinates (u, v) inside the pattern square [-1, 1]^2 (the caller gives 0
// outside it), with variation w = "patternsuppl" and e = one pixel in local units, over which
// the hard edges (disc, brick, crescent, capsule) are anti-aliased: coverage =
// clamp(f / e + 0.5, 0, 1) of the edge function f (positive inside, in local units).
// With r = sqrt(u^2 + v^2) and m = max(|u|, |v|):
//   0 square 1; 1 disc f = 1 - r; 2 paraboloid max(0, 1 - r^2); 3 bell r < 1 ? (1 + cos pi r) / 2 : 0;
//   4 gaussian exp(-4.5 r^2); 5 thorn max(0, 1 - r)^(2 + 6w); 6 pyramid max(0, 1 - m);
//   7 brick f = 1 - (0.05 + 0.45w) - m; 8 gradation (u + 1) / 2; 9 waves (1 + cos(pi (1 + 7w) u)) / 2;
//   10 half bell bell(r) for v <= 0, else 0; 11 ridged bell 1 - |2 bell(r) - 1|;
//   12 crescent max(0, disc(u, v) - disc((u - 0.3 - 0.4w) / 0.9, v / 0.9)), the second disc's
//      edge function scaled back by 0.9; 13 capsule f = 1 - w/2 - (distance to the segment
//      (-w/2, 0)-(w/2, 0)); 14 cone max(0, 1 - r); 15 gradation with offset fract((u + 1) / 2 + w);
//   16 hemisphere sqrt(max(0, 1 - r^2)).
namespace FxMapShapeMath {

// invPixel = 1 / e: a product per lane instead of a division.
template <class V>
inline V edge(V f, float invPixel)
{
    return Lanes::clamp(f * invPixel + 0.5f, 0.0f, 1.0f);
}

template <class V>
inline V radius(V u, V v)
{
    return Lanes::sqrt(u * u + v * v);
}

// bell(r) from s = r^2 (the series in s needs no root).
template <class V>
inline V bellOfSquare(V s)
{
    return s < 1.0f ? (1.0f + Lanes::cosPiOfRoot(s)) * 0.5f : V{};
}

} // namespace FxMapShapeMath

// Four or eight pixels at once (lanes of u and v), with invE = 1 / e; exp, pow and cos are
// the lane polynomials.
template <uint32_t S, class V>
inline V fxMapShapeOf(V u, V v, float w, float invE)
{
    using namespace FxMapShapeMath;
    const V zero{};
    if constexpr (S == 0) {
        return zero + 1.0f;
    } else if constexpr (S == 1) {
        return edge(1.0f - radius(u, v), invE);
    } else if constexpr (S == 2) {
        return Lanes::max(zero, 1.0f - (u * u + v * v));
    } else if constexpr (S == 3) {
        return bellOfSquare(u * u + v * v);
    } else if constexpr (S == 4) {
        return Lanes::exp(-4.5f * (u * u + v * v));
    } else if constexpr (S == 5) {
        const V base = Lanes::max(zero, 1.0f - radius(u, v));
        const V power = Lanes::max((2.0f + 6.0f * w) * Lanes::log(base), Lanes::splat<V>(-87.0f));
        return base > 0.0f ? Lanes::exp(power) : zero;
    } else if constexpr (S == 6) {
        return Lanes::max(zero, 1.0f - Lanes::max(Lanes::abs(u), Lanes::abs(v)));
    } else if constexpr (S == 7) {
        return edge(1.0f - (0.05f + 0.45f * w) - Lanes::max(Lanes::abs(u), Lanes::abs(v)), invE);
    } else if constexpr (S == 8) {
        return (u + 1.0f) * 0.5f;
    } else if constexpr (S == 9) {
        return (1.0f + Lanes::cosPi((1.0f + 7.0f * w) * u)) * 0.5f;
    } else if constexpr (S == 10) {
        return v <= 0.0f ? bellOfSquare(u * u + v * v) : zero;
    } else if constexpr (S == 11) {
        return 1.0f - Lanes::abs(2.0f * bellOfSquare(u * u + v * v) - 1.0f);
    } else if constexpr (S == 12) {
        const V outer = edge(1.0f - radius(u, v), invE);
        constexpr float inv09 = float(1.0 / 0.9);
        const V su = (u - 0.3f - 0.4f * w) * inv09;
        const V sv = v * inv09;
        const V inner = edge(0.9f * (1.0f - radius(su, sv)), invE);
        return Lanes::max(zero, outer - inner);
    } else if constexpr (S == 13) {
        const float half = 0.5f * w;
        const V du = Lanes::max(zero, Lanes::abs(u) - half);
        return edge(1.0f - half - radius(du, v), invE);
    } else if constexpr (S == 14) {
        return Lanes::max(zero, 1.0f - radius(u, v));
    } else if constexpr (S == 15) {
        const V t = (u + 1.0f) * 0.5f + w;
        return t - Lanes::floor(t);
    } else {
        static_assert(S == 16);
        return Lanes::sqrt(Lanes::max(zero, 1.0f - (u * u + v * v)));
    }
}

} // namespace Vornik::QuelmCpu
