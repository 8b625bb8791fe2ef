/*
 * Warns about a UV set material map whose entries repeat a tile text or name tiles outside those
 * collected for the map. The check first compares the entries' texts with each other, then parses
 * them and looks up each concrete tile. Both findings become text lines, which end up as child
 * warnings under one message without text of its own. A map without findings gives null.
 */
#include "control/errors/UVSetMaterialMapErrorProvider.h"

#include "core/components/ComponentsTable.h"
#include "control/qlm/resources/SceneTileSource.h"
#include "control/qlm/resources/UVSetMaterialMapController.h"
#include "control/qlm/resources/UVTileProvider.h"

#include <QObject>

#include <algorithm>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using Core::UVTileCoordinate;
using namespace QLMData::Content;

namespace {

bool isSpecial(const UVTileCoordinate& tile)
{
    return tile == UVTileCoordinate::invalid || tile == UVTileCoordinate::all;
}

// The UDIM number, 0 for a tile outside the UDIM grid (or wrapping below 1001).
unsigned udimOf(const UVTileCoordinate& tile)
{
    // The grid is ten tiles wide, so u 2, v 1 gives 1001 + 2 + 10 = 1013. With u 0, v 6454 the sum
    // 65541 wraps to 5 in 16 bits, and the result is 0.
    if (tile.u < 0 || tile.u > 9 || tile.v < 0)
        return 0;
    const auto number = uint16_t(1001u + uint32_t(tile.u) + 10u * uint32_t(tile.v));
    return number >= 1001 ? number : 0;
}

QString tileListText(const std::vector<UVTileCoordinate>& tiles)
{
    QString text;
    for (const UVTileCoordinate& tile : tiles) {
        if (isSpecial(tile))
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        if (const unsigned number = udimOf(tile); number > 1000)
            text += QString::number(number);
    }
    return text;
}

// The cast is unchecked, so the object must be a UVSetMaterialMapEntry. The reference points into
// the entry and lives no longer than its value.
const std::string& tilesOf(const Data::BaseObject* entry)
{
    return static_cast<const UVSetMaterialMapEntry*>(entry)->uvTiles.value();
}

} // namespace

UVSetMaterialMapErrorProvider::UVSetMaterialMapErrorProvider()
    : SingleDataErrorProvider("UVSetMaterialMapErrorProvider")
{
}

bool UVSetMaterialMapErrorProvider::isApplicable(const Data::BaseObject& object)
{
    return dynamic_cast<const UVSetMaterialMap*>(&object) != nullptr;
}

UVSetMaterialMap* UVSetMaterialMapErrorProvider::getMember(UVSetMaterialMap& map) const
{
    return &map;
}

QSharedPointer<Msg> UVSetMaterialMapErrorProvider::check(UVSetMaterialMap& map) const
{
    QStringList lines;
    const std::vector<Data::BaseObject*> entries(map.entries.begin(), map.entries.end());
    std::vector<UVTileCoordinate> duplicated;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const std::string& text = tilesOf(entries[index]);
        // Texts are compared as stored, not as tile sets: "1001 1002" and "1002 1001" do not
        // match. The break lets an entry add its tiles once at most, so three equal entries add
        // them twice.
        for (std::size_t later = index + 1; later < entries.size(); ++later)
            if (tilesOf(entries[later]) == text) {
                const std::vector<UVTileCoordinate> tiles = parseUVTiles(text);
                duplicated.insert(duplicated.end(), tiles.begin(), tiles.end());
                break;
            }
    }
    if (!duplicated.empty())
        lines.append(QObject::tr("UV tiles are assigned multiple times: %1").arg(tileListText(duplicated)));

    // Without a scene tile source that knows the scene's tiles, every tile would count as
    // uncovered.
    const auto source = Core::ComponentsTable::get<SceneTileSource>();
    const auto* scene = Data::findAncestor<QLMData::Content::ResourceScene>(&map);
    // A map outside a ResourceScene is still checked once a source is registered.
    if (source && (!scene || source->knowsSceneTiles(*scene))) {
        std::optional<std::vector<UVTileCoordinate>> available;
        std::vector<UVTileCoordinate> invalid;
        for (const Data::BaseObject* entry : entries)
            for (const UVTileCoordinate& tile : parseUVTiles(tilesOf(entry))) {
                if (isSpecial(tile))
                    continue;
                // Collected at the first concrete tile and reused for the rest, so a map with only
                // special tiles never asks for the collection.
                if (!available)
                    available = UVTileProvider::collectUVTiles(UVTileProvider::MapBox(&map), std::string());
                if (std::find(available->begin(), available->end(), tile) == available->end())
                    invalid.push_back(tile);
            }
        if (!invalid.empty())
            lines.append(QObject::tr("Invalid UV tiles: %1").arg(tileListText(invalid)));
    }
    if (lines.isEmpty())
        return nullptr;
    auto root = QSharedPointer<Msg>::create(QString(), Msg::Warning);
    for (const QString& line : lines)
        if (!line.isEmpty())
            root->addChild(line, Msg::Warning);
    return root;
}

} // namespace Zelk::QLMDataControl::Errors
