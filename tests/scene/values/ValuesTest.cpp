/*
 * Checks how scene values and their types turn into module values, and how texture value spaces
 * and colour spaces are named, coded and converted. The value space tests look names up first and
 * feed the results to the scale and bias calculation, which is then applied to vectors. The module
 * tests convert types through the registry, then values both through the registry and by a type
 * given at the call. Conversions without an answer return an empty result, and some also log a
 * line, so the captures check for silence as well as for messages.
 */
#include "scene/values/ModuleTypes.h"
#include "scene/values/ModuleValues.h"
#include "scene/values/TextureColorSpaces.h"
#include "tests/scene/SceneLogCapture.h"

#include <gtest/gtest.h>

using namespace Zelk::SceneGraph;
using Zelk::Module::Type;
using Zelk::Module::Value;

TEST(ValueSpaces, ScaleAndBiasBetweenSpaces)
{
    struct Case {
        const char* from;
        const char* to;
        std::optional<std::pair<GfVec4f, GfVec4f>> expected;
    };
    // A converted component is value * scale + bias. From zero_to_one_ypos to
    // minus_one_to_one_yneg, y = 1 gives 1 * -2 + 1 = -1 and y = 0 gives 1. The fourth component
    // keeps scale 1 and bias 0 throughout. Equal spaces and an unknown name give no result, so a
    // caller cannot tell "nothing to do" from "cannot convert" by this alone.
    const Case cases[] = {
        {"zero_to_one_ypos", "minus_one_to_one_yneg", {{GfVec4f(2, -2, 2, 1), GfVec4f(-1, 1, -1, 0)}}},
        {"zero_to_one_ypos", "minus_one_to_one_ypos", {{GfVec4f(2, 2, 2, 1), GfVec4f(-1, -1, -1, 0)}}},
        {"zero_to_one_ypos", "zero_to_one_yneg", {{GfVec4f(1, -1, 1, 1), GfVec4f(0, 1, 0, 0)}}},
        {"minus_one_to_one_yneg", "zero_to_one_ypos", {{GfVec4f(0.5f, -0.5f, 0.5f, 1), GfVec4f(0.5f, 0.5f, 0.5f, 0)}}},
        {"minus_one_to_one_ypos", "zero_to_one_ypos", {{GfVec4f(0.5f, 0.5f, 0.5f, 1), GfVec4f(0.5f, 0.5f, 0.5f, 0)}}},
        {"minus_one_to_one_ypos", "minus_one_to_one_yneg", {{GfVec4f(1, -1, 1, 1), GfVec4f(0, 0, 0, 0)}}},
        {"zero_to_one_ypos", "zero_to_one_ypos", std::nullopt},
        {"undefined", "zero_to_one_ypos", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ValueScaleBias> sb = getValueSpaceScaleBias(valueSpaceFromName(c.from), valueSpaceFromName(c.to));
        // ASSERT stops the test when only one side has a value. Without it the block below could
        // read an empty expected.
        ASSERT_EQ(sb.has_value(), c.expected.has_value()) << c.from << " -> " << c.to;
        if (sb) {
            EXPECT_EQ(sb->scale, c.expected->first) << c.from << " -> " << c.to;
            EXPECT_EQ(sb->bias, c.expected->second) << c.from << " -> " << c.to;
        }
    }
    EXPECT_FALSE(getValueSpaceScaleBias(ValueSpace(2, 0), ValueSpace(0, 0)));
    const ValueScaleBias sb = *getValueSpaceScaleBias(ValueSpace(0, 0), ValueSpace(1, 1));
    // Traced by component: 0.5 * 2 - 1 = 0, 0.75 * -2 + 1 = -0.5, 1 * 2 - 1 = 1. The
    // four-component form below also passes its last value, 0.25, through unchanged.
    EXPECT_EQ(applyValueScaleBias(GfVec3f(0.5f, 0.75f, 1), sb), GfVec3f(0, -0.5f, 1));
    EXPECT_EQ(applyValueScaleBias(VtValue(GfVec4f(0.5f, 0.75f, 1, 0.25f)), sb)->Get<GfVec4f>(), GfVec4f(0, -0.5f, 1, 0.25f));
    // A held scalar, a two-component vector and an empty value all give no result instead of a
    // partly converted one.
    EXPECT_FALSE(applyValueScaleBias(VtValue(1.0f), sb));
    EXPECT_FALSE(applyValueScaleBias(VtValue(GfVec2f(1, 1)), sb));
    EXPECT_FALSE(applyValueScaleBias(VtValue(), sb));
    EXPECT_EQ(applyValueScaleBias(GfVec4f(1, 2, 3, 4), ValueScaleBias()), GfVec4f(1, 2, 3, 4));
}

TEST(ValueSpaces, NamesYCodesAndColourSpaceCodes)
{
    for (const char* name : {"zero_to_one_ypos", "zero_to_one_yneg", "minus_one_to_one_ypos", "minus_one_to_one_yneg"})
        EXPECT_EQ(valueSpaceToName(*valueSpaceFromName(name)), name);
    EXPECT_EQ(valueSpaceToName(ValueSpace(2, 0)), "undefined");
    // A second number of 5 still reads as yneg, whereas a first number of 2 makes the whole space
    // undefined.
    EXPECT_EQ(valueSpaceToName(ValueSpace(0, 5)), "zero_to_one_yneg");
    EXPECT_FALSE(valueSpaceFromName("undefined"));
    EXPECT_FALSE(valueSpaceFromName("Zero_to_one_ypos"));
    EXPECT_EQ(valueSpaceFromYCode(2), ValueSpace(0, 0));
    EXPECT_FALSE(valueSpaceToYCode(ValueSpace(1, 0)));
    EXPECT_EQ(valueSpaceToYCode(ValueSpace(0, 1)), 1);

    // The two directions are not symmetric: "auto" parses to no colour space, yet an enum value
    // out of range is written as "auto".
    EXPECT_FALSE(colorSpaceFromToken(TfToken("auto")));
    EXPECT_EQ(colorSpaceFromToken(TfToken("sRGB")), TextureColorSpace::SRGB);
    EXPECT_EQ(colorSpaceToToken(TextureColorSpace(7)).GetString(), "auto");
    for (TextureColorSpace space : {TextureColorSpace::Auto, TextureColorSpace::Raw, TextureColorSpace::SRGB})
        EXPECT_EQ(colorSpaceCodeToToken(colorSpaceToCode(space)), colorSpaceToToken(space));

    const auto& formats = getNormalMapFormatValueSpaces();
    EXPECT_EQ(formats, getNormalMapFormatValueSpaces()) << "built once";
    EXPECT_EQ(formats->label, "Normal map format");
    ASSERT_EQ(formats->enumDesc->entries.size(), 2u);
    EXPECT_EQ(formats->enumDesc->name, "normal_map_format");
    EXPECT_EQ(formats->enumDesc->entries[0].name, "zero_to_one_yneg");
    EXPECT_EQ(formats->enumDesc->entries[0].label, "DirectX");
    EXPECT_EQ(formats->enumDesc->entries[1].value, Value(1));
}

TEST(ModuleTypesOfUsdTypes, ComeFromTheRegistryInEveryForm)
{
    EXPECT_EQ(getModuleType(SdfValueTypeName::Find("color3f")), Type(Zelk::Module::KindFloat3));
    // An array type maps to a list, and its element type is what must match the scalar kind.
    EXPECT_EQ(getModuleType(SdfValueTypeName::Find("double[]")).getListElementType(), Type(Zelk::Module::KindDouble));
    EXPECT_EQ(getModuleType(TfToken("GfMatrix4d")), Type(Zelk::Module::KindMatrix4d));
    EXPECT_EQ(getModuleType(TfType::Find<unsigned int>()), Type(Zelk::Module::KindUInt));

    // The capture opens before the empty name is looked up, to prove that case is silent. "token"
    // is a valid scene type without a module counterpart, so it does log.
    VornikTest::SceneLogCapture log;
    EXPECT_EQ(getModuleType(SdfValueTypeName()), Type()) << "no lookup for the empty name";
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(getModuleType(SdfValueTypeName::Find("token")), Type());
    EXPECT_EQ(log.lines(), QStringList({"1 SceneGraph: Do Not recognize Type: TfToken"}));
}

TEST(ModuleValuesOfUsdValues, ThroughTheRegistryAndTyped)
{
    EXPECT_TRUE(toModuleValue(VtValue()).isEmpty());
    const VtValue vector(GfVec3f(1, 2, 3));
    // The registry route and the typed route must agree on the same value, or results would depend
    // on which one a caller picks.
    EXPECT_EQ(toModuleValue(vector), toModuleValueAs<GfVec3f>(vector));
    EXPECT_EQ(toModuleValue(vector).getType(), Type(Zelk::Module::KindFloat3));

    GfMatrix4d m;
    m[3][0] = 1;
    m[3][1] = 2;
    m[3][2] = 3;
    // The translation stays in row 3, so the matrix is carried over without transposing.
    EXPECT_EQ(toModuleValueAs<GfMatrix4d>(VtValue(m)).get<Zelk::Module::Matrix4d>().row(3),
              (std::array<double, 4>{1, 2, 3, 1}));

    VornikTest::SceneLogCapture log;
    // A mismatch still yields a float value, holding the default 0, rather than an empty one. The
    // string form further down differs: given an int it returns an empty value.
    const Value mismatched = toModuleValueAs<float>(VtValue(2.5));
    EXPECT_EQ(mismatched.getType(), Type(Zelk::Module::KindFloat));
    EXPECT_EQ(mismatched.get<float>(), 0.0f);
    EXPECT_EQ(log.lines(), QStringList({"2 USD: Coding error: VtValue holds double, not float"}));

    // The asset's first path is taken, not the second, absolute one.
    EXPECT_EQ(toModuleValueAs<std::string>(VtValue(SdfAssetPath("a.png", "/abs/a.png"))).get<std::string>(), "a.png");
    EXPECT_TRUE(toModuleValueAs<std::string>(VtValue(3)).isEmpty());
    // The single line is the one left by the float mismatch above, as the capture keeps adding up
    // through the test.
    EXPECT_EQ(log.lines().size(), 1) << "the string form reports nothing";
    EXPECT_TRUE(toModuleValue(VtValue(TfToken("x"))).isEmpty());
    EXPECT_EQ(log.lines().last(), "1 SceneGraph: Do Not recognize Type: TfToken");
}
