#pragma once
// The integer lattice the ::base module's procedural bodies draw on, as their rules compute it:
// the permutation hash of a cell, its random values, the classic gradient noise and the feature
// points of the cells around a point. Each operation is rounded as the interpreter rounds the
// module's own lattice functions, so that every rule built on them gives its body's bits.

#include "platform/mdl_runtime/src/evaluation/BaseRuleSupport.h"

#include <cstdint>

namespace mdlrt::natives {

struct Int3 {
    int x = 0, y = 0, z = 0;
};

// MDL's int addition: wraps at 32 bits.
inline int addInt(int a, int b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline Int3 operator+(Int3 a, Int3 b) { return {addInt(a.x, b.x), addInt(a.y, b.y), addInt(a.z, b.z)}; }
inline bool operator==(Int3 a, Int3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The module's permute: the polynomial (34 x + 1) x mod 289.
inline int permute(int x)
{
    int m = x % 289;
    if (m < 0)
        m += 289;
    return ((34 * m + 1) * m) % 289;
}

// The module's lattice_hash(c, salt) is permute(cellHash(c) + salt): the cell's part is shared by
// every salt.
inline int cellHash(Int3 c) { return permute(addInt(permute(addInt(permute(c.x), c.y)), c.z)); }
inline int latticeHash(Int3 c, int salt) { return permute(addInt(cellHash(c), salt)); }
// The module's lattice_random of the cell whose cellHash is `cell`.
inline float randomOf(int cell, int salt) { return static_cast<float>(permute(addInt(cell, salt))) / 289.0f; }
inline Int3 latticeCell(Float3 p) { return {toInt(std::floor(p.x)), toInt(std::floor(p.y)), toInt(std::floor(p.z))}; }
inline Float3 floatOf(Int3 c) { return {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)}; }
inline Float3 floorOf(Float3 p) { return {std::floor(p.x), std::floor(p.y), std::floor(p.z)}; }

inline float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline Float3 fade(Float3 t) { return {fade(t.x), fade(t.y), fade(t.z)}; }

inline float gradientDot(Int3 c, int salt, Float3 d)
{
    const int h = latticeHash(c, salt) % 12;
    const Float3 g = h < 4   ? Float3{h % 2 == 0 ? 1.0f : -1.0f, h < 2 ? 1.0f : -1.0f, 0.0f}
                     : h < 8 ? Float3{h % 2 == 0 ? 1.0f : -1.0f, 0.0f, h < 6 ? 1.0f : -1.0f}
                             : Float3{0.0f, h % 2 == 0 ? 1.0f : -1.0f, h < 10 ? 1.0f : -1.0f};
    return mathDot(g, d);
}

// The module's gradient_noise: the eight corner gradients of p's cell blended by the fade curve.
inline float gradientNoise(Float3 p, int salt)
{
    const Int3 c = latticeCell(p);
    const Float3 f = p - floorOf(p);
    const Float3 w = fade(f);
    auto corner = [&](int i, int j, int k) {
        return gradientDot(c + Int3{i, j, k}, salt,
                           f - Float3{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)});
    };
    const float x00 = mathLerp(corner(0, 0, 0), corner(1, 0, 0), w.x);
    const float x10 = mathLerp(corner(0, 1, 0), corner(1, 1, 0), w.x);
    const float x01 = mathLerp(corner(0, 0, 1), corner(1, 0, 1), w.x);
    const float x11 = mathLerp(corner(0, 1, 1), corner(1, 1, 1), w.x);
    return mathLerp(mathLerp(x00, x10, w.y), mathLerp(x01, x11, w.y), w.z);
}

// The module's metric_distance: 0 Euclidean, 1 Manhattan, 2 Chebyshev.
inline float metricDistance(Float3 d, int metric)
{
    if (metric == 1)
        return std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
    if (metric == 2)
        return mathMax(mathMax(std::fabs(d.x), std::fabs(d.y)), std::fabs(d.z));
    return mathLength(d);
}

// The feature points (the module's feature_point) and the hashes of the 27 cells around one
// cell, in the bodies' loop order: i, j, k from -1 to 1, k innermost. Neighbouring texels mostly
// fall in the same cell, so that a user keeps one per thread and refills it on a change of cell.
struct Neighbourhood {
    Int3 centre;
    bool valid = false;
    Float3 points[27];
    int hashes[27];

    // The offset of cell n from the centre.
    static Int3 offset(int n) { return {n / 9 - 1, n / 3 % 3 - 1, n % 3 - 1}; }

    void around(Int3 c)
    {
        if (valid && c == centre)
            return;
        for (int n = 0; n < 27; ++n) {
            const Int3 cell = c + offset(n);
            hashes[n] = cellHash(cell);
            points[n] =
                floatOf(cell) + Float3{randomOf(hashes[n], 11), randomOf(hashes[n], 12), randomOf(hashes[n], 13)};
        }
        centre = c;
        valid = true;
    }
};

} // namespace mdlrt::natives
