/*
 * Checks the stage-free helpers around USD values: the registry that pairs USD types with module
 * types, the fixed token sets, the walk over time codes and the array conversions. A registry
 * lookup leads from a type to an entry, whose stored function then converts a value of that type;
 * a failed lookup gives null and a warning. All values are built in memory, and no test opens a
 * stage.
 */
#include "module/TypeMeta.h"
#include "scene/usd/ArrayConversions.h"
#include "scene/usd/SceneTokens.h"
#include "scene/usd/TimeInfo.h"
#include "scene/usd/USDTypeInfo.h"
#include "tests/scene/SceneLogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Zelk::SceneGraph;
using Zelk::Module::Type;
using Zelk::Module::Value;

TEST(UsdTypeRegistry, EntriesGiveTheModuleKindsAndTheirListForms)
{
    struct Case {
        TfType type;
        std::int32_t kind;
    };
    const Case scalars[] = {
        {TfType::Find<bool>(), Zelk::Module::KindBool},      {TfType::Find<int>(), Zelk::Module::KindInt},
        {TfType::Find<GfVec2i>(), Zelk::Module::KindInt2},   {TfType::Find<GfVec4i>(), Zelk::Module::KindInt4},
        {TfType::Find<unsigned>(), Zelk::Module::KindUInt},  {TfType::Find<float>(), Zelk::Module::KindFloat},
        {TfType::Find<GfVec3f>(), Zelk::Module::KindFloat3}, {TfType::Find<double>(), Zelk::Module::KindDouble},
        {TfType::Find<GfVec4d>(), Zelk::Module::KindDouble4},
        {TfType::Find<GfMatrix4d>(), Zelk::Module::KindMatrix4d},
        {TfType::Find<std::string>(), Zelk::Module::KindString},
    };
    for (const Case& c : scalars) {
        const auto* entry = findUSDTypeInfo(c.type);
        ASSERT_NE(entry, nullptr) << c.type.GetTypeName();
        EXPECT_EQ(entry->second.moduleType, Type(c.kind)) << c.type.GetTypeName();
        // The array type is found by a name put together from the scalar's, so this also fixes the
        // spelling under which array types are registered.
        const auto* list = findUSDTypeInfo(TfType::FindByName("VtArray<" + c.type.GetTypeName() + ">"));
        ASSERT_NE(list, nullptr) << c.type.GetTypeName();
        EXPECT_EQ(list->second.moduleType.kind, Zelk::Module::KindList);
        EXPECT_EQ(list->second.moduleType.getListElementType(), Type(c.kind));
        // The entry describes the type and not one given array, so its size is 0.
        EXPECT_EQ(list->second.moduleType.getListSize(), 0u);
    }
    // That makes 35. A further scalar type with its array form raises the count by two.
    EXPECT_EQ(getUSDTypeInfoMap().size(), 2u + 16u * 2u + 1u) << "unknown, void, 16 with arrays, asset paths";
    const auto* asset = findUSDTypeInfo(TfType::Find<SdfAssetPath>());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->second.moduleType.toString(), "custom");
    EXPECT_EQ(asset->second.moduleType, makeAssetPathModuleType()) << "asset types made apart compare equal";
}

TEST(UsdTypeRegistry, ConvertersKeepOrderAndBothAssetPaths)
{
    // Dereferences the lookup without a check, so it may be used only with types that have an
    // entry.
    auto convert = [](const VtValue& v) { return findUSDTypeInfo(v.GetType())->second.fromVtValue(v); };

    const Value ints = convert(VtValue(VtArray<int>{3, 1, 2}));
    ASSERT_NE(ints.getPtr<std::vector<int>>(), nullptr);
    EXPECT_EQ(*ints.getPtr<std::vector<int>>(), (std::vector<int>{3, 1, 2}));
    // An array without elements still becomes a typed list, not an empty Value.
    const Value noFloats = convert(VtValue(VtArray<float>()));
    EXPECT_TRUE(noFloats.getPtr<std::vector<float>>()->empty());
    EXPECT_EQ(noFloats.getType().getListElementType(), Type(Zelk::Module::KindFloat));

    // Sixteen different numbers, so a transposed or shifted copy would show.
    GfMatrix4d m;
    for (int i = 0; i < 16; ++i)
        m.data()[i] = i + 1;
    const Value matrix = convert(VtValue(m));
    ASSERT_NE(matrix.getPtr<Zelk::Module::Matrix4d>(), nullptr);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.getPtr<Zelk::Module::Matrix4d>()->m[i], double(i + 1));

    const Value int4 = convert(VtValue(GfVec4i(1, 2, 3, 4)));
    EXPECT_EQ(int4.getType(), Type(Zelk::Module::KindInt4));
    EXPECT_EQ((int4.get<std::array<int, 4>>()), (std::array<int, 4>{1, 2, 3, 4}));

    const Value a = convert(VtValue(SdfAssetPath("tex.png", "/abs/tex.png")));
    const Value b = convert(VtValue(SdfAssetPath("tex.png", "/other/tex.png")));
    ASSERT_NE(a.getPtr<Zelk::Module::AssetPath>(), nullptr);
    EXPECT_EQ(a.getPtr<Zelk::Module::AssetPath>()->resolvedPath, "/abs/tex.png");
    EXPECT_NE(a, b) << "the resolved paths differ";
    EXPECT_EQ(a, convert(VtValue(SdfAssetPath("tex.png", "/abs/tex.png"))));
    EXPECT_TRUE(convert(VtValue()).isEmpty()) << "the void entry";
}

