// The constants compiled code reads from the engine's constant record: a handful pinned by
// their bits, the record layout, and the polynomials they feed checked for accuracy
// (one wrong bit in a coefficient shows up there).
#include "quelm/QuelmBuiltinConstants.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

float builtinFloat(uint32_t k)
{
    return std::bit_cast<float>(quelmBuiltinConstants[k][0]);
}

TEST(BuiltinConstants, PinnedBits)
{
    struct Pin { uint32_t index; uint32_t lanes[4]; };
    const Pin pins[] = {
        {1, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {2, {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u}},
        {8, {0x3B808081u, 0x3B808081u, 0x3B808081u, 0x3B808081u}},
        {11, {0x3F000000u, 0x3E800000u, 0x3F000000u, 0x3E800000u}},
        {17, {0x4294463Du, 0x4294463Du, 0x4294463Du, 0x4294463Du}},  // tuned, not (2 pi)^7/7!
        {37, {0x35BFBE8Eu, 0x35BFBE8Eu, 0x35BFBE8Eu, 0x35BFBE8Eu}},
        {47, {0x807FFFFFu, 0x807FFFFFu, 0x807FFFFFu, 0x807FFFFFu}},
        {53, {0xFFFFFFFCu, 0u, 0xFFFFFFFCu, 0u}},
        {54, {0u, 0xFFFFFFF0u, 0u, 0xFFFFFFF0u}},
        {56, {0x42FE0000u, 0x42FE0000u, 0x42FE0000u, 0x42FE0000u}},
    };
    for (const Pin& pin : pins) {
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_EQ(quelmBuiltinConstants[pin.index][lane], pin.lanes[lane]) << pin.index << " lane " << lane;
        }
    }
    EXPECT_EQ(quelmGeneratorConstants[0][0], 0x7FF8A3EDu);
    EXPECT_EQ(quelmGeneratorConstants[0][1], 0x2AA01D31u);
    EXPECT_EQ(quelmGeneratorConstants[8][0], 1664525u);
    EXPECT_EQ(quelmGeneratorConstants[8][1], 1013904223u);
    EXPECT_EQ(quelmGeneratorConstants[11][0], 0x73049D1Bu);
    EXPECT_EQ(quelmGeneratorConstants[11][1], 0xC39Du);
}

TEST(BuiltinConstants, RecordLayout)
{
    EXPECT_EQ(QUELM_RECORD_A_GENERATOR_OFFSET, 944u);
    std::vector<uint8_t> record(QUELM_RECORD_A_SIZE, 0xAB);
    quelmFillConstantRecord(record.data());
    auto word = [&](uint32_t offset) { uint32_t w; std::memcpy(&w, record.data() + offset, 4); return w; };
    EXPECT_EQ(word(0), 0xABABABABu);          // the pointers part is not touched
    EXPECT_EQ(word(32 + 16 * 5), 0x3F800000u); // constant k at 32 + 16 k
    EXPECT_EQ(word(32 + 16 * 11 + 4), 0x3E800000u);
    EXPECT_EQ(word(32 + 16 * 56 + 12), 0x42FE0000u);
    // Generator constant slot s at record A + 16 (s + 59): 2k the multiplier, 2k + 1 the increment.
    for (uint32_t lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(word(16 * (2 * 3 + 59) + 4 * lane), 0x5AD7FCD1u);
        EXPECT_EQ(word(16 * (2 * 3 + 1 + 59) + 4 * lane), 0xC72Du);
        EXPECT_EQ(word(16 * (2 * 11 + 1 + 59) + 4 * lane), 0xC39Du);
    }
}

// The sine polynomial of the compiled code over its triangle-wave argument u in
// [-0.25, 0.25]: sin(2 pi u) = u c13 - u^3 c15 + u^5 c16 - u^7 c17.
TEST(BuiltinConstants, SinePolynomialIsAccurate)
{
    double worst = 0;
    for (int i = -1000; i <= 1000; ++i) {
        const float u = 0.25f * static_cast<float>(i) / 1000.0f;
        const float u2 = u * u, u3 = u2 * u, u5 = u3 * u2, u7 = u5 * u2;
        const float s = ((u * builtinFloat(13) - u3 * builtinFloat(15)) + u5 * builtinFloat(16)) - u7 * builtinFloat(17);
        worst = std::max(worst, std::fabs(s - std::sin(2.0 * M_PI * u)));
    }
    EXPECT_LT(worst, 2e-5);
}

// The logarithm expansion: ln a = e ln 2 + ln(1 - t) with a = m 2^e, m in [0.5, 1).
TEST(BuiltinConstants, LogarithmPolynomialIsAccurate)
{
    double worst = 0;
    for (float a : {0.001f, 0.3f, 0.5f, 0.75f, 0.999f, 1.0f, 1.5f, 2.0f, 10.0f, 12345.0f}) {
        uint32_t bits = std::bit_cast<uint32_t>(a);
        const float m = std::bit_cast<float>((bits & quelmBuiltinConstants[47][0]) | quelmBuiltinConstants[48][0]);
        const float e = static_cast<float>(static_cast<int32_t>(bits >> 23)) - builtinFloat(55);
        const float t = builtinFloat(5) - m;
        float v = builtinFloat(35);
        for (uint32_t k = 34; k >= 27; --k) {
            v = t * v + builtinFloat(k);
        }
        const float f = t * v + builtinFloat(5);
        const float r = f * -t + e * builtinFloat(45);
        worst = std::max(worst, std::fabs(r - std::log(static_cast<double>(a))));
    }
    EXPECT_LT(worst, 1e-5);
}

} // namespace
