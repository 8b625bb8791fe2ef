#pragma once
// Four-float lanes and their exact and polynomial maths for the FX-map rasteriser's rows.

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Four floats in one SSE2 register (GCC vector extension): the FX-map rasteriser evaluates
// four pixels of a row at once; FxMapLanes8.h adds eight in one AVX register for the code
// compiled for AVX2. Every function gives per lane exactly what its scalar namesake in
// <cmath>/<algorithm> gives (signed zeros and NaN included), except exp, log, cosPi and
// cosPiOfRoot: polynomials within a few units in the last place on the ranges the pattern
// shapes use (absolute error below 1e-6 there). The polynomials are written once for any lane
// count: every lane goes through the same single-precision operations in the same order
// (no contraction to FMA), so four and eight lanes give the same bits.
using Lanes4 = float __attribute__((vector_size(16)));
using LaneInts4 = int32_t __attribute__((vector_size(16)));

// Count integer codes of type Code in one vector, for the row loops that widen codes into
// float lanes (an alias template cannot carry a dependent vector size).
template <class Code, std::size_t Count>
struct CodeVector {
    typedef Code type __attribute__((vector_size(sizeof(Code) * Count)));
};

// The operations that need instructions of their width: specialised per lane type.
template <class V>
struct LaneOps;

template <>
struct LaneOps<Lanes4> {
    using Ints = LaneInts4;
    static Lanes4 sqrt(Lanes4 x) { return _mm_sqrt_ps(x); }
    // a < b ? a : b and a > b ? a : b per lane, NaNs included (minps, maxps).
    static Lanes4 minps(Lanes4 a, Lanes4 b) { return _mm_min_ps(a, b); }
    static Lanes4 maxps(Lanes4 a, Lanes4 b) { return _mm_max_ps(a, b); }
    // The integral part as a float, for |x| < 2^31.
    static Lanes4 truncate(Lanes4 x) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(x)); }
    // Bit j set when lane j of a mask (all bits or none) is set.
    static uint32_t bits(LaneInts4 mask) { return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(__m128i(mask)))); }
};

namespace Lanes {

// x in every lane (x - 0 is x for every float, -0 and NaN included).
template <class V>
inline V splat(float x)
{
    return x - V{};
}

template <class V>
inline V sqrt(V x)
{
    return LaneOps<V>::sqrt(x);
}

// std::max(a, b) = a < b ? b : a, which is maxps with the operands swapped.
template <class V>
inline V max(V a, V b)
{
    return LaneOps<V>::maxps(b, a);
}

// std::min(a, b) = b < a ? b : a.
template <class V>
inline V min(V a, V b)
{
    return LaneOps<V>::minps(b, a);
}

// std::clamp(x, lo, hi) = x < lo ? lo : (hi < x ? hi : x).
template <class V>
inline V clamp(V x, float lo, float hi)
{
    const V upper = LaneOps<V>::minps(splat<V>(hi), x);
    return x < lo ? splat<V>(lo) : upper;
}

template <class V>
inline V abs(V x)
{
    using Ints = typename LaneOps<V>::Ints;
    return std::bit_cast<V>(std::bit_cast<Ints>(x) & 0x7fffffff);
}

// Exact for |x| < 2^31 (larger floats are integers already).
template <class V>
inline V floor(V x)
{
    const V t = LaneOps<V>::truncate(x);
    return t > x ? t - 1.0f : t;
}

// The nearest integer (ties to even) for |x| < 2^22: adding 1.5 * 2^23 leaves no fraction bits.
template <class V>
inline V round(V x)
{
    return (x + 12582912.0f) - 12582912.0f;
}

// 2^n for integral n in [-127, 128) (n = -127 gives 0).
template <class V>
inline V powerOfTwo(V n)
{
    using Ints = typename LaneOps<V>::Ints;
    const Ints bits = (__builtin_convertvector(n, Ints) + 127) << 23;
    return std::bit_cast<V>(bits);
}

// e^x for x in [-87, 88] (2^n stays a normal float): x = n ln 2 + f with |f| <= ln 2 / 2
// (ln 2 split in two parts so that n ln 2 is exact), e^f = 1 + f + f^2 P(f) with a degree-5
// minimax P, times 2^n.
template <class V>
inline V exp(V x)
{
    const V n = round(x * 1.44269504088896341f);
    const V f = (x - n * 0.693359375f) - n * -2.12194440e-4f;
    V p = 1.9875691500e-4f * f + 1.3981999507e-3f;
    p = p * f + 8.3334519073e-3f;
    p = p * f + 4.1665795894e-2f;
    p = p * f + 1.6666665459e-1f;
    p = p * f + 5.0000001201e-1f;
    return ((p * (f * f) + f) + 1.0f) * powerOfTwo(n);
}

// ln x for x > 0: x = m 2^k with m in [sqrt(1/2), sqrt(2)), ln m = g - g^2/2 + g^3 P(g)
// with g = m - 1 and a degree-8 minimax P; plus k ln 2 (split in two parts).
template <class V>
inline V log(V x)
{
    using Ints = typename LaneOps<V>::Ints;
    x = max(x, splat<V>(1.17549435e-38f)); // the smallest normal float
    Ints bits = std::bit_cast<Ints>(x);
    V k = __builtin_convertvector((bits >> 23) - 126, V);
    bits = (bits & 0x007fffff) | 0x3f000000; // the mantissa in [1/2, 1)
    const V m = std::bit_cast<V>(bits);
    const auto small = m < 0.707106781186547524f;
    k = small ? k - 1.0f : k;
    const V g = small ? (m + m) - 1.0f : m - 1.0f;
    const V g2 = g * g;
    V p = 7.0376836292e-2f * g - 1.1514610310e-1f;
    p = p * g + 1.1676998740e-1f;
    p = p * g - 1.2420140846e-1f;
    p = p * g + 1.4249322787e-1f;
    p = p * g - 1.6668057665e-1f;
    p = p * g + 2.0000714765e-1f;
    p = p * g - 2.4999993993e-1f;
    p = p * g + 3.3333331174e-1f;
    V y = p * g * g2 + k * -2.12194440e-4f;
    y = y - 0.5f * g2;
    return (g + y) + k * 0.693359375f;
}

// cos(pi x) for |x| < 2^22: x reduced exactly to y in [-1, 1] (period 2), then
// cos(pi y) = sin(pi (1/2 - |y|)), the sine as its Taylor series to degree 13 (|z| <= pi/2).
template <class V>
inline V cosPi(V x)
{
    const V y = x - 2.0f * round(x * 0.5f);
    const V z = (0.5f - abs(y)) * 3.14159265358979323846f;
    const V z2 = z * z;
    V p = z2 * float(1.0 / 6227020800.0) - float(1.0 / 39916800.0);
    p = p * z2 + float(1.0 / 362880.0);
    p = p * z2 - float(1.0 / 5040.0);
    p = p * z2 + float(1.0 / 120.0);
    p = p * z2 - float(1.0 / 6.0);
    return z + z * (z2 * p);
}

// cos(pi sqrt(s)) for s in [0, 1] without the root: its Taylor series in s,
// sum over k of (-pi^2 s)^k / (2k)!, to degree 10 (the next term is below 1e-10).
template <class V>
inline V cosPiOfRoot(V s)
{
    V p = s * float(3.6047307974624982e-09) + float(-1.3878952462213761e-07);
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
