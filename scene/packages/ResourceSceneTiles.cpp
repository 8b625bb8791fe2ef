/*
 * Answers tile queries for a scene resource through its ResourceSceneListener, which is attached
 * on the first query or subscription if the resource has none. Tiles come from that listener's
 * scene information, and subscribers are connected to the same listener's invalidation signal.
 */
#include "scene/packages/ResourceSceneTiles.h"

#include "scene/packages/ResourceSceneListener.h"

namespace Zelk::QLMDataControl {

namespace {

// The const is dropped because the box takes a non-const pointer and sGetListener may add a
// listener to the resource.
ResourceSceneListener* listenerOf(const QLMData::Content::ResourceScene& scene)
{
    return ResourceSceneListener::sGetListener(
        ResourceSceneListener::ResourceSceneBox(const_cast<QLMData::Content::ResourceScene*>(&scene)));
}

} // namespace

std::vector<Core::UVTileCoordinate> ResourceSceneTiles::sceneTiles(const QLMData::Content::ResourceScene& scene,
                                                                   const std::string& materialName, std::size_t uvSet)
{
    SceneGraph::UVTileSet tiles;
    if (ResourceSceneListener* listener = listenerOf(scene))
        listener->getSceneInfo().collectUVTiles(tiles, materialName, uvSet);
    return std::vector<Core::UVTileCoordinate>(tiles.begin(), tiles.end());
}

boost::signals2::connection ResourceSceneTiles::connectSceneTilesInvalidated(const QLMData::Content::ResourceScene& scene,
                                                                             const InvalidatedSlot& slot)
{
    ResourceSceneListener* listener = listenerOf(scene);
    // An empty connection belongs to no signal, so disconnecting it later does nothing.
    return listener ? listener->sceneInfoInvalidated.connect(slot) : boost::signals2::connection();
}

} // namespace Zelk::QLMDataControl
