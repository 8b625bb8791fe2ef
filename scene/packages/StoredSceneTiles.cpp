/*
 * Answers scene tile queries from the cached scene information record alone. Both methods do the
 * same read.
 */
#include "scene/packages/StoredSceneTiles.h"

#include "scene/packages/SceneInfoCache.h"

namespace Zelk::QLMDataControl {

std::vector<Core::UVTileCoordinate> StoredSceneTiles::sceneTiles(const QLMData::Content::ResourceScene& scene,
                                                                 const std::string& materialName, std::size_t uvSet)
{
    SceneGraph::SceneInfo info;
    SceneGraph::UVTileSet tiles;
    // A failed read leaves tiles empty, just as a record without matching tiles does;
    // knowsSceneTiles tells the two cases apart, since it returns the result of the read itself.
    if (readCachedSceneInfo(info, ResourceSceneBox(const_cast<QLMData::Content::ResourceScene*>(&scene))))
        info.collectUVTiles(tiles, materialName, uvSet);
    return std::vector<Core::UVTileCoordinate>(tiles.begin(), tiles.end());
}

bool StoredSceneTiles::knowsSceneTiles(const QLMData::Content::ResourceScene& scene)
{
    SceneGraph::SceneInfo info;
    return readCachedSceneInfo(info, ResourceSceneBox(const_cast<QLMData::Content::ResourceScene*>(&scene)));
}

} // namespace Zelk::QLMDataControl
