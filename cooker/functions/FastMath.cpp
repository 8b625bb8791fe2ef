/*
 * Splits floats at the bit level: exponentials put a whole power of two into the exponent field
 * and evaluate a polynomial on the remainder, while the logarithm takes the field back out. The
 * base-2 logarithm and the power are built on those two. Constants are given as bit patterns, so
 * no decimal parsing can change them.
 */
#include "cooker/functions/FastMath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Zelk::Cooker::Detail {

namespace {

constexpr float fastMathConstant(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

} // namespace

float fastExp(float x)
{
    // For x = 1, a is 1 and b becomes 128 << 23, the bits of 2.0; the polynomial gives about 1.359
    // for the remainder 0.307, so the product is about 2.718.
    const float a = std::floor(x * fastMathConstant(0x3FB8AA3B));
    if (std::isnan(a))
        return std::numeric_limits<float>::quiet_NaN();
    // Below -127 the exponent field underflows (the result is 0), above 127 it overflows;
    // testing before the conversion keeps the conversion in range.
    if (a > 127.0f)
        return std::numeric_limits<float>::infinity();
    if (a < -127.0f)
        return 0.0f;
    const std::int32_t b = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(a) + 127) << 23);
    // Reached with a = -127, where the exponent field is 0.
    if (b <= 0)
        return 0.0f;
    // The first constant has enough trailing zero bits for its product with a to be exact, so the
    // second can restore the low part. Merging the two steps would lose that precision.
    const float r = (x - a * fastMathConstant(0x3F317200)) - a * fastMathConstant(0x35BFBE8E);
    float p = fastMathConstant(0x39907835) * r + fastMathConstant(0x3AAAF7B5);
    p = p * r + fastMathConstant(0x3C09475D);
    p = p * r + fastMathConstant(0x3D2A9D49);
    p = p * r + fastMathConstant(0x3E2AAB20);
    p = p * r + fastMathConstant(0x3EFFFFFD);
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    return p * std::bit_cast<float>(b);
}

float fastLog(float x)
{
    if (std::isnan(x))
        return x;
    if (x <= 0.0f)
        return 0.0f;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    // Forces the exponent field to 126, which puts m in [0.5, 1) with x = m * 2^e. For x = 8 the
    // field is 130, so e = 4 and m = 0.5.
    const float m = std::bit_cast<float>((bits & ~((1u << 30) | (1u << 23))) | 0x3F000000u);
    const float a = 1.0f - m;
    const std::int32_t e = static_cast<std::int32_t>(bits >> 23) - 126;
    float p = fastMathConstant(0x3FDFE28E) * a - fastMathConstant(0x401F5AF7);
    p = p * a + fastMathConstant(0x3FFE0193);
    p = p * a - fastMathConstant(0x3F198181);
    p = p * a + fastMathConstant(0x3EAF548D);
    p = p * a + fastMathConstant(0x3E33A0AF);
    p = p * a + fastMathConstant(0x3E80FB87);
    p = p * a + fastMathConstant(0x3EAAA11C);
    p = p * a + fastMathConstant(0x3F000010);
    p = p * a + 1.0f;
    return p * -a + static_cast<float>(e) * fastMathConstant(0x3F317218);
}

float fastLog2(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    return fastLog(x) / fastMathConstant(0x3F317218);
}

float fastExp2(float x)
{
    if (std::isnan(x))
        return x;
    if (x > 126.0f)
        x = 126.0f;
    if (x < -126.0f)
        x = -126.0f;
    const float a = std::floor(x);
    const float r = (x - a) * fastMathConstant(0x3F317218);
    float p = r / 5040.0f + fastMathConstant(0x3AB60B61);
    p = p * r + fastMathConstant(0x3C088889);
    p = p * r + fastMathConstant(0x3D2AAAAB);
    p = p * r + fastMathConstant(0x3E2AAAAB);
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    // After the clamp a + 127 lies in 1 ... 253, a normal exponent.
    const std::uint32_t scale = (static_cast<std::uint32_t>(static_cast<std::int32_t>(a) + 127) << 23) & 0x7F800000u;
    return p * std::bit_cast<float>(scale);
}

float fastPow(float a, float b)
{
    const float c = std::fabs(a);
    const float r = fastExp(fastLog(c) * b);
    if (c == 0.0f)
        return 0.0f;
    // Written as a negation so that a NaN base also leaves here, with the NaN that fastLog passed
    // on.
    if (!(a < 0.0f))
        return r;
    if (b != std::floor(b))
        return 0.0f;
    // Floats of magnitude 2^24 and above are even integers; below, the conversion is exact.
    const bool odd = std::fabs(b) < 16777216.0f && (static_cast<std::int32_t>(b) & 1) != 0;
    return odd ? -r : r;
}

float guardedSqrt(float x)
{
    return x < 0.0f ? 0.0f : std::sqrt(x);
}

} // namespace Zelk::Cooker::Detail
