#include "control/qlm/resources/UVSetMaterialMapController.h"

#include "control/qlm/ElementDescriptions.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QObject>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

std::vector<Core::UVTileCoordinate> parseUVTiles(const std::string& text)
{
    // Token by token, so that a token whose numbers do not convert is the only one lost.
    std::vector<Core::UVTileCoordinate> tiles;
    std::istringstream stream(text);
    std::string token;
    while (stream >> token) {
        try {
            for (const Core::UVTileCoordinate& tile : Core::UVTileCoordinate::parseList(token))
                tiles.push_back(tile);
        } catch (const std::logic_error&) {
        }
    }
    return tiles;
}

namespace {

Data::DataPointerBox<Graph> resolveGraph(const Data::BaseObject* root, const std::string& url)
{
    if (!Data::isLiveObject(root) || url.empty())
        return {};
    const Data::DataPointerBox<Data::BaseObject> found = PkgUrl::resolve(root, QString::fromStdString(url));
    return Data::DataPointerBox<Graph>(dynamic_cast<Graph*>(found.get()));
}

const Data::BaseObject* packagesRoot()
{
    const auto manager = Core::ComponentsTable::get<PackagesListManager>();
    return manager ? manager->getPackagesList() : nullptr;
}

} // namespace

// Entry ------------------------------------------------------------------------------------

UVSetMaterialMapEntryController::UVSetMaterialMapEntryController(const EntryBox& entryBox)
    : entry(entryBox)
{
    uvTilesListener.connect([this](const Data::DataMessage& message) { uvTilesModified(message); });
    qlmGraphUrlListener.connect([this](const Data::DataMessage& message) { qlmGraphUrlModified(message); });
    if (entry) {
        entry->uvTiles.addListener(&uvTilesListener);
        entry->material.qlmGraphUrl.addListener(&qlmGraphUrlListener);
    }
}

std::string UVSetMaterialMapEntryController::getQLMGraphUrl() const
{
    return Data::isLiveObject(entry.get()) ? entry->material.qlmGraphUrl.value() : std::string();
}

std::vector<Core::UVTileCoordinate> UVSetMaterialMapEntryController::getUVTiles() const
{
    return Data::isLiveObject(entry.get()) ? parseUVTiles(entry->uvTiles.value()) : std::vector<Core::UVTileCoordinate>();
}

bool UVSetMaterialMapEntryController::hasUVTile(const Core::UVTileCoordinate& tile) const
{
    const std::vector<Core::UVTileCoordinate> tiles = getUVTiles();
    return std::find(tiles.begin(), tiles.end(), tile) != tiles.end();
}

UVSetMaterialMapEntryController::GraphBox UVSetMaterialMapEntryController::getQLMGraph() const
{
    return resolveGraph(packagesRoot(), getQLMGraphUrl());
}

UVSetMaterialMapEntryController::MapBox UVSetMaterialMapEntryController::getUVSetMaterialMap() const
{
    return Data::isLiveObject(entry.get()) ? MapBox(Data::findAncestor<UVSetMaterialMap>(entry.get())) : MapBox();
}

UVSetMaterialMapEntryController::MapBox
UVSetMaterialMapEntryController::findUVSetMaterialMap(const Data::DataPointerBox<Data::BaseObject>& object)
{
    return Data::isLiveObject(object.get()) ? MapBox(Data::findAncestor<UVSetMaterialMap>(object.get())) : MapBox();
}

bool UVSetMaterialMapEntryController::isQLMGraphUrlValid(const std::string& url)
{
    return bool(resolveGraph(packagesRoot(), url));
}

bool UVSetMaterialMapEntryController::isQLMGraphUrlValid(const Data::DataPointerBox<Data::BaseObject>& context,
                                                         const std::string& url)
{
    return bool(resolveGraph(context.get(), url));
}

QLMData::ElementHelp UVSetMaterialMapEntryController::getDescription() const
{
    return describeQLMGraphUrl(getQLMGraphUrl());
}

bool UVSetMaterialMapEntryController::setQLMGraphUrl(const std::string& url)
{
    if (!Data::isLiveObject(entry.get()))
        return false;
    if (url == entry->material.qlmGraphUrl.value())
        return true;
    const EntryBox target = entry;
    runUndoableEdit(QObject::tr("Set QLM Graph URl"), [&target, &url](Data::ModificationContext& context) {
        if (target)
            target->material.qlmGraphUrl.setValue(context, url);
    });
    return true;
}

