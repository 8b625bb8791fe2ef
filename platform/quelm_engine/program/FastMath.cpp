/*
 * Computes exp, ln, log2, 2^x and pow in single precision by splitting the argument into a whole
 * exponent, handled through the float's bits, and a small remainder fed to a polynomial. fastPow
 * goes through fastLog and fastExp, and fastLog2 scales the result of fastLog. The functions keep
 * no state, so they may be called in any order.
 */
#include "platform/quelm_engine/program/FastMath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Vornik::QuelmCpu {

namespace {

float floatOfBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// 2^a for an integral a in [-127, 128], from its exponent bits.
float exponentPower(float a)
{
    // The biased exponent lands in bits 23 to 30 over an empty mantissa: a = 1 gives 128 << 23 =
    // 0x40000000, which is 2.0.
    const int32_t e = static_cast<int32_t>(a) + 127;
    return floatOfBits(static_cast<uint32_t>(e) << 23);
}

} // namespace

float fastExp(float x)
{
    const float a = std::floor(x * floatOfBits(0x3FB8AA3Bu));
    // NaN leaves here because the negated test further down would be true for it and return 0.
    if (std::isnan(a)) {
        return a;
    }
    // Overflow first: the exponent bits of a beyond 127 would wrap into the sign.
    if (a > 127.0f) {
        return std::numeric_limits<float>::infinity();
    }
    if (!(a + 127.0f > 0.0f)) {
        return 0.0f;
    }
    const float r = (x - a * floatOfBits(0x3F317200u)) - a * floatOfBits(0x35BFBE8Eu);
    float p = floatOfBits(0x39907835u) * r + floatOfBits(0x3AAAF7B5u);
    p = p * r + floatOfBits(0x3C09475Du);
    p = p * r + floatOfBits(0x3D2A9D49u);
    p = p * r + floatOfBits(0x3E2AAB20u);
    p = p * r + floatOfBits(0x3EFFFFFDu);
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    return p * exponentPower(a);
}

float fastLog(float x)
{
    if (std::isnan(x)) {
        return x;
    }
    if (x <= 0.0f) {
        return 0.0f;
    }
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    // Forcing the exponent field to 126 puts m in [0.5, 1), and e makes up the rest: 8.0 has
    // exponent field 130, so m = 0.5 and e = 4.
    const float m = floatOfBits((bits & ~((1u << 30) | (1u << 23))) | 0x3F000000u);
    const float a = 1.0f - m;
    const float e = static_cast<float>(static_cast<int32_t>(bits >> 23) - 126);
    float p = floatOfBits(0x3FDFE28Eu) * a - floatOfBits(0x401F5AF7u);
    p = p * a + floatOfBits(0x3FFE0193u);
    p = p * a - floatOfBits(0x3F198181u);
    p = p * a + floatOfBits(0x3EAF548Du);
    p = p * a + floatOfBits(0x3E33A0AFu);
    p = p * a + floatOfBits(0x3E80FB87u);
    p = p * a + floatOfBits(0x3EAAA11Cu);
    p = p * a + floatOfBits(0x3F000010u);
    p = p * a + 1.0f;
    return p * -a + e * floatOfBits(0x3F317218u);
}

float fastLog2(float x)
{
    if (x <= 0.0f) {
        return 0.0f;
    }
    return fastLog(x) / floatOfBits(0x3F317218u);
}

float fastExp2(float x)
{
    // NaN passes both clamps, and converting it to an integer below would be undefined.
    if (std::isnan(x)) {
        return x;
    }
    if (x > 126.0f) {
        x = 126.0f;
    } else if (x < -126.0f) {
        x = -126.0f;
    }
    const float a = std::floor(x);
    const float r = (x - a) * floatOfBits(0x3F317218u);
    float p = r / 5040.0f + floatOfBits(0x3AB60B61u);
    p = p * r + floatOfBits(0x3C088889u);
    p = p * r + floatOfBits(0x3D2AAAABu);
    p = p * r + floatOfBits(0x3E2AAAABu);
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const uint32_t power = (static_cast<uint32_t>(static_cast<int32_t>(a) + 127) << 23) & 0x7F800000u;
    return p * floatOfBits(power);
}

float fastPow(float a, float b)
{
    const float c = std::fabs(a);
    const float r = fastExp(fastLog(c) * b);
    if (c == 0.0f) {
        return 0.0f;
    }
    if (!(a < 0.0f)) {
        return r;
    }
    if (b != std::floor(b)) {
        return 0.0f;  // also for a NaN exponent
    }
    // Floats of 2^24 and beyond are even integers.
    const bool odd = std::fabs(b) < 16777216.0f && (static_cast<int32_t>(b) & 1) != 0;
    // -2 to the power 3 takes the result for 2 and negates it, as 3 is odd. The bound on b also
    // keeps its integer conversion in range.
    return odd ? -r : r;
}

} // namespace Vornik::QuelmCpu
