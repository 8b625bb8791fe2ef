#pragma once

// Component rules and row walkers shared by the pixel operations of Surface. Internal to
// the image library.

#include "image/surfaces/HalfFloat.h"
#include "image/surfaces/Surface.h"

#include <cmath>
#include <cstdint>

namespace Zelk::Surfaces::Pixels {

// Component traits: storage type, opaque alpha value, grey of three colour channels.
struct U8
{
    using T = uint8_t;
    static constexpr SurfaceFormat type = PF_LUM8;
    static T opaque() { return 255; }
    static T grey(T c0, T c1, T c2) { return T(((uint32_t(c0) + c1 + c2) * 21845u + 32000u) >> 16); }
};

struct U16
{
    using T = uint16_t;
    static constexpr SurfaceFormat type = PF_LUM16;
    static T opaque() { return 65535; }
    static T grey(T c0, T c1, T c2) { return T((uint32_t(c0) + c1 + c2 + 1u) / 3u); }
};

struct F32
{
    using T = float;
    static constexpr SurfaceFormat type = PF_LUM32F;
    static T opaque() { return 1.0f; }
    static T grey(T c0, T c1, T c2) { return ((c1 + c0) + c2) * 0.33333334f; }
};

struct F16
{
    using T = uint16_t;
    static constexpr SurfaceFormat type = PF_LUM16F;
    static T opaque() { return 0x3C00; }
    static T grey(T c0, T c1, T c2)
    {
        return Maths::floatToHalf(F32::grey(halfToFloat(c0), halfToFloat(c1), halfToFloat(c2)));
    }
};

// Calls fn with the traits of the surface's component type; false for none.
template <typename Fn>
bool dispatchComponent(SurfaceFormat format, Fn&& fn)
{
    switch (getComponentType(format)) {
    case PF_LUM8: fn(U8{}); return true;
    case PF_LUM16: fn(U16{}); return true;
    case PF_LUM16F: fn(F16{}); return true;
    case PF_LUM32F: fn(F32{}); return true;
    default: return false;
    }
}

// Visits the pixels of equally sized surfaces row by row, each following its own stride.
template <typename S, typename D, typename Rule>
void walkPixels(const Surface& source, Surface& target, unsigned sourceChannels, unsigned targetChannels, Rule&& rule)
{
    if (!source.pixels || !target.pixels)
        return;
    for (uint32_t y = 0; y < source.desc.height; ++y) {
        const S* s = reinterpret_cast<const S*>(source.row(y));
        D* d = reinterpret_cast<D*>(target.row(y));
        for (uint32_t x = 0; x < source.desc.width; ++x, s += sourceChannels, d += targetChannels)
            rule(s, d);
    }
}

// Float rounding to integers: half-up after clamping; NaN gives 0.
// Written as selects so that row loops vectorise; NaN fails x > 0 and becomes 0.
inline uint8_t floatToU8(float x)
{
    x = x > 0.0f ? x : 0.0f;
    x = x < 1.0f ? x : 1.0f;
    return uint8_t(int32_t(x * 255.0f + 0.5f));
}

inline uint16_t floatToU16(float x)
{
    x = x > 0.0f ? x : 0.0f;
    x = x < 1.0f ? x : 1.0f;
    return uint16_t(int32_t(x * 65535.0f + 0.5f));
}

inline uint8_t halfToU8(uint16_t h)
{
    if (h == 0 || (h & 0x8000u))
        return 0;
    if (h >= 0x3C00u)
        return 255;
    return uint8_t(((h & 0x3FFu) | 0x400u) >> (17 - (h >> 10)));
}

inline uint16_t halfToU16(uint16_t h)
{
    if (h == 0 || (h & 0x8000u))
        return 0;
    if (h >= 0x3C00u)
        return 65535;
    const uint32_t e = h >> 10;
    const uint32_t m = (h & 0x3FFu) | 0x400u;
    return uint16_t(h < 0x2400u ? m >> (9 - e) : m << (e - 9));
}

constexpr float kInv255 = 0.003921569f;
constexpr float kInv65535 = 1.5259022e-5f;

inline uint16_t u8ToHalf(uint8_t v)
{
    return floatToHalfTruncated(float(v) * kInv255);
}

inline uint16_t u16ToHalf(uint16_t v)
{
    const uint16_t w = v == 1 ? 0 : v;
    return floatToHalfTruncated(float(w) * kInv65535);
}

} // namespace Zelk::Surfaces::Pixels
