#pragma once
// The scene tiles of scene resources as their packages store them; nothing is computed.

#include "control/qlm/resources/SceneTileSource.h"

#include <QObject>

namespace Zelk::QLMDataControl {

// The scene tiles of scene resources as their packages store them: the scene information
// kept in the resource's settings tree for the scene file as it is. Nothing is computed from
// the scene and nothing is written; a resource with no such record uses no tiles. The program
// registers it, so an "all" entry of a UV set material map covers the stored tiles.
class StoredSceneTiles : public QObject, public SceneTileSource
{
    Q_OBJECT
public:
    std::vector<Core::UVTileCoordinate> sceneTiles(const QLMData::Content::ResourceScene& scene,
                                                   const std::string& materialName, std::size_t uvSet) override;
    // Whether the resource stores a record for its scene file as it is.
    bool knowsSceneTiles(const QLMData::Content::ResourceScene& scene) override;
};

} // namespace Zelk::QLMDataControl
