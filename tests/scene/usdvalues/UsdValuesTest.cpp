/*
 * Checks the value layer from its names up to its containers: interned tokens, the type registry,
 * scene value type names, the type-erased VtValue, and the small range, time, matrix and camera
 * types. Tokens and registered types come first because later tests use them as expected results.
 * Lookups that fail give an unknown type or a false name, whereas reading a VtValue as the wrong
 * type gives a default and logs a line, which the test reads through a log capture.
 */
#include "scene/usdvalues/UsdValues.h"
#include "tests/scene/SceneLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using namespace Zelk::UsdValues;

TEST(UsdTokens, InternedTextComparesAndHashesByIdentity)
{
    const std::string text = "perspective";
    const TfToken a(text);
    const TfToken b("perspective", TfToken::Immortal{});
    EXPECT_EQ(a, b);
    // Compares addresses, not characters: two tokens built in different ways must refer to one
    // stored string.
    EXPECT_EQ(&a.GetString(), &b.GetString()) << "one interned text";
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_NE(a, TfToken("Perspective"));
    EXPECT_TRUE(TfToken().IsEmpty());
    EXPECT_EQ(TfToken(""), TfToken()) << "the empty text is the empty token";
    EXPECT_EQ(TfToken().GetString(), "");
    // Equal tokens must also hash alike to collapse here: a and b take one slot, "raw" the second.
    std::unordered_set<TfToken, TfToken::HashFunctor> set{a, b, TfToken("raw")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(UsdTypes, NamesFollowTheUsdSpellingBothWays)
{
    struct Case {
        TfType type;
        const char* name;
    };
    const Case cases[] = {
        {TfType::Find<bool>(), "bool"},
        {TfType::Find<unsigned int>(), "unsigned int"},
        {TfType::Find<std::string>(), "string"},
        {TfType::Find<GfVec3f>(), "GfVec3f"},
        {TfType::Find<GfMatrix4d>(), "GfMatrix4d"},
        {TfType::Find<SdfAssetPath>(), "SdfAssetPath"},
        {TfType::Find<TfToken>(), "TfToken"},
        {TfType::Find<VtArray<float>>(), "VtArray<float>"},
        {TfType::Find<VtArray<GfVec2d>>(), "VtArray<GfVec2d>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type.GetTypeName(), c.name);
        // Name to type and type to name have to be inverse for each row, so a spelling changed in
        // one direction only fails here.
        EXPECT_EQ(TfType::FindByName(c.name), c.type) << c.name;
        EXPECT_EQ(TfType::GetCanonicalTypeName(c.type.GetTypeid()), c.name);
        EXPECT_FALSE(c.type.IsUnknown()) << c.name;
    }
    EXPECT_TRUE(TfType::FindByName("GfVec5f").IsUnknown());
    EXPECT_TRUE(TfType::FindByName("").IsUnknown());
    EXPECT_TRUE(TfType::Find<VtArray<long>>().IsUnknown());
    EXPECT_TRUE(TfType::Find<TfToken>().IsA<TfToken>());
    EXPECT_FALSE(TfType::Find<std::string>().IsA<TfToken>());
    // Only the start of the name is compared, since the rest, such as the allocator argument,
    // depends on the standard library.
    EXPECT_EQ(TfType::GetCanonicalTypeName(typeid(std::vector<int>)).rfind("std::vector<int", 0), 0u)
        << "other types read as their demangled C++ names";
}

TEST(UsdValueTypeNames, ScalarArrayAndRoleNamesShareTheirValueTypes)
{
    const SdfValueTypeName color = SdfValueTypeName::Find("color3f");
    ASSERT_TRUE(color);
    EXPECT_EQ(color.GetType(), TfType::Find<GfVec3f>());
    // color3f and float3 share GfVec3f as their value type. The role is what tells them apart, and
    // float3 has the empty one.
    EXPECT_EQ(color.GetRole().GetString(), "Color");
    EXPECT_EQ(SdfValueTypeName::Find("float3").GetRole(), TfToken());
    EXPECT_EQ(SdfValueTypeName::Find("texCoord2f").GetType(), TfType::Find<GfVec2f>());

    const SdfValueTypeName ints = SdfValueTypeName::Find("int[]");
    ASSERT_TRUE(ints);
    EXPECT_TRUE(ints.IsArray());
    EXPECT_EQ(ints.GetType(), TfType::Find<VtArray<int>>());
    // Scalar and array names lead to each other: "int[]" gives "int" and "int" gives "int[]".
    EXPECT_EQ(ints.GetScalarType(), SdfValueTypeName::Find("int"));
    EXPECT_EQ(SdfValueTypeName::Find("int").GetArrayType(), ints);
    EXPECT_EQ(SdfValueTypeName::Find("uint").GetType(), TfType::Find<unsigned int>());
    EXPECT_EQ(SdfValueTypeName::Find("asset").GetType(), TfType::Find<SdfAssetPath>());
    EXPECT_EQ(SdfValueTypeName::Find("token").GetType(), TfType::Find<TfToken>());
    EXPECT_EQ(SdfValueTypeName::Find("matrix4d").GetAsToken().GetString(), "matrix4d");
    EXPECT_FALSE(SdfValueTypeName::Find("Float3"));
    EXPECT_TRUE(SdfValueTypeName().GetType().IsUnknown());
}

TEST(UsdValues, GetOfAnotherTypeReportsACodingErrorAndGivesTheDefault)
{
    const VtValue value(2.5);
    EXPECT_TRUE(value.IsHolding<double>());
    EXPECT_EQ(value.GetType(), TfType::Find<double>());
    EXPECT_EQ(value.Get<double>(), 2.5);

    VornikTest::SceneLogCapture log;
    // Get does not convert between number types: a held double of 2.5 read as float gives 0, not
    // 2.5. An empty value behaves alike and is reported as void.
    EXPECT_EQ(value.Get<float>(), 0.0f);
    EXPECT_EQ(VtValue().Get<GfVec3f>(), GfVec3f(0, 0, 0));
    EXPECT_EQ(log.lines(), QStringList({"2 USD: Coding error: VtValue holds double, not float",
                                        "2 USD: Coding error: VtValue holds void, not GfVec3f"}));

    VtValue copy = VtValue(std::string("text"));
    const VtValue other = copy;
    // Reassigning copy to an int must leave the text in other untouched.
    copy = VtValue(1);
    EXPECT_EQ(other.Get<std::string>(), "text") << "copies own their values";
    EXPECT_TRUE(VtValue().IsEmpty());
    EXPECT_EQ(VtValue().GetType(), TfType::Find<void>());
}

TEST(UsdValues, RangesTimeCodesAndMatricesKeepTheirConventions)
{
    EXPECT_TRUE(GfRange3f().IsEmpty());
    EXPECT_TRUE(GfRange3f(GfVec3f(0, 0, 1), GfVec3f(1, 1, 0)).IsEmpty()) << "one axis with min above max";
    // One inverted axis is enough to make a range empty, while min equal to max is a single point
    // and is not empty.
    EXPECT_FALSE(GfRange3f(GfVec3f(0, 0, 0), GfVec3f(0, 0, 0)).IsEmpty());

    EXPECT_TRUE(std::isnan(UsdTimeCode::Default().GetValue()));
    // The default time is stored as NaN, which never equals itself under ==. Equality of time
    // codes therefore has to treat it specially, or this line would fail.
    EXPECT_EQ(UsdTimeCode::Default(), UsdTimeCode::Default());
    EXPECT_NE(UsdTimeCode::Default(), UsdTimeCode(0.0));
    EXPECT_EQ(UsdTimeCode(-0.0), UsdTimeCode(0.0));

    GfMatrix4d m;
    m[3][0] = 5.0; // row vectors: the translation is row 3
    // The array is laid out row by row, so row 3, column 0 sits at 3 * 4 + 0 = 12.
    EXPECT_EQ(m.GetArray()[12], 5.0);
    EXPECT_EQ(GfMatrix4d(), GfMatrix4d(1.0));
}

TEST(UsdCameras, PerspectiveAndOrthographicSettersDeriveTheFilmBack)
{
    GfCamera camera;
    // The width of 36 is kept and the height follows from the aspect: 36 / 2 = 18. The focal
    // length is half the width over the tangent of half the angle: 18 / tan(45 degrees) = 18.
    camera.SetPerspectiveFromAspectRatioAndFieldOfView(2.0f, 90.0f, GfCamera::FOVHorizontal, 36.0f);
    EXPECT_EQ(camera.GetProjection(), GfCamera::Perspective);
    EXPECT_FLOAT_EQ(camera.GetHorizontalAperture(), 36.0f);
    EXPECT_FLOAT_EQ(camera.GetVerticalAperture(), 18.0f);
    EXPECT_NEAR(camera.GetFocalLength(), 18.0f, 1e-4f);
    EXPECT_NEAR(camera.GetFieldOfView(GfCamera::FOVHorizontal), 90.0f, 1e-3f);

    // Here the size is in scene units and the apertures in tenths of them: 3 * 10 = 30 across, 30
    // / 2 = 15 high.
    camera.SetOrthographicFromAspectRatioAndSize(2.0f, 3.0f, GfCamera::FOVHorizontal);
    EXPECT_EQ(camera.GetProjection(), GfCamera::Orthographic);
    EXPECT_FLOAT_EQ(camera.GetHorizontalAperture(), 30.0f) << "tenths of a scene unit";
    EXPECT_FLOAT_EQ(camera.GetVerticalAperture(), 15.0f);
}
