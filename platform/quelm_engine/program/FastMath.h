#pragma once

// Single-precision approximations of exp, ln, log2, 2^x and pow with fixed coefficients:
// the formulas cook-time folding uses, so that a function program computes the values
// the folded constants of the same graph would have. Each operation is rounded to single
// precision in the order written (the library is compiled without contraction to FMA).
// A NaN argument gives NaN where the approximation would read it as an integer.

namespace Vornik::QuelmCpu {

// 0 below the smallest normal exponent, +infinity above 2^127.
float fastExp(float x);
// 0 for x <= 0.
float fastLog(float x);
float fastLog2(float x);
// The exponent is clamped to [-126, 126].
float fastExp2(float x);
// 0 when |a| is 0; a negative base needs an integral exponent, else the result is 0.
float fastPow(float a, float b);

} // namespace Vornik::QuelmCpu