TEST(UsdTypeRegistry, EveryMissWarnsAgainOnTheSceneGraphChannel)
{
    VornikTest::SceneLogCapture log;
    // The same type is asked for twice on purpose: misses are not remembered, so each of the three
    // lookups writes its own line.
    EXPECT_EQ(findUSDTypeInfo(TfType::Find<TfToken>()), nullptr);
    EXPECT_EQ(findUSDTypeInfo(TfType::Find<TfToken>()), nullptr);
    // Asset paths are registered without an array form, the single entry at the end of the count
    // above.
    EXPECT_EQ(findUSDTypeInfo(TfType::Find<VtArray<SdfAssetPath>>()), nullptr);
    EXPECT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.lines().first(), "1 SceneGraph: Do Not recognize Type: TfToken");
}

TEST(SceneTokenSets, ListTheirTokensInOrderAndShareInternedTexts)
{
    // Counts and positions are fixed here, so adding or moving a token in a set means changing
    // these numbers.
    EXPECT_EQ(SceneGraphTokens->allTokens.size(), 25u);
    EXPECT_EQ(StandardMaterialInputTokens->allTokens.size(), 40u);
    EXPECT_EQ(PreviewSurfaceInputTokens->allTokens.size(), 14u);
    ASSERT_EQ(SceneValueTokens->allTokens.size(), 10u);
    EXPECT_EQ(SceneValueTokens->allTokens.front().GetString(), "bias");
    EXPECT_EQ(SceneValueTokens->allTokens.back().GetString(), "wrapT");
    EXPECT_EQ(SceneGraphTokens->OstrellStandardMaterial_4_0.GetString(), "OstrellStandardMaterial_4_0");
    // The two sets are separate objects, but tokens of the same text compare equal, so a name from
    // one can be looked for in the other.
    EXPECT_EQ(StandardMaterialInputTokens->normal, PreviewSurfaceInputTokens->normal);
    EXPECT_EQ(StandardMaterialInputTokens->allTokens[20].GetString(), "IOR");
}

TEST(SceneTokenSets, ConcurrentFirstAccessesSeeOnePublishedSet)
{
    // A set of its own, because the shared one may already have been built by an earlier test, and
    // then no first access would be left to race for.
    StaticTokenSet<SceneValueTokensType> fresh;
    const SceneValueTokensType* seen[8] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the writes need no lock. The slots lie in a fixed
    // array and do not move while the thread vector grows.
    for (auto& slot : seen)
        threads.emplace_back([&fresh, &slot] { slot = fresh.get(); });
    // Joining comes before the comparison, as it ends the writes and makes them visible to this
    // thread.
    for (std::thread& t : threads)
        t.join();
    for (const auto* set : seen)
        EXPECT_EQ(set, seen[0]);
}

TEST(StageTimeInfo, WalksIntegerTimeCodesOrOnceAtTheDefault)
{
    struct Case {
        double start, end;
        int stopAt;
        std::vector<double> expected; // NaN: the default time code
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both ends are rounded down: 1.5 to 3.7 visits 1, 2 and 3. A negative start, an end before
    // the start or a NaN start leaves one visit at the default time code. In the third case the
    // walk stops at 3, which has itself been visited.
    const Case cases[] = {
        {0, 0, -1, {0}},
        {1.5, 3.7, -1, {1, 2, 3}},
        {0, 10, 3, {0, 1, 2, 3}},
        {-1, 5, -1, {nan}},
        {4, 2, -1, {nan}},
        {nan, 2, -1, {nan}},
    };
    for (const Case& c : cases) {
        std::vector<UsdTimeCode> visited;
        TimeInfo{c.start, c.end, 24, 24}.forAllTimeCodes([&](UsdTimeCode t) {
            visited.push_back(t);
            // The default time code's value is NaN, which differs from every number, so it never
            // asks for a stop. A stopAt of -1 matches no visited code either.
            return t.GetValue() != c.stopAt;
        });
        ASSERT_EQ(visited.size(), c.expected.size()) << c.start << ".." << c.end;
        // NaN does not compare equal to itself, so the marker is turned into the default time code
        // before the comparison.
        for (std::size_t i = 0; i < visited.size(); ++i)
            EXPECT_EQ(visited[i], std::isnan(c.expected[i]) ? UsdTimeCode::Default() : UsdTimeCode(c.expected[i]));
    }
}

TEST(ArrayConversions, KeepCountAndOrderBothWays)
{
    const GfVec3f points[] = {GfVec3f(1, 2, 3), GfVec3f(4, 5, 6)};
    const VtArray<GfVec3f> array = toVtArray(points, 2);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[1], points[1]);
    // Each vector becomes a plain array of its components, so the result no longer depends on Gf
    // types.
    EXPECT_EQ(toStdVector(array), (std::vector<std::array<float, 3>>{{1, 2, 3}, {4, 5, 6}}));
    // A null pointer is accepted together with a count of 0.
    EXPECT_TRUE(toVtArray(static_cast<const GfVec2f*>(nullptr), 0).empty());
    EXPECT_TRUE(toStdVector(VtArray<GfVec2f>()).empty());
}
