#include "scene/graph/UVTiles.h"

#include "core/PlaneGeometry.h"

#include <cmath>

namespace Zelk::SceneGraph {

namespace {

using Zelk::Core::UVTileCoordinate;
using Zelk::Geometry::Point2;

// Beyond this no mesh has tiles; it also bounds the walk of one edge.
constexpr float largestCoordinate = 65536.0f;

bool walkable(const GfVec2f& uv)
{
    return std::isfinite(uv[0]) && std::isfinite(uv[1]) && std::abs(uv[0]) <= largestCoordinate &&
           std::abs(uv[1]) <= largestCoordinate;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Adds the edges of one face whose face-vertices start at offset.
void addFaceUVTiles(UVTileSet& tiles, int count, int offset, const VtArray<int>& faceVertexMap,
                    const VtArray<GfVec2f>& uvs)
{
    auto coordinate = [&](long long faceVertex) -> const GfVec2f* {
        if (faceVertex < 0 || std::size_t(faceVertex) >= faceVertexMap.size())
            return nullptr;
        const int index = faceVertexMap[std::size_t(faceVertex)];
        return index >= 0 && std::size_t(index) < uvs.size() ? &uvs[std::size_t(index)] : nullptr;
    };
    for (int i = 0; i < count; ++i) {
        const GfVec2f* a = coordinate((long long)offset + i);
        const GfVec2f* b = coordinate((long long)offset + (i + 1) % count);
        if (a && b)
            addEdgeUVTiles(tiles, *a, *b);
    }
}

} // namespace

int getUVTileIndex(float coordinate)
{
    if (coordinate >= 0.0f) {
        const int t = int(coordinate);
        return t > 0 && coordinate == float(t) ? t - 1 : t;
    }
    return int(coordinate) - 1;
}

UVTileCoordinate getUVTile(const GfVec2f& uv)
{
    return {getUVTileIndex(uv[0]), getUVTileIndex(uv[1])};
}

void addEdgeUVTiles(UVTileSet& tiles, const GfVec2f& a, const GfVec2f& b)
{
    if (!walkable(a) || !walkable(b))
        return;
    const UVTileCoordinate tileA = getUVTile(a);
    const UVTileCoordinate tileB = getUVTile(b);
    const int su = sign(tileB.u - tileA.u);
    const int sv = sign(tileB.v - tileA.v);
    const Point2 pa{a[0], a[1]};
    const Point2 pb{b[0], b[1]};
    Point2 crossing;
    for (int au = tileA.u; au != tileB.u; au += su) {
        const int next = au + su;
        const double x = su > 0 ? next : au;
        if (Zelk::Geometry::intersectSegments(pa, pb, {x, 0.0}, {x, 1.0}, &crossing) != 0) {
            const int w = getUVTileIndex(float(crossing.y));
            tiles.insert({au, w});
            tiles.insert({next, w});
        }
    }
    for (int av = tileA.v; av != tileB.v; av += sv) {
        const int next = av + sv;
        const double y = sv > 0 ? next : av;
        if (Zelk::Geometry::intersectSegments(pa, pb, {0.0, y}, {1.0, y}, &crossing) != 0) {
            const int w = getUVTileIndex(float(crossing.x));
            tiles.insert({w, av});
            tiles.insert({w, next});
        }
    }
    tiles.insert(tileA);
    tiles.insert(tileB);
}

UVTileSet computeUVTiles(const VtArray<int>& faces, const VtArray<int>& faceVertexCounts,
                         const VtArray<int>& faceVertexMap, const VtArray<int>& faceOffsets,
                         const VtArray<GfVec2f>& uvs)
{
    UVTileSet tiles;
    if (!faces.empty()) {
        for (int face : faces) {
            if (face < 0 || std::size_t(face) >= faceVertexCounts.size() || std::size_t(face) >= faceOffsets.size())
                continue;
            addFaceUVTiles(tiles, faceVertexCounts[std::size_t(face)], faceOffsets[std::size_t(face)], faceVertexMap,
                           uvs);
        }
        return tiles;
    }
    long long offset = 0;
    for (int count : faceVertexCounts) {
        if (count < 0 || offset + count > (long long)faceVertexMap.size())
            break;
        addFaceUVTiles(tiles, count, int(offset), faceVertexMap, uvs);
        offset += count;
    }
    return tiles;
}

std::vector<UVTileSet> computeUVTileSets(const VtArray<int>& faces, const VtArray<int>& faceVertexCounts,
                                         const VtArray<int>& faceVertexMap, const VtArray<int>& faceOffsets,
                                         const std::vector<VtArray<GfVec2f>>& uvSets)
{
    std::vector<UVTileSet> sets;
    sets.reserve(uvSets.size());
    for (const VtArray<GfVec2f>& uvs : uvSets)
        sets.push_back(computeUVTiles(faces, faceVertexCounts, faceVertexMap, faceOffsets, uvs));
    return sets;
}

} // namespace Zelk::SceneGraph
