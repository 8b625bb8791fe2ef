#pragma once
// The scene tiles of scene resources, read through each resource's scene listener.

#include "control/qlm/resources/SceneTileSource.h"

#include <QObject>

namespace Zelk::QLMDataControl {

// The scene tiles of scene resources from their scene information, through each resource's
// scene listener (which reads the stored record, else the scene, and drops it when the scene
// registry invalidates the scene). The program registers StoredSceneTiles instead, which only
// reads what the package stores.
class ResourceSceneTiles : public QObject, public SceneTileSource
{
    Q_OBJECT
public:
    std::vector<Core::UVTileCoordinate> sceneTiles(const QLMData::Content::ResourceScene& scene,
                                                   const std::string& materialName, std::size_t uvSet) override;
    // The scene's information was dropped (its scene was invalidated).
    boost::signals2::connection connectSceneTilesInvalidated(const QLMData::Content::ResourceScene& scene,
                                                             const InvalidatedSlot& slot) override;
};

} // namespace Zelk::QLMDataControl
