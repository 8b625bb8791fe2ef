// The UV tiles that faces touch, and the UV set indices of a scene's information.
#include "scene/graph/UVTiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Zelk::SceneGraph;
using Zelk::Core::UVTileCoordinate;

namespace {

UVTileSet tiles(std::initializer_list<UVTileCoordinate> list)
{
    return UVTileSet(list);
}

UVTileSet edgeTiles(GfVec2f a, GfVec2f b)
{
    UVTileSet set;
    addEdgeUVTiles(set, a, b);
    return set;
}

// The tiles of one polygon of the given corners.
UVTileSet polygonTiles(std::initializer_list<GfVec2f> corners)
{
    VtArray<GfVec2f> uvs(corners);
    VtArray<int> map;
    for (std::size_t i = 0; i < uvs.size(); ++i)
        map.push_back(int(i));
    return computeUVTiles({}, {int(uvs.size())}, map, {0}, uvs);
}

} // namespace

TEST(UVTiles, TileIndexPutsEdgesInTheTileBelowExceptZero)
{
    const std::pair<float, int> cases[] = {{0.0f, 0},  {-0.0f, 0}, {0.5f, 0},   {1.0f, 0},   {1.0001f, 1},
                                           {2.0f, 1},  {2.5f, 2},  {-0.5f, -1}, {-1.0f, -2}, {-1.5f, -2},
                                           {10.0f, 9}, {1e-30f, 0}};
    for (const auto& [x, tile] : cases)
        EXPECT_EQ(getUVTileIndex(x), tile) << x;
    EXPECT_EQ(getUVTile(GfVec2f(1.5f, -0.25f)), (UVTileCoordinate{1, -1}));
}

