#pragma once

namespace Zelk::Cooker::Detail {

// The fixed single-precision approximations that cook-time folding uses instead of the
// standard library, so that folded constants are the same on every build. Each operation is
// rounded to single precision in the order written (FastMath.cpp is compiled without
// floating-point contraction). A NaN argument gives NaN where the approximation would read
// it as an integer.

// e^x: 0 below the smallest normal exponent, +infinity above 2^127.
float fastExp(float x);
// 2^x, the exponent clamped to -126 ... 126.
float fastExp2(float x);
// ln x; 0 for x <= 0.
float fastLog(float x);
// log2 x; 0 for x <= 0.
float fastLog2(float x);
// a^b through fastExp and fastLog; 0 for a = 0, for a negative a the sign of an odd integer b
// and 0 for a b that is not an integer.
float fastPow(float a, float b);
// 0 for a negative x, else the square root (-0 stays -0, NaN stays NaN).
float guardedSqrt(float x);

} // namespace Zelk::Cooker::Detail
