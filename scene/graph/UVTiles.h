#pragma once
// The UV tiles that a mesh's faces touch.

#include "scene/graph/SceneInfo.h"
#include "scene/usdvalues/UsdValues.h"

#include <vector>

namespace Zelk::SceneGraph {

// The UV tiles that a mesh's faces touch. Tile n along an axis covers (n, n + 1], tile 0
// covers [0, 1]: a coordinate on a tile edge belongs to the tile below it, except 0.

int getUVTileIndex(float coordinate);
Zelk::Core::UVTileCoordinate getUVTile(const GfVec2f& uv);

// Adds every tile the segment from a to b passes through, the tiles of both ends included:
// column crossings first, then row crossings. An edge with an end that is not finite or
// lies beyond +-65536 in either coordinate adds nothing.
void addEdgeUVTiles(UVTileSet& tiles, const GfVec2f& a, const GfVec2f& b);

// The tiles of the edges of the listed faces (every face for an empty list), each face
// walked as a closed polygon; face-vertex k reads uvs[faceVertexMap[k]]. Only tiles that an
// edge crosses count, not those wholly inside a face. Listed faces beyond the counts or
// offsets, and edges whose face-vertices or coordinates lie beyond the arrays, are skipped;
// the walk of every face stops at a negative count or one that runs past the map.
UVTileSet computeUVTiles(const VtArray<int>& faces, const VtArray<int>& faceVertexCounts,
                         const VtArray<int>& faceVertexMap, const VtArray<int>& faceOffsets,
                         const VtArray<GfVec2f>& uvs);
// One set per texture-coordinate array, in array order.
std::vector<UVTileSet> computeUVTileSets(const VtArray<int>& faces, const VtArray<int>& faceVertexCounts,
                                         const VtArray<int>& faceVertexMap, const VtArray<int>& faceOffsets,
                                         const std::vector<VtArray<GfVec2f>>& uvSets);

} // namespace Zelk::SceneGraph
