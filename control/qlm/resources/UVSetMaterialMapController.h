#pragma once
// The entries of a UV set material map (graph URL and UV tiles) and the "uvTiles" text parser.

#include "package/content/components/ElementHelp.h"

// moc cannot read <compare>, which the tile type needs.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif
#include "data/listener/Listener.h"
#include "package/content/graphs/Graph.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/controllers/parameters/OptionsByUrlMapController.h"

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <QString>

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace Zelk::QLMDataControl {

class PkgUrl;

// The tiles of a "uvTiles" text in text order, repeats kept. Tokens that do not read as
// tiles are skipped, numbers out of range included.
std::vector<Core::UVTileCoordinate> parseUVTiles(const std::string& text);

// One entry of a UV set material map: the graph (by package URL) and the UV tiles it covers.
// Made for a read or an edit and dropped; every read of a gone entry answers empty.
class UVSetMaterialMapEntryController : public boost::signals2::trackable
{
public:
    using EntryBox = Data::DataPointerBox<QLMData::Content::UVSetMaterialMapEntry>;
    using MapBox = Data::DataPointerBox<QLMData::Content::UVSetMaterialMap>;
    using GraphBox = Data::DataPointerBox<QLMData::Content::Graph>;

    explicit UVSetMaterialMapEntryController(const EntryBox& entry);
    UVSetMaterialMapEntryController(const UVSetMaterialMapEntryController&) = delete;
    UVSetMaterialMapEntryController& operator=(const UVSetMaterialMapEntryController&) = delete;

    boost::signals2::signal<void(const Data::DataMessage&)> uvTilesModified;
    boost::signals2::signal<void(const Data::DataMessage&)> qlmGraphUrlModified;

    std::string getQLMGraphUrl() const;
    std::vector<Core::UVTileCoordinate> getUVTiles() const;
    // The all tile matches only an "all" token.
    bool hasUVTile(const Core::UVTileCoordinate& tile) const;
    // The graph the URL designates among the open packages; empty when none.
    GraphBox getQLMGraph() const;
    MapBox getUVSetMaterialMap() const;
    // The object itself when it is a map, else its nearest ancestor map.
    static MapBox findUVSetMaterialMap(const Data::DataPointerBox<Data::BaseObject>& object);
    static bool isQLMGraphUrlValid(const std::string& url);
    static bool isQLMGraphUrlValid(const Data::DataPointerBox<Data::BaseObject>& context, const std::string& url);
    // The tooltip record of the entry's graph (describeQLMGraphUrl).
    QLMData::ElementHelp getDescription() const;

    // Undoable ("Set QLM Graph URl" both); false for a gone entry, true without a command
    // for the value already stored. The URL is not validated.
    bool setQLMGraphUrl(const std::string& url);
    bool setUVTiles(const std::vector<Core::UVTileCoordinate>& tiles);

private:
    EntryBox entry;
    Data::ListenerBridge<5, 2> uvTilesListener;
    Data::ListenerBridge<5, 2> qlmGraphUrlListener;
};

// One UV set material map: its entries, the graphs in use, where it sits in its scene
// material, and the assignment of a graph to one tile. mapModified tells every change inside
// the map.
class UVSetMaterialMapController : public boost::signals2::trackable
{
public:
    using EntryBox = UVSetMaterialMapEntryController::EntryBox;
    using MapBox = UVSetMaterialMapEntryController::MapBox;

    explicit UVSetMaterialMapController(const MapBox& map);
    UVSetMaterialMapController(const UVSetMaterialMapController&) = delete;
    UVSetMaterialMapController& operator=(const UVSetMaterialMapController&) = delete;

    boost::signals2::signal<void(const Data::DataMessage&)> mapModified;

    // The entries with a graph URL, in list order.
    std::vector<EntryBox> getAssignedEntries() const;
    // The first entry of each distinct graph URL.
    std::vector<EntryBox> getUniqueGraphEntries() const;
    static bool containsGraphUrl(const std::vector<EntryBox>& entries, const std::string& url);
    // The entries' URLs, trimmed, empty ones left out.
    std::unordered_set<QString> getGraphUrls() const;
    bool getSceneMaterialName(QString& name) const;
    // The UV set the map describes: its position in its list.
    bool getUVSetIndex(std::size_t& index) const;
    // "Set UV Tile Assignation": the first entry listing exactly this tile takes the URL,
    // else a new entry for the tile is appended. Nothing for the none tile or a gone map.
    void setUVTileAssignation(const Core::UVTileCoordinate& tile, const QString& url);
    static bool assignUVTile(Data::ModificationContext& context, const MapBox& map, const Core::UVTileCoordinate& tile,
                             const std::string& url);
    // The options the map keeps per graph URL.
    OptionsByUrlMapController& getOptionsController() { return optionsController; }

private:
    bool isLive() const;

    MapBox map;
    Data::ListenerBridge<5, 155> mapListener;
    OptionsByUrlMapController optionsController;
};

} // namespace Zelk::QLMDataControl
