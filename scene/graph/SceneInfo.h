#pragma once
// What is known of a scene's content: counts, unit and the materials with their UV tiles.

#include "core/UVTileCoordinate.h"
#include "scene/graph/SceneMaterialDefinition.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Zelk::SceneGraph {

// UV tiles by UDIM rows: v first, then u.
struct UVTileRowOrder
{
    bool operator()(const Zelk::Core::UVTileCoordinate& a, const Zelk::Core::UVTileCoordinate& b) const
    {
        return a.v != b.v ? a.v < b.v : a.u < b.u;
    }
};
using UVTileSet = std::set<Zelk::Core::UVTileCoordinate, UVTileRowOrder>;

// What is known of a scene's content: geometry and prim counts, its unit and the materials
// with the UV tiles each uses. The default record (all zero, no materials) stands for a scene
// whose information is unknown. Copies share the material records.
struct SceneInfo
{
    struct MaterialInfo
    {
        explicit MaterialInfo(std::shared_ptr<UserMaterialDefinition> definition_)
            : definition(std::move(definition_))
        {
        }
        std::shared_ptr<UserMaterialDefinition> definition;
        // One set per UV set of the material.
        std::vector<UVTileSet> uvTileSets;
    };

    // Adds the tiles of UV set uvSet of the first material named materialName; false for a
    // missing material or a UV set beyond its sets.
    bool collectUVTiles(UVTileSet& tiles, const std::string& materialName, std::size_t uvSet) const;
    // Every UV set index that some material has tiles for, ascending.
    std::vector<std::size_t> getUVSetIndices() const;

    std::uint64_t vertexCount = 0;
    std::uint64_t faceCount = 0;
    std::vector<std::shared_ptr<MaterialInfo>> materials;
    std::uint64_t usdGeomMeshCount = 0;
    std::uint64_t usdGeomSubsetCount = 0;
    std::uint64_t usdCameraCount = 0;
    std::uint64_t usdLuxDomeLightCount = 0;
    std::uint64_t usdOtherLightCount = 0;
    double metersPerSceneUnit = 0.0;
};

} // namespace Zelk::SceneGraph
