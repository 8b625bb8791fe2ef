#pragma once
// The UV tiles the meshes of a scene resource use, as the scene layer answers them.

// moc cannot read <compare>, which the tile type needs.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace Zelk::QLMData::Content {
struct ResourceScene;
}

namespace Zelk::QLMDataControl {

// The UV tiles that the meshes of a scene resource use, per material and UV set. The scene
// layer registers its implementation in the component registry (a QObject deriving from
// this); without one, every scene uses no tiles.
class SceneTileSource
{
public:
    // The tiles of UV set uvSet of the material named materialName; empty for a missing
    // material or a UV set beyond the material's.
    virtual std::vector<Core::UVTileCoordinate> sceneTiles(const QLMData::Content::ResourceScene& scene,
                                                           const std::string& materialName, std::size_t uvSet) = 0;

    // Whether sceneTiles tells what the scene's meshes use; a source that knows nothing of a
    // scene answers no tiles for it, which checks must not read as "uses none".
    virtual bool knowsSceneTiles(const QLMData::Content::ResourceScene& /*scene*/) { return true; }

    using InvalidatedSlot = boost::signals2::signal<void()>::slot_type;
    // Calls the slot whenever what sceneTiles answers for the scene may have changed; a source
    // that never changes connects nothing.
    virtual boost::signals2::connection connectSceneTilesInvalidated(const QLMData::Content::ResourceScene& /*scene*/,
                                                                     const InvalidatedSlot& /*slot*/)
    {
        return {};
    }

protected:
    ~SceneTileSource() = default;
};

} // namespace Zelk::QLMDataControl
