#pragma once

#include <cstdint>

namespace Zelk::Maths {

// IEEE 754 binary16 bits of x. Rounds by adding half an ulp to the magnitude (ties away
// from zero), saturates at infinity, keeps the sign; NaN gives 0x7E00.
uint16_t floatToHalf(float x);

} // namespace Zelk::Maths

namespace Zelk::Surfaces {

// Exact binary16 to binary32 (denormals, infinities and NaNs included).
float halfToFloat(uint16_t h);

// Truncating float to half; right only for magnitudes from 2^-14 up to the half range.
uint16_t floatToHalfTruncated(float x);

} // namespace Zelk::Surfaces
