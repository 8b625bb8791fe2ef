#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Four floats in one SSE2 register (GCC vector extension): the FX-map rasteriser evaluates
// four pixels of a row at once. Every function gives per lane exactly what its scalar
// namesake in <cmath>/<algorithm> gives (signed zeros and NaN included), except exp, log,
// cosPi and cosPiOfRoot: polynomials within a few units in the last place on the ranges the
// pattern shapes use (absolute error below 1e-6 there).
using Lanes4 = float __attribute__((vector_size(16)));
using LaneInts4 = int32_t __attribute__((vector_size(16)));

namespace Lanes {

inline Lanes4 splat(float x)
{
    return Lanes4{x, x, x, x};
}

inline Lanes4 sqrt(Lanes4 x)
{
    return _mm_sqrt_ps(x);
}

// std::max(a, b) = a < b ? b : a, which is maxps with the operands swapped.
inline Lanes4 max(Lanes4 a, Lanes4 b)
{
    return _mm_max_ps(b, a);
}

// std::min(a, b) = b < a ? b : a.
inline Lanes4 min(Lanes4 a, Lanes4 b)
{
    return _mm_min_ps(b, a);
}

// std::clamp(x, lo, hi) = x < lo ? lo : (hi < x ? hi : x).
inline Lanes4 clamp(Lanes4 x, float lo, float hi)
{
    const Lanes4 upper = _mm_min_ps(splat(hi), x);
    return x < lo ? splat(lo) : upper;
}

inline Lanes4 abs(Lanes4 x)
{
    return _mm_andnot_ps(splat(-0.0f), x);
}

// Exact for |x| < 2^31 (larger floats are integers already).
inline Lanes4 floor(Lanes4 x)
{
    const Lanes4 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    return t > x ? t - 1.0f : t;
}

// The nearest integer (ties to even) for |x| < 2^22: adding 1.5 * 2^23 leaves no fraction bits.
inline Lanes4 round(Lanes4 x)
{
    return (x + 12582912.0f) - 12582912.0f;
}

// 2^n for integral n in [-127, 128) (n = -127 gives 0).
inline Lanes4 powerOfTwo(Lanes4 n)
{
    const LaneInts4 bits = (__builtin_convertvector(n, LaneInts4) + 127) << 23;
    return std::bit_cast<Lanes4>(bits);
}

// e^x for x in [-87, 88] (2^n stays a normal float): x = n ln 2 + f with |f| <= ln 2 / 2
// (ln 2 split in two parts so that n ln 2 is exact), e^f = 1 + f + f^2 P(f) with a degree-5
// minimax P, times 2^n.
inline Lanes4 exp(Lanes4 x)
{
    const Lanes4 n = round(x * 1.44269504088896341f);
    const Lanes4 f = (x - n * 0.693359375f) - n * -2.12194440e-4f;
    Lanes4 p = 1.9875691500e-4f * f + 1.3981999507e-3f;
    p = p * f + 8.3334519073e-3f;
    p = p * f + 4.1665795894e-2f;
    p = p * f + 1.6666665459e-1f;
    p = p * f + 5.0000001201e-1f;
    return ((p * (f * f) + f) + 1.0f) * powerOfTwo(n);
}

// ln x for x > 0: x = m 2^k with m in [sqrt(1/2), sqrt(2)), ln m = g - g^2/2 + g^3 P(g)
// with g = m - 1 and a degree-8 minimax P; plus k ln 2 (split in two parts).
inline Lanes4 log(Lanes4 x)
{
    x = max(x, splat(1.17549435e-38f)); // the smallest normal float
    LaneInts4 bits = std::bit_cast<LaneInts4>(x);
    Lanes4 k = __builtin_convertvector((bits >> 23) - 126, Lanes4);
    bits = (bits & 0x007fffff) | 0x3f000000; // the mantissa in [1/2, 1)
    const Lanes4 m = std::bit_cast<Lanes4>(bits);
    const auto small = m < 0.707106781186547524f;
    k = small ? k - 1.0f : k;
    const Lanes4 g = small ? (m + m) - 1.0f : m - 1.0f;
    const Lanes4 g2 = g * g;
    Lanes4 p = 7.0376836292e-2f * g - 1.1514610310e-1f;
    p = p * g + 1.1676998740e-1f;
    p = p * g - 1.2420140846e-1f;
    p = p * g + 1.4249322787e-1f;
    p = p * g - 1.6668057665e-1f;
    p = p * g + 2.0000714765e-1f;
    p = p * g - 2.4999993993e-1f;
    p = p * g + 3.3333331174e-1f;
    Lanes4 y = p * g * g2 + k * -2.12194440e-4f;
    y = y - 0.5f * g2;
    return (g + y) + k * 0.693359375f;
}

// cos(pi x) for |x| < 2^22: x reduced exactly to y in [-1, 1] (period 2), then
// cos(pi y) = sin(pi (1/2 - |y|)), the sine as its Taylor series to degree 13 (|z| <= pi/2).
inline Lanes4 cosPi(Lanes4 x)
{
    const Lanes4 y = x - 2.0f * round(x * 0.5f);
    const Lanes4 z = (0.5f - abs(y)) * 3.14159265358979323846f;
    const Lanes4 z2 = z * z;
    Lanes4 p = z2 * float(1.0 / 6227020800.0) - float(1.0 / 39916800.0);
    p = p * z2 + float(1.0 / 362880.0);
    p = p * z2 - float(1.0 / 5040.0);
    p = p * z2 + float(1.0 / 120.0);
    p = p * z2 - float(1.0 / 6.0);
    return z + z * (z2 * p);
}

// cos(pi sqrt(s)) for s in [0, 1] without the root: its Taylor series in s,
// sum over k of (-pi^2 s)^k / (2k)!, to degree 10 (the next term is below 1e-10).
inline Lanes4 cosPiOfRoot(Lanes4 s)
{
    Lanes4 p = s * float(3.6047307974624982e-09) + float(-1.3878952462213761e-07);
    p = p * s + float(4.3030695870329439e-06);
    p = p * s + float(-0.00010463810492484565);
    p = p * s + float(0.0019295743094039221);
    p = p * s + float(-0.025806891390014051);
    p = p * s + float(0.23533063035889312);
    p = p * s + float(-1.3352627688545893);
    p = p * s + float(4.0587121264167676);
    p = p * s + float(-4.934802200544679);
    p = p * s + float(1);
    return p;
}

} // namespace Lanes

} // namespace Vornik::QuelmCpu
