/*
 * Pins down how convertValue maps one held value type to another, and how the type helpers
 * classify values and masks. Sources come from one table of vectors, and results are turned into
 * text, so a single string comparison covers the held class, the component count and each
 * component. A source type of 0 asks for the type to be probed from the held value. The tests
 * share no state and need no package; the node that resolveSingleType looks at is built in memory.
 */
#include "data/attribute/Vec.h"
#include "package/content/values/ColorValue.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescType.h"
#include "control/qlm/values/QLMValueConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Desc::Type;
using Zelk::Data::Vec;

namespace {

// "i:1,2" or "f:1.5,0" for a held vector; "?" for anything else.
template <class T, int N>
bool describeAs(const boost::any& value, char kind, std::string& text)
{
    // any_cast matches the exact class only: a Vec of another size or a Color around the same Vec
    // gives null, and the caller goes on to its next candidate.
    const auto* vector = boost::any_cast<Vec<T, N>>(&value);
    if (!vector)
        return false;
    // The text is touched only after a match, which lets describe keep its "?" through all the
    // failed attempts.
    text.assign(1, kind);
    text += ':';
    for (int i = 0; i < N; ++i) {
        char number[32];
        // A double holds every 32-bit int exactly, so %.0f loses nothing. Ten significant digits
        // keep 16777216 apart from 16777217 and print 3e9 as 3000000000 instead of in exponent
        // form.
        std::snprintf(number, sizeof number, kind == 'i' ? "%.0f" : "%.10g", static_cast<double>((*vector)[i]));
        if (i)
            text += ',';
        text += number;
    }
    return true;
}

// Tries the eight vector classes in turn; the || chain stops at the first that matches. An empty
// value, a string or a colour matches none and stays "?".
std::string describe(const boost::any& value)
{
    std::string text = "?";
    describeAs<int, 1>(value, 'i', text) || describeAs<int, 2>(value, 'i', text) || describeAs<int, 3>(value, 'i', text) ||
        describeAs<int, 4>(value, 'i', text) || describeAs<float, 1>(value, 'f', text) ||
        describeAs<float, 2>(value, 'f', text) || describeAs<float, 3>(value, 'f', text) ||
        describeAs<float, 4>(value, 'f', text);
    return text;
}

// The source of each vector type: ints (1, -2, 16777217, 2147483647), floats (1.75, -1.75,
// 7.5, 3e9), as many as the type has.
boost::any source(int type)
{
    // The values are picked to expose rounding and range. 16777217 is 2^24 + 1, which a float
    // cannot hold, so it becomes 16777216; 2147483647 becomes 2147483648. The fractions 1.75 and
    // -1.75 tell truncation from rounding, and 3e9 lies above the int range.
    switch (type) {
    case INTEGER1: return Vec<int, 1>{{1}};
    case INTEGER2: return Vec<int, 2>{{1, -2}};
    case INTEGER3: return Vec<int, 3>{{1, -2, 16777217}};
    case INTEGER4: return Vec<int, 4>{{1, -2, 16777217, 2147483647}};
    case FLOAT1: return Vec<float, 1>{{1.75f}};
    case FLOAT2: return Vec<float, 2>{{1.75f, -1.75f}};
    case FLOAT3: return Vec<float, 3>{{1.75f, -1.75f, 7.5f}};
    default: return Vec<float, 4>{{1.75f, -1.75f, 7.5f, 3e9f}};
    }
}

// All 64 ordered pairs of vector types, with the source type given and probed (0).
TEST(ValueConversion, EveryPairOfVectorTypes)
{
    // One conversion: the flag that selects the source vector, the target flag and the expected
    // text as describe writes it.
    struct Case
    {
        int source;
        int target;
        const char* result;
    };
    // Components are converted one by one from the front; surplus ones are dropped and missing
    // ones filled with 0. So FLOAT3 (1.75, -1.75, 7.5) to INTEGER4 cuts towards zero and gives
    // 1,-1,7,0, while to FLOAT2 it keeps 1.75,-1.75. The 3e9 of FLOAT4 ends as 2147483647 in
    // INTEGER4.
    const std::vector<Case> cases = {
        {INTEGER1, INTEGER1, "i:1"},
        {INTEGER1, INTEGER2, "i:1,0"},
        {INTEGER1, INTEGER3, "i:1,0,0"},
        {INTEGER1, INTEGER4, "i:1,0,0,0"},
        {INTEGER1, FLOAT1, "f:1"},
        {INTEGER1, FLOAT2, "f:1,0"},
        {INTEGER1, FLOAT3, "f:1,0,0"},
        {INTEGER1, FLOAT4, "f:1,0,0,0"},
        {INTEGER2, INTEGER1, "i:1"},
        {INTEGER2, INTEGER2, "i:1,-2"},
        {INTEGER2, INTEGER3, "i:1,-2,0"},
        {INTEGER2, INTEGER4, "i:1,-2,0,0"},
        {INTEGER2, FLOAT1, "f:1"},
        {INTEGER2, FLOAT2, "f:1,-2"},
        {INTEGER2, FLOAT3, "f:1,-2,0"},
        {INTEGER2, FLOAT4, "f:1,-2,0,0"},
        {INTEGER3, INTEGER1, "i:1"},
        {INTEGER3, INTEGER2, "i:1,-2"},
        {INTEGER3, INTEGER3, "i:1,-2,16777217"},
        {INTEGER3, INTEGER4, "i:1,-2,16777217,0"},
        {INTEGER3, FLOAT1, "f:1"},
        {INTEGER3, FLOAT2, "f:1,-2"},
        {INTEGER3, FLOAT3, "f:1,-2,16777216"},
        {INTEGER3, FLOAT4, "f:1,-2,16777216,0"},
        {INTEGER4, INTEGER1, "i:1"},
        {INTEGER4, INTEGER2, "i:1,-2"},
        {INTEGER4, INTEGER3, "i:1,-2,16777217"},
        {INTEGER4, INTEGER4, "i:1,-2,16777217,2147483647"},
        {INTEGER4, FLOAT1, "f:1"},
        {INTEGER4, FLOAT2, "f:1,-2"},
        {INTEGER4, FLOAT3, "f:1,-2,16777216"},
        {INTEGER4, FLOAT4, "f:1,-2,16777216,2147483648"},
        {FLOAT1, INTEGER1, "i:1"},
        {FLOAT1, INTEGER2, "i:1,0"},
        {FLOAT1, INTEGER3, "i:1,0,0"},
        {FLOAT1, INTEGER4, "i:1,0,0,0"},
        {FLOAT1, FLOAT1, "f:1.75"},
        {FLOAT1, FLOAT2, "f:1.75,0"},
        {FLOAT1, FLOAT3, "f:1.75,0,0"},
        {FLOAT1, FLOAT4, "f:1.75,0,0,0"},
        {FLOAT2, INTEGER1, "i:1"},
        {FLOAT2, INTEGER2, "i:1,-1"},
        {FLOAT2, INTEGER3, "i:1,-1,0"},
        {FLOAT2, INTEGER4, "i:1,-1,0,0"},
        {FLOAT2, FLOAT1, "f:1.75"},
        {FLOAT2, FLOAT2, "f:1.75,-1.75"},
        {FLOAT2, FLOAT3, "f:1.75,-1.75,0"},
        {FLOAT2, FLOAT4, "f:1.75,-1.75,0,0"},
        {FLOAT3, INTEGER1, "i:1"},
        {FLOAT3, INTEGER2, "i:1,-1"},
        {FLOAT3, INTEGER3, "i:1,-1,7"},
        {FLOAT3, INTEGER4, "i:1,-1,7,0"},
        {FLOAT3, FLOAT1, "f:1.75"},
        {FLOAT3, FLOAT2, "f:1.75,-1.75"},
        {FLOAT3, FLOAT3, "f:1.75,-1.75,7.5"},
        {FLOAT3, FLOAT4, "f:1.75,-1.75,7.5,0"},
        {FLOAT4, INTEGER1, "i:1"},
        {FLOAT4, INTEGER2, "i:1,-1"},
        {FLOAT4, INTEGER3, "i:1,-1,7"},
        {FLOAT4, INTEGER4, "i:1,-1,7,2147483647"},
        {FLOAT4, FLOAT1, "f:1.75"},
        {FLOAT4, FLOAT2, "f:1.75,-1.75"},
        {FLOAT4, FLOAT3, "f:1.75,-1.75,7.5"},
        {FLOAT4, FLOAT4, "f:1.75,-1.75,7.5,3000000000"},
    };
    // Eight source types times eight targets; a row lost in an edit fails here.
    ASSERT_EQ(cases.size(), 64u);
    for (const Case& test : cases)
        for (const int given : {test.source, 0}) {
            // New for each pass, so a result of the pass before cannot stand in for this one.
            boost::any out;
            ASSERT_TRUE(convertValue(out, test.target, source(test.source), given)) << test.source << ">" << test.target;
            EXPECT_EQ(describe(out), test.result) << test.source << ">" << test.target << " given " << given;
        }
}

// Everything outside the vector pairs fails without touching the output, and without an
// exception, whatever the held class; equal types copy the held value as it is.
TEST(ValueConversion, FailuresKeepTheOutputAndEqualTypesCopy)
{
    using Colour4 = Zelk::Data::Color<Vec<float, 4>>;
    using Colour3 = Zelk::Data::Color<Vec<float, 3>>;
    // An input that must be refused, with the source type the caller claims (0 to probe) and the
    // target asked for.
    struct Case
    {
        const char* name;
        boost::any in;
        int sourceType;
        int targetType;
    };
    // A given source type is a claim that the held class must back up. Vec<int, 2> labelled
    // FLOAT2, 7u labelled INTEGER1, an empty value labelled INTEGER1 and a colour labelled as its
    // vector are all refused rather than reinterpreted. The target must be one vector type too, so
    // FLOAT1 | GRAYSCALE fails although the value is a FLOAT1.
    const std::vector<Case> failures = {
        {"bool to INTEGER1", true, BOOLEAN, INTEGER1},
        {"string to FLOAT1", std::string("1"), STRING, FLOAT1},
        {"string probed to FLOAT2", std::string("1"), 0, FLOAT2},
        {"vector to BOOLEAN", Vec<float, 1>{{1.f}}, FLOAT1, BOOLEAN},
        {"vector to COLOR", Vec<float, 4>{{1.f}}, FLOAT4, COLOR},
        {"vector to a mask", Vec<float, 1>{{1.f}}, FLOAT1, FLOAT1 | GRAYSCALE},
        {"empty probed to INTEGER1", boost::any(), 0, INTEGER1},
        {"empty labelled INTEGER1", boost::any(), INTEGER1, INTEGER2},
        {"colour to the plain vector of another size", Colour4{{{1.f, 0.f, 0.f, 1.f}}, 0, {}}, FLOAT4, FLOAT3},
        {"colour labelled as its vector", Colour3{{{1.f, 0.f, 0.f}}, 0, {}}, FLOAT3, FLOAT2},
        {"unsigned int labelled INTEGER1", 7u, INTEGER1, FLOAT1},
        {"held class other than the flag", Vec<int, 2>{{1, 2}}, FLOAT2, INTEGER1},
    };
    for (const Case& test : failures) {
        // Filled beforehand with a class that no target here would produce, so both an overwritten
        // and a cleared output show up.
        boost::any out = std::string("kept");
        EXPECT_FALSE(convertValue(out, test.targetType, test.in, test.sourceType)) << test.name;
        ASSERT_NE(boost::any_cast<std::string>(&out), nullptr) << test.name;
        EXPECT_EQ(boost::any_cast<std::string>(out), "kept") << test.name;
    }

    const Colour3 colour{{{0.5f, 0.25f, 1.f}}, 5, "ABC"};
    boost::any out;
    // The colour probes as FLOAT3, which equals the target, so the whole colour is copied with its
    // 5 and "ABC" and is not reduced to a plain vector.
    ASSERT_TRUE(convertValue(out, FLOAT3, colour, 0));
    ASSERT_NE(boost::any_cast<Colour3>(&out), nullptr);
    EXPECT_EQ(boost::any_cast<Colour3>(out), colour);
    // BOOLEAN and STRING convert to no vector, yet pass when source and target are equal. The
    // output still holds the value of the step before and must be replaced.
    ASSERT_TRUE(convertValue(out, BOOLEAN, true, BOOLEAN));
    EXPECT_TRUE(boost::any_cast<bool>(out));
    ASSERT_TRUE(convertValue(out, STRING, std::string("text"), 0));
    EXPECT_EQ(boost::any_cast<std::string>(out), "text");
    // Target 0 with an empty value is a copy of nothing.
    ASSERT_TRUE(convertValue(out, 0, boost::any(), 0));
    // The output held "text" until now, so being empty proves that the copy took place.
    EXPECT_TRUE(out.empty());
}

// Casting NaN or an out-of-range float to int is undefined in C++, so the conversion has to settle
// these before it casts. Of the four components NaN gives 0, -3e9 the lowest int, 3e9 the highest,
// and -0.99 is in range and truncates to 0. Infinity is treated like any value above the range.
TEST(ValueConversion, FloatsOutsideTheIntRangeTakeTheLimitAndNaNIsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    boost::any out;
    ASSERT_TRUE(convertValue(out, INTEGER4, Vec<float, 4>{{nan, -3e9f, 3e9f, -0.99f}}, FLOAT4));
    EXPECT_EQ(describe(out), "i:0,-2147483648,2147483647,0");
    ASSERT_TRUE(convertValue(out, INTEGER1, Vec<float, 1>{{std::numeric_limits<float>::infinity()}}, FLOAT1));
    EXPECT_EQ(describe(out), "i:2147483647");
}

TEST(ValueConversion, TypeOfHeldValuesAndSingleTypes)
{
    // An unsigned int has no type of its own here and, like an empty value, gives nullopt instead
    // of the nearest match INTEGER1.
    EXPECT_EQ(descTypeFromValue(7u), std::nullopt);
    EXPECT_EQ(descTypeFromValue(boost::any()), std::nullopt);
    // A colour reports the vector type of its size, not COLOR; probing alone therefore cannot tell
    // it from a plain vector.
    EXPECT_EQ(descTypeFromValue(Zelk::Data::Color<Vec<float, 3>>{}), FLOAT3);
    EXPECT_EQ(descTypeFromValue(Zelk::Data::Color<Vec<float, 4>>{}), FLOAT4);
    EXPECT_EQ(descTypeFromValue(Vec<int, 3>{}), INTEGER3);
    EXPECT_EQ(descTypeFromValue(std::string()), STRING);
    EXPECT_EQ(descTypeFromValue(false), BOOLEAN);

    // A mask of allowed types, the type of the node's output and the single type expected, or
    // nullopt when the two do not settle on one.
    struct Case
    {
        int mask;
        unsigned int output; // 0: a node without output
        std::optional<int> resolved;
    };
    // The output picks from the mask. With FLOAT4 | FLOAT1 a COLOR output takes FLOAT4 and a
    // GRAYSCALE one FLOAT1; with FLOAT4 | FLOAT3 a GRAYSCALE output finds no FLOAT1 and gives
    // nullopt. Any other output must itself be in the mask, as FLOAT2 is in FLOAT2 | FLOAT3 and
    // FLOAT4 is not. That alone is not enough for STRING, which stays unresolved beside FLOAT1.
    const std::vector<Case> cases = {
        {FLOAT3, COLOR, FLOAT3},
        {FLOAT4 | FLOAT1, COLOR, FLOAT4},
        {FLOAT4 | FLOAT1, GRAYSCALE, FLOAT1},
        {FLOAT4 | FLOAT3, GRAYSCALE, std::nullopt},
        {FLOAT2 | FLOAT3, FLOAT2, FLOAT2},
        {FLOAT2 | FLOAT3, FLOAT4, std::nullopt},
        {FLOAT1 | GRAYSCALE, 0, std::nullopt},
        {COLOR, COLOR, std::nullopt},
        {STRING | FLOAT1, STRING, std::nullopt},
        {BOOLEAN | STRING, BOOLEAN, BOOLEAN},
    };
    for (const Case& test : cases) {
        // A new node per case, so it has one output at most and none left from an earlier row.
        Zelk::QLMData::Content::CompNode node;
        if (test.output) {
            auto* output = new Zelk::QLMData::Content::CompOutput;
            output->comptype.setValueWithoutHistory(test.output);
            node.compOutputs.pushBackWithoutHistory(output);
        }
        EXPECT_EQ(resolveSingleType(test.mask, &node), test.resolved) << test.mask << " " << test.output;
    }
    // COLOR is no value type by itself, in line with the COLOR mask above that resolves to
    // nothing. PATH is refused as well, while STRING counts as single.
    EXPECT_FALSE(isSingleValueType(COLOR));
    EXPECT_FALSE(isSingleValueType(PATH));
    EXPECT_TRUE(isSingleValueType(STRING));
}

} // namespace
