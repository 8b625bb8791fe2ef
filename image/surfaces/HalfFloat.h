#pragma once

// The system's one conversion between IEEE 754 binary16 and binary32. Header-only and free of
// Qt, so that the render engine, which links nothing of the image library, uses it too.
#include <bit>
#include <cstdint>

namespace Zelk::Maths {

// IEEE 754 binary16 bits of x. Rounds by adding half an ulp to the magnitude (ties away
// from zero), saturates at infinity, keeps the sign; NaN gives 0x7E00.
inline uint16_t floatToHalf(float x)
{
    const uint32_t a = std::bit_cast<uint32_t>(x);
    const uint16_t sign = uint16_t((a & 0x80000000u) >> 16);
    const uint32_t b = a & 0x7FFFFFFFu;
    if (b > 0x7F7FFFFFu)
        return sign | (b == 0x7F800000u ? 0x7C00 : 0x7E00);
    // 2^-112 moves the exponent bias from 127 to 15; denormals come out of the product.
    const float scaled = std::bit_cast<float>(b & ~0xFFFu) * std::bit_cast<float>(0x07800000u);
    uint32_t d = std::bit_cast<uint32_t>(scaled) + 0x1000u;
    if (d > 0x0F800000u)
        d = 0x0F800000u;
    return sign | uint16_t(d >> 13);
}

} // namespace Zelk::Maths

namespace Zelk::Surfaces {

// Exact binary16 to binary32 (denormals, infinities and NaNs with their mantissa included).
inline float halfToFloat(uint16_t h)
{
    const float magnitude = std::bit_cast<float>(uint32_t(h & 0x7FFFu) << 13) * std::bit_cast<float>(0x77800000u);
    uint32_t bits = std::bit_cast<uint32_t>(magnitude);
    if (magnitude >= 65536.0f)
        bits |= 0x7F800000u;
    if (h & 0x8000u)
        bits |= 0x80000000u;
    return std::bit_cast<float>(bits);
}

// Truncating float to half; right only for magnitudes from 2^-14 up to the half range.
inline uint16_t floatToHalfTruncated(float x)
{
    const uint32_t f = std::bit_cast<uint32_t>(x);
    return uint16_t(((f >> 16) & 0xC000u) | ((f >> 13) & 0x3FFFu));
}

} // namespace Zelk::Surfaces

namespace Zelk::ColorManagement {

// The colour library's names of the same conversion.
using Zelk::Maths::floatToHalf;
using Zelk::Surfaces::halfToFloat;

} // namespace Zelk::ColorManagement
