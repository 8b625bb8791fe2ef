#include "scene/graph/SceneInfo.h"

namespace Zelk::SceneGraph {

bool SceneInfo::collectUVTiles(UVTileSet& tiles, const std::string& materialName, std::size_t uvSet) const
{
    for (const std::shared_ptr<MaterialInfo>& material : materials) {
        if (!material || !material->definition || material->definition->materialID != materialName)
            continue;
        if (uvSet >= material->uvTileSets.size())
            return false;
        tiles.insert(material->uvTileSets[uvSet].begin(), material->uvTileSets[uvSet].end());
        return true;
    }
    return false;
}

} // namespace Zelk::SceneGraph