bool UVSetMaterialMapEntryController::setUVTiles(const std::vector<Core::UVTileCoordinate>& tiles)
{
    if (!Data::isLiveObject(entry.get()))
        return false;
    if (getUVTiles() == tiles)
        return true;
    const EntryBox target = entry;
    const std::string text = Core::UVTileCoordinate::listToString(tiles);
    // The command shares the URL edit's text.
    runUndoableEdit(QObject::tr("Set QLM Graph URl"), [&target, &text](Data::ModificationContext& context) {
        if (target)
            target->uvTiles.setValue(context, text);
    });
    return true;
}

// Map --------------------------------------------------------------------------------------

UVSetMaterialMapController::UVSetMaterialMapController(const MapBox& mapBox)
    : map(mapBox)
    , optionsController(OptionsByUrlMapController::MapBox(mapBox ? &mapBox->optionsByGraph : nullptr))
{
    mapListener.connect([this](const Data::DataMessage& message) { mapModified(message); });
    if (map)
        map->addListener(&mapListener);
}

bool UVSetMaterialMapController::isLive() const
{
    return Data::isLiveObject(map.get());
}

std::vector<UVSetMaterialMapController::EntryBox> UVSetMaterialMapController::getAssignedEntries() const
{
    std::vector<EntryBox> result;
    if (!isLive())
        return result;
    for (Data::BaseObject* child : map->entries) {
        const EntryBox entry(static_cast<UVSetMaterialMapEntry*>(child));
        if (!UVSetMaterialMapEntryController(entry).getQLMGraphUrl().empty())
            result.push_back(entry);
    }
    return result;
}

std::vector<UVSetMaterialMapController::EntryBox> UVSetMaterialMapController::getUniqueGraphEntries() const
{
    std::vector<EntryBox> result;
    if (!isLive())
        return result;
    result.reserve(map->entries.size());
    for (Data::BaseObject* child : map->entries) {
        const EntryBox entry(static_cast<UVSetMaterialMapEntry*>(child));
        const std::string url = UVSetMaterialMapEntryController(entry).getQLMGraphUrl();
        if (!url.empty() && !containsGraphUrl(result, url))
            result.push_back(entry);
    }
    return result;
}

bool UVSetMaterialMapController::containsGraphUrl(const std::vector<EntryBox>& entries, const std::string& url)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&url](const EntryBox& entry) { return entry && entry->material.qlmGraphUrl.value() == url; });
}

std::unordered_set<QString> UVSetMaterialMapController::getGraphUrls() const
{
    std::unordered_set<QString> result;
    if (!isLive())
        return result;
    for (Data::BaseObject* child : map->entries) {
        const QString url = QString::fromStdString(static_cast<UVSetMaterialMapEntry*>(child)->material.qlmGraphUrl.value()).trimmed();
        if (!url.isEmpty())
            result.insert(url);
    }
    return result;
}

bool UVSetMaterialMapController::getSceneMaterialName(QString& name) const
{
    if (!isLive() || !map->parent())
        return false;
    const auto* material = dynamic_cast<const SceneMaterialMapEntry*>(map->parent()->parent());
    if (!material)
        return false;
    name = QString::fromStdString(material->sceneMaterialName.value());
    return true;
}

bool UVSetMaterialMapController::getUVSetIndex(std::size_t& index) const
{
    if (!isLive())
        return false;
    const auto* list = dynamic_cast<const UVSetMaterialMapList*>(map->parent());
    if (!list)
        return false;
    std::size_t position = 0;
    for (const Data::BaseObject* child : *list) {
        if (child == map.get()) {
            index = position;
            return true;
        }
        ++position;
    }
    return false;
}

void UVSetMaterialMapController::setUVTileAssignation(const Core::UVTileCoordinate& tile, const QString& url)
{
    if (tile == Core::UVTileCoordinate::invalid || !map)
        return;
    const MapBox target = map;
    const std::string text = url.toStdString();
    runUndoableEdit(QObject::tr("Set UV Tile Assignation"), [target, tile, text](Data::ModificationContext& context) {
        if (target)
            assignUVTile(context, target, tile, text);
    });
}

bool UVSetMaterialMapController::assignUVTile(Data::ModificationContext& context, const MapBox& map,
                                              const Core::UVTileCoordinate& tile, const std::string& url)
{
    for (Data::BaseObject* child : map->entries) {
        auto* entry = static_cast<UVSetMaterialMapEntry*>(child);
        const std::vector<Core::UVTileCoordinate> tiles = UVSetMaterialMapEntryController(EntryBox(entry)).getUVTiles();
        if (tiles.size() == 1 && tiles.front() == tile) {
            entry->material.qlmGraphUrl.setValue(context, url);
            return true;
        }
    }
    auto* entry = new UVSetMaterialMapEntry;
    entry->uvTiles.setValueWithoutHistory(tile.toString());
    entry->material.qlmGraphUrl.setValueWithoutHistory(url);
    map->entries.pushBack(context, entry);
    return true;
}

} // namespace Zelk::QLMDataControl
