#include "scene/graph/SceneInfo.h"

#include <algorithm>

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

std::vector<std::size_t> SceneInfo::getUVSetIndices() const
{
    std::size_t count = 0;
    for (const std::shared_ptr<MaterialInfo>& material : materials)
        if (material)
            count = std::max(count, material->uvTileSets.size());
    std::vector<std::size_t> indices(count);
    for (std::size_t i = 0; i < count; ++i)
        indices[i] = i;
    return indices;
}

} // namespace Zelk::SceneGraph
