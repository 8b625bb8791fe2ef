#include "control/qlm/resources/UVTileProvider.h"

#include "core/components/ComponentsTable.h"
#include "data/object/NodeInstancePath.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/resources/SceneTileSource.h"
#include "control/qlm/resources/UVSetMaterialMapController.h"

#include <set>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

// Tiles of one UDIM row together, rows in ascending order.
struct ByRows
{
    bool operator()(const Core::UVTileCoordinate& a, const Core::UVTileCoordinate& b) const
    {
        return a.v != b.v ? a.v < b.v : a.u < b.u;
    }
};
using TileSet = std::set<Core::UVTileCoordinate, ByRows>;

// The tiles the scene's meshes use for the map's material and UV set; nullopt when the map
// lies in a scene that is not UDIM (then no graph covers any tile).
std::optional<TileSet> sceneTilesOf(const UVSetMaterialMap& map)
{
    TileSet tiles;
    const auto* list = dynamic_cast<const UVSetMaterialMapList*>(map.parent());
    const auto* material = list ? dynamic_cast<const SceneMaterialMapEntry*>(list->parent()) : nullptr;
    if (!material)
        return tiles;
    const long index = list->indexOf(&map);
    auto* scene = Data::findAncestor<ResourceScene>(material);
    if (index < 0 || !scene)
        return tiles;
    if (!scene->isUdim.value())
        return std::nullopt;
    if (const auto source = Core::ComponentsTable::get<SceneTileSource>())
        for (const Core::UVTileCoordinate& tile :
             source->sceneTiles(*scene, material->sceneMaterialName.value(), static_cast<std::size_t>(index)))
            tiles.insert(tile);
    return tiles;
}

} // namespace

UVTileProvider::UVTileProvider(const MapBox& mapBox, const std::string& url)
    : map(mapBox)
    , graphUrl(url)
    , mapController(std::make_unique<UVSetMaterialMapController>(mapBox))
{
    mapController->mapModified.connect([this](const Data::DataMessage&) { update(); });
    scene = Data::DataPointerBox<ResourceScene>(map ? Data::findAncestor<ResourceScene>(map.get()) : nullptr);
    if (scene) {
        // Bound to this trackable provider: the connection ends with it.
        if (const auto source = Core::ComponentsTable::get<SceneTileSource>())
            source->connectSceneTilesInvalidated(*scene, SceneTileSource::InvalidatedSlot(&UVTileProvider::update, this));
        udimListener.connect([this](const Data::DataMessage&) { update(); });
        scene->isUdim.addListener(&udimListener);
    }
}

UVTileProvider::~UVTileProvider() = default;

std::vector<Core::UVTileCoordinate> UVTileProvider::getUVTiles()
{
    if (!cache)
        cache = collectUVTiles(map, graphUrl);
    return *cache;
}

std::vector<Core::UVTileCoordinate> UVTileProvider::computeUVTiles() const
{
    return collectUVTiles(map, graphUrl);
}

void UVTileProvider::update()
{
    std::vector<Core::UVTileCoordinate> tiles = collectUVTiles(map, graphUrl);
    if (cache && *cache == tiles)
        return;
    cache = std::move(tiles);
    uvTilesChanged();
}

std::vector<Core::UVTileCoordinate> UVTileProvider::collectUVTiles(const MapBox& map, const std::string& graphUrl)
{
    if (!map || !map->isInDataTree())
        return {};
    const std::optional<TileSet> sceneTiles = sceneTilesOf(*map);
    if (!sceneTiles)
        return {};
    TileSet result;
    if (graphUrl.empty()) {
        result = *sceneTiles;
    } else {
        for (Data::BaseObject* child : map->entries) {
            const UVSetMaterialMapEntryController entry(Data::DataPointerBox<UVSetMaterialMapEntry>(static_cast<UVSetMaterialMapEntry*>(child)));
            if (entry.getQLMGraphUrl() == graphUrl)
                for (const Core::UVTileCoordinate& tile : entry.getUVTiles())
                    result.insert(tile);
        }
        // "all" stands for the scene's tiles; the tiles listed beside it go with it.
        if (result.count(Core::UVTileCoordinate::all))
            result = *sceneTiles;
        for (Data::BaseObject* child : map->entries) {
            const UVSetMaterialMapEntryController entry(Data::DataPointerBox<UVSetMaterialMapEntry>(static_cast<UVSetMaterialMapEntry*>(child)));
            const std::string url = entry.getQLMGraphUrl();
            if (url.empty() || url == graphUrl)
                continue;
            // A tile listed for two graphs belongs to neither; another graph's "all" takes nothing.
            for (const Core::UVTileCoordinate& tile : parseUVTiles(static_cast<UVSetMaterialMapEntry*>(child)->uvTiles.value()))
                if (tile != Core::UVTileCoordinate::all)
                    result.erase(tile);
        }
    }
    return std::vector<Core::UVTileCoordinate>(result.begin(), result.end());
}

std::vector<Core::UVTileCoordinate> UVTileProvider::getUVTiles(const Data::NodeInstancePath& path)
{
    return collectUVTiles(getUVSetMaterialMap(path), getRootGraphUrl(path));
}

std::unique_ptr<UVTileProvider> UVTileProvider::create(const Data::NodeInstancePath& path)
{
    const MapBox found = getUVSetMaterialMap(path);
    return found ? std::make_unique<UVTileProvider>(found, getRootGraphUrl(path)) : nullptr;
}

UVTileProvider::MapBox UVTileProvider::getUVSetMaterialMap(const Data::NodeInstancePath& path)
{
    return MapBox(dynamic_cast<UVSetMaterialMap*>(path.second.get()));
}

std::string UVTileProvider::getRootGraphUrl(const Data::NodeInstancePath& path)
{
    const Data::BaseObject* start = path.instancePath.empty() ? path.node.get() : path.instancePath.front().get();
    const Graph* graph = start ? Data::findAncestor<Graph>(start) : nullptr;
    if (!graph)
        return {};
    // Entries name a graph of their own package without a "dependency" item, and one of
    // another package with that package's id, as the package URL of an open package does.
    QString url = PkgUrl::fromObject(graph);
    const auto* package = Data::findAncestor<QLMData::Content::Package>(graph);
    if (package && path.second && Data::findAncestor<QLMData::Content::Package>(path.second.get()) == package)
        PkgUrl::removeDependency(url);
    return url.toStdString();
}

} // namespace Zelk::QLMDataControl
