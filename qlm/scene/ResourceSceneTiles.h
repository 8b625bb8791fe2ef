#pragma once

#include "qlm/control/resources/SceneTileSource.h"

#include <QObject>

namespace Zelk::QLMDataControl {

// The scene tiles of scene resources from their scene information: a host that wants the UV
// tile provider to see what its scenes' meshes use registers one in the component registry.
// The program registers none, so a run of vornik reads and writes no scene information.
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