TEST(UVTiles, EdgesAddEveryTileTheyCrossInBothDirections)
{
    struct Case {
        GfVec2f a, b;
        UVTileSet expected;
    };
    const Case cases[] = {
        {GfVec2f(0.5f, 0.5f), GfVec2f(0.7f, 0.2f), tiles({{0, 0}})},
        {GfVec2f(0.5f, 0.5f), GfVec2f(2.5f, 0.5f), tiles({{0, 0}, {1, 0}, {2, 0}})},
        // Leftwards across columns: the walk must step au down to bu.
        {GfVec2f(2.5f, 0.5f), GfVec2f(-1.5f, 0.5f), tiles({{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}})},
        {GfVec2f(0.5f, 3.5f), GfVec2f(0.5f, 0.5f), tiles({{0, 0}, {0, 1}, {0, 2}, {0, 3}})},
        // Through the corner (1, 1): both neighbours of the crossing count.
        {GfVec2f(0.5f, 0.5f), GfVec2f(1.5f, 1.5f), tiles({{0, 0}, {1, 0}, {0, 1}, {1, 1}})},
        // A steep diagonal crosses one column and two rows.
        {GfVec2f(0.5f, 0.5f), GfVec2f(1.5f, 2.5f), tiles({{0, 0}, {0, 1}, {1, 1}, {1, 2}})},
        // Ends on tile edges stay in the tile below.
        {GfVec2f(0.0f, 0.0f), GfVec2f(1.0f, 1.0f), tiles({{0, 0}})},
        {GfVec2f(1.0f, 0.5f), GfVec2f(2.0f, 0.5f), tiles({{0, 0}, {1, 0}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edgeTiles(c.a, c.b), c.expected) << c.a[0] << "," << c.a[1] << " - " << c.b[0] << "," << c.b[1];

    // A long edge ends (the column walk advances on every step) and covers every column.
    const UVTileSet wide = edgeTiles(GfVec2f(-500.5f, 0.25f), GfVec2f(499.5f, 0.75f));
    EXPECT_EQ(wide.size(), 1001u);
    EXPECT_EQ(*wide.begin(), (UVTileCoordinate{-501, 0}));
    EXPECT_EQ(*wide.rbegin(), (UVTileCoordinate{499, 0}));

    const float inf = std::numeric_limits<float>::infinity();
    for (const GfVec2f& bad : {GfVec2f(std::nanf(""), 0.5f), GfVec2f(inf, 0.5f), GfVec2f(0.5f, -inf),
                               GfVec2f(1e9f, 0.5f)})
        EXPECT_TRUE(edgeTiles(GfVec2f(0.5f, 0.5f), bad).empty()) << bad[0] << "," << bad[1];
}

TEST(UVTiles, FacesAreClosedPolygonsAndOnlyTheirEdgesCount)
{
    EXPECT_EQ(polygonTiles({GfVec2f(0.2f, 0.2f), GfVec2f(0.8f, 0.2f), GfVec2f(0.8f, 0.8f), GfVec2f(0.2f, 0.8f)}),
              tiles({{0, 0}}));
    EXPECT_EQ(polygonTiles({GfVec2f(0, 0), GfVec2f(1, 0), GfVec2f(1, 1), GfVec2f(0, 1)}), tiles({{0, 0}}));
    const UVTileSet triangle = polygonTiles({GfVec2f(0.5f, 0.5f), GfVec2f(4.5f, 0.5f), GfVec2f(0.5f, 4.5f)});
    EXPECT_EQ(triangle.count({1, 1}), 0u) << "wholly inside, crossed by no edge";
    EXPECT_EQ(triangle.count({4, 0}), 1u);
    EXPECT_EQ(triangle.count({0, 4}), 1u);
    EXPECT_EQ(triangle.count({2, 2}), 1u) << "on the hypotenuse";
    // Only the closing edge, from the last corner back to the first, passes (0, 1).
    EXPECT_EQ(polygonTiles({GfVec2f(0.5f, 0.5f), GfVec2f(1.5f, 0.5f), GfVec2f(1.5f, 1.5f)}),
              tiles({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

TEST(UVTiles, FaceListsPickFacesAndBrokenMeshesAreWalkedAsFarAsTheyGo)
{
    // Two triangles: face 0 in tile (0, 0), face 1 in tile (3, 0).
    const VtArray<GfVec2f> uvs{GfVec2f(0.1f, 0.1f), GfVec2f(0.9f, 0.1f), GfVec2f(0.1f, 0.9f),
                               GfVec2f(3.1f, 0.1f), GfVec2f(3.9f, 0.1f), GfVec2f(3.1f, 0.9f)};
    const VtArray<int> counts{3, 3}, map{0, 1, 2, 3, 4, 5}, offsets{0, 3};
    EXPECT_EQ(computeUVTiles({}, counts, map, offsets, uvs), tiles({{0, 0}, {3, 0}}));
    EXPECT_EQ(computeUVTiles({1}, counts, map, offsets, uvs), tiles({{3, 0}}));
    EXPECT_EQ(computeUVTiles({1, 7, -1}, counts, map, offsets, uvs), tiles({{3, 0}})) << "unknown faces skipped";
    // The face-vertex map decides which coordinate a face-vertex reads.
    EXPECT_EQ(computeUVTiles({0}, counts, {3, 4, 5, 0, 1, 2}, offsets, uvs), tiles({{3, 0}}));
    // Counts beyond the map: the walk stops at the face that would run past it.
    EXPECT_EQ(computeUVTiles({}, {3, 4}, map, offsets, uvs), tiles({{0, 0}}));
    // A coordinate array shorter than the face-vertices: edges to missing coordinates skipped.
    const VtArray<GfVec2f> shortUVs{uvs[0], uvs[1], uvs[2], uvs[3]};
    EXPECT_EQ(computeUVTiles({}, counts, map, offsets, shortUVs), tiles({{0, 0}}));

    const std::vector<UVTileSet> sets =
        computeUVTileSets({}, counts, map, offsets, {uvs, VtArray<GfVec2f>{GfVec2f(0.5f, 1.5f), GfVec2f(0.6f, 1.5f),
                                                                           GfVec2f(0.5f, 1.6f), GfVec2f(0.5f, 1.5f),
                                                                           GfVec2f(0.6f, 1.5f), GfVec2f(0.5f, 1.6f)}});
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], tiles({{0, 0}, {3, 0}}));
    EXPECT_EQ(sets[1], tiles({{0, 1}}));
    EXPECT_TRUE(computeUVTileSets({}, counts, map, offsets, {}).empty());
}

TEST(UVTiles, SceneInformationListsTheUVSetIndicesOfAllMaterials)
{
    SceneInfo info;
    EXPECT_TRUE(info.getUVSetIndices().empty());
    auto twoSets = std::make_shared<SceneInfo::MaterialInfo>(std::make_shared<UserMaterialDefinition>("a"));
    twoSets->uvTileSets.resize(2);
    auto threeSets = std::make_shared<SceneInfo::MaterialInfo>(std::make_shared<UserMaterialDefinition>("b"));
    threeSets->uvTileSets.resize(3);
    info.materials = {twoSets, nullptr, threeSets};
    EXPECT_EQ(info.getUVSetIndices(), (std::vector<std::size_t>{0, 1, 2}));
}
