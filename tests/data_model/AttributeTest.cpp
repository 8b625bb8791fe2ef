#include "TestModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Zelk::Data;
using namespace TestModel;

namespace {

const std::string kError = "<error>";

template <class T, class A = Attribute<T>>
std::string readBack(const std::string& text)
{
    MetaBinder<A, MetaTag<"a">> attribute;
    if (!attribute.fromString(text))
        return kError;
    return attribute.toString();
}

struct TextCase
{
    const char* type;
    std::string (*read)(const std::string&);
    std::string text;
    std::string expected; // the text written after reading, or kError
};

} // namespace

TEST(AttributeText, readsAndWritesEachValueType)
{
    const TextCase cases[] = {
        {"bool", readBack<bool>, "0", "0"},
        {"bool", readBack<bool>, "1", "1"},
        {"bool", readBack<bool>, "+1", "1"},
        {"bool", readBack<bool>, "-0", "0"},
        {"bool", readBack<bool>, "001", "1"},
        {"bool", readBack<bool>, "00", "0"},
        {"bool", readBack<bool>, "true", kError},
        {"bool", readBack<bool>, "-1", kError},
        {"bool", readBack<bool>, "2", kError},
        {"bool", readBack<bool>, "", kError},
        {"unsigned", readBack<unsigned int>, "42", "42"},
        {"unsigned", readBack<unsigned int>, "+7", "7"},
        {"unsigned", readBack<unsigned int>, "-1", "4294967295"},
        {"unsigned", readBack<unsigned int>, "4294967295", "4294967295"},
        {"unsigned", readBack<unsigned int>, "4294967296", kError},
        {"unsigned", readBack<unsigned int>, "-4294967295", "1"},
        {"unsigned", readBack<unsigned int>, "-4294967296", kError},
        {"unsigned", readBack<unsigned int>, "-0", "0"},
        {"unsigned", readBack<unsigned int>, "007", "7"},
        {"unsigned", readBack<unsigned int>, "-", kError},
        {"unsigned", readBack<unsigned int>, "+-1", kError},
        {"unsigned", readBack<unsigned int>, "0x10", kError},
        // A uid takes no minus, which would wrap it to name an element no one wrote.
        {"uid", readBack<unsigned int, UidAttribute>, "42", "42"},
        {"uid", readBack<unsigned int, UidAttribute>, " 7 ", "7"},
        {"uid", readBack<unsigned int, UidAttribute>, "-1", kError},
        {"uid", readBack<unsigned int, UidAttribute>, " -0", kError},
        {"uid", readBack<unsigned int, UidAttribute>, "4294967296", kError},
        // Blanks around a value are no part of it, for every type as for vectors.
        {"unsigned", readBack<unsigned int>, "7 ", "7"},
        {"unsigned", readBack<unsigned int>, " 7", "7"},
        {"bool", readBack<bool>, " 1 ", "1"},
        {"bool", readBack<bool>, "\t0\n", "0"},
        {"bool", readBack<bool>, " ", kError},
        {"float", readBack<float>, " 2.5 ", "2.5"},
        {"unsigned", readBack<unsigned int>, "7 7", kError},
        {"unsigned", readBack<unsigned int>, "7x", kError},
        {"unsigned", readBack<unsigned int>, "abc", kError},
        {"unsigned", readBack<unsigned int>, "", kError},
        {"unsigned", readBack<unsigned int>, std::string(100000, '9'), kError},
        {"float", readBack<float>, "0.1", "0.1"},
        {"float", readBack<float>, "0.06", "0.06"},
        {"float", readBack<float>, "0.0599999987", "0.06"},
        {"float", readBack<float>, "1e10", "10000000000"},
        {"float", readBack<float>, "1e6", "1000000"},
        {"float", readBack<float>, "3e-7", "3e-07"},
        {"float", readBack<float>, "1e20", "1e+20"},
        {"float", readBack<float>, "2.5", "2.5"},
        {"float", readBack<float>, "-inf", "-inf"},
        {"float", readBack<float>, "Infinity", "inf"},
        {"float", readBack<float>, "nan", "nan"},
        {"float", readBack<float>, "1e", kError},
        {"float", readBack<float>, "1+", kError},
        {"float", readBack<float>, "1,5", kError},
        {"float", readBack<float>, "", kError},
        {"string", readBack<std::string>, "", ""},
        {"string", readBack<std::string>, " a <&> \xc3\xa9 ", " a <&> \xc3\xa9 "},
        {"int3", readBack<Vec<int, 3>>, "1 2 3", "1 2 3"},
        {"int3", readBack<Vec<int, 3>>, "1,2,3", kError},
        {"int3", readBack<Vec<int, 3>>, "1 2 3 ", "1 2 3"},
        {"int3", readBack<Vec<int, 3>>, "-1 0 +2", "-1 0 2"},
        {"int3", readBack<Vec<int, 3>>, " 1 2 3", "1 2 3"},
        {"int3", readBack<Vec<int, 3>>, "1  2 3", kError},
        {"int3", readBack<Vec<int, 3>>, "1 2", kError},
        {"int2", readBack<Vec<int, 2>>, "3 4x", kError},
        {"int2", readBack<Vec<int, 2>>, "3 4.5", kError},
        {"int2", readBack<Vec<int, 2>>, "3 4xy", kError},
        {"int1", readBack<Vec<int, 1>>, "99999999999", kError},
        {"float2", readBack<Vec<float, 2>>, "abc 2", kError},
        {"float2", readBack<Vec<float, 2>>, "nan 2", kError},
        {"float2", readBack<Vec<float, 2>>, "0,6 2", kError},
        {"float2", readBack<Vec<float, 2>>, "60% 2", kError},
        {"float2", readBack<Vec<float, 2>>, "1", kError},
        {"float2", readBack<Vec<float, 2>>, "", kError},
        {"float2", readBack<Vec<float, 2>>, "1 2 3", kError},
        {"float3", readBack<Vec<float, 3>>, "0.5 1 -2", "0.5 1 -2"},
        {"float3", readBack<Vec<float, 3>>, "1 x 3", kError},
        {"float3", readBack<Vec<float, 3>>, "1 inf 3", kError},
        {"float3", readBack<Vec<float, 3>>, "+1 .5 -2e1", "1 0.5 -20"},
        {"float3", readBack<Vec<float, 3>>, "1 2 3 ", "1 2 3"},
        {"float4", readBack<Vec<float, 4>>, "0.1 1e10 3.402823466e+38 -1", "0.1 10000000000 3.4028235e+38 -1"},
        {"float3", readBack<Vec<float, 3>>, "0.06 0.9 65535.9375", "0.06 0.9 65535.938"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.read(c.text), c.expected) << c.type << " '" << c.text.substr(0, 40) << "'";
}

// Whole numbers and sixteenths take a shorter way to their text than other values: both ways
// must give the shortest text that reads back as the value, at the edges of the short ways and
// over a sweep of sixteenths.
TEST(AttributeText, floatComponentsWriteTheShortestText)
{
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.0f,
                                 -200.0f,
                                 0.5f,
                                 -0.5f,
                                 -2.5f,
                                 0.0625f,
                                 -0.0625f,
                                 0.03125f,
                                 0.1f,
                                 1e-5f,
                                 123456.0f,
                                 65535.9375f,
                                 -65535.9375f,
                                 65536.5f,
                                 16777215.0f,
                                 16777216.0f,
                                 -16777216.0f,
                                 16777218.0f,
                                 1e8f,
                                 1e9f,
                                 -3e9f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 8191.9375f,
                                 8192.0625f};
    for (int sixteenths = -40000; sixteenths <= 40000; sixteenths += 7)
        values.push_back(float(sixteenths) / 16.0f);
    MetaBinder<Attribute<Vec<float, 2>>, MetaTag<"a">> pair;
    for (const float value : values) {
        pair.setValueWithoutHistory({{value, 1.5f}});
        MetaBinder<Attribute<float>, MetaTag<"a">> single;
        single.setValueWithoutHistory(value);
        EXPECT_EQ(pair.toString(), (value == 0.0f ? std::string("0") : single.toString()) + " 1.5") << value;
        // The text is the shortest that reads back as the value.
        MetaBinder<Attribute<float>, MetaTag<"a">> read;
        ASSERT_TRUE(read.fromString(single.toString())) << value;
        if (!std::isnan(value)) {
            EXPECT_EQ(read.value(), value);
        }
    }
}

