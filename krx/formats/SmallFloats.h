#pragma once
// The engine's conversions to float of IEEE binary16 (the system's one conversion, in the
// image library's header-only half float) and of the unsigned floats of packed formats that
// share its 5-bit exponent. Exact: denormals, infinities and NaNs with their mantissa included.
#include "image/surfaces/HalfFloat.h"

#include <bit>
#include <cmath>
#include <cstdint>

// An unsigned float of a 5-bit exponent (bias 15) above a mantissa of `MantissaBits` bits.
template <uint32_t MantissaBits>
inline float krxUnsignedSmallFloat(uint32_t bits)
{
    const uint32_t exponent = (bits >> MantissaBits) & 0x1F;
    const uint32_t mantissa = bits & ((1u << MantissaBits) - 1);
    if (exponent == 0) // zero and denormals
        return float(mantissa) * std::ldexp(1.0f, -14 - int(MantissaBits));
    if (exponent == 31) // infinity, or NaN with its mantissa kept
        return std::bit_cast<float>(0x7F800000u | (mantissa << (23 - MantissaBits)));
    return std::bit_cast<float>(((exponent + 112) << 23) | (mantissa << (23 - MantissaBits)));
}

inline float krxHalfToFloat(uint16_t half)
{
    return Zelk::Surfaces::halfToFloat(half);
}
