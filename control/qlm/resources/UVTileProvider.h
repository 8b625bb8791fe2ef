#pragma once
// The UV tiles one graph covers in one UV set material map, kept and updated on edits.

// moc cannot read <compare>, which the tile type needs.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif
#include "data/listener/Listener.h"
#include "package/content/resources/Resource.h"

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::Data {
struct NodeInstancePath;
}

namespace Zelk::QLMDataControl {

class UVSetMaterialMapController;

// The UV tiles one graph covers in one UV set material map: the tiles its entries list,
// "all" standing for every tile the scene's meshes use (through the registered
// SceneTileSource), less the tiles other graphs list explicitly; ordered by v, then u. Keeps
// the last answer and tells uvTilesChanged when an edit of the map, the scene's UDIM flag or
// the source's tiles of the scene change it.
class UVTileProvider : public boost::signals2::trackable
{
public:
    using MapBox = Data::DataPointerBox<QLMData::Content::UVSetMaterialMap>;

    UVTileProvider(const MapBox& map, const std::string& graphUrl);
    ~UVTileProvider();
    UVTileProvider(const UVTileProvider&) = delete;
    UVTileProvider& operator=(const UVTileProvider&) = delete;

    boost::signals2::signal<void()> uvTilesChanged;

    std::vector<Core::UVTileCoordinate> getUVTiles();
    std::vector<Core::UVTileCoordinate> computeUVTiles() const;
    // Recomputes; tells uvTilesChanged when the list differs from the kept one (always the
    // first time).
    void update();

    // An empty graph URL gives every tile the scene uses.
    static std::vector<Core::UVTileCoordinate> collectUVTiles(const MapBox& map, const std::string& graphUrl);
    // The tiles of the path's outermost graph in the map the path's second handle designates.
    static std::vector<Core::UVTileCoordinate> getUVTiles(const Data::NodeInstancePath& path);
    // Null when the path's second handle is no map.
    static std::unique_ptr<UVTileProvider> create(const Data::NodeInstancePath& path);
    static MapBox getUVSetMaterialMap(const Data::NodeInstancePath& path);
    // The package URL of the graph that holds the path's outermost object, as the entries of
    // the path's map name it; empty when none.
    static std::string getRootGraphUrl(const Data::NodeInstancePath& path);

private:
    MapBox map;
    std::string graphUrl;
    std::unique_ptr<UVSetMaterialMapController> mapController;
    std::optional<std::vector<Core::UVTileCoordinate>> cache;
    Data::ListenerBridge<5, 2> udimListener;
    Data::DataPointerBox<QLMData::Content::ResourceScene> scene;
};

} // namespace Zelk::QLMDataControl