TEST(AttributeText, badTextKeepsThePreviousValue)
{
    MetaBinder<Attribute<unsigned int>, MetaTag<"a">> number;
    number.setValueWithoutHistory(5);
    EXPECT_FALSE(number.fromString("abc"));
    EXPECT_EQ(number.value(), 5u);

    MetaBinder<Attribute<Vec<int, 2>>, MetaTag<"a">> pair;
    pair.setValueWithoutHistory({{7, 8}});
    EXPECT_FALSE(pair.fromString("1 x"));
    EXPECT_EQ(pair.value(), (Vec<int, 2>{{7, 8}}));
}

TEST(AttributeText, definedMeansDifferentFromTheDefault)
{
    MetaBinder<AttributeWithDefault<unsigned int, 1>, MetaTag<"a">> one;
    EXPECT_EQ(one.value(), 1u);
    EXPECT_FALSE(one.isDefined());
    one.setValueWithoutHistory(0);
    EXPECT_TRUE(one.isDefined());

    MetaBinder<AttributeWithDefault<unsigned int, -1>, MetaTag<"a">> all;
    EXPECT_EQ(all.defaultValue(), 4294967295u);
    EXPECT_FALSE(all.isDefined());

    MetaBinder<Attribute<Vec<float, 2>>, MetaTag<"a">> vector;
    EXPECT_FALSE(vector.isDefined());
    vector.setValueWithoutHistory({{0.0f, std::numeric_limits<float>::quiet_NaN()}});
    EXPECT_TRUE(vector.isDefined());

    MetaBinder<Attribute<float>, MetaTag<"a">> number;
    number.setValueWithoutHistory(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(number.toString(), "-inf");
    EXPECT_TRUE(number.isDefined());
}
