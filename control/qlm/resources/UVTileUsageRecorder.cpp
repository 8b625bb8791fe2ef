/*
 * Keeps a count per tile, where a tile has an entry exactly while its count is one or more. The
 * keys are therefore the tiles in use, and a signal goes out when an entry appears or disappears,
 * not at the uses in between.
 */
#include "control/qlm/resources/UVTileUsageRecorder.h"

namespace Zelk::QLMDataControl {

void UVTileUsageRecorder::useTile(const Core::UVTileCoordinate& tile)
{
    if (tile == Core::UVTileCoordinate::invalid)
        return;
    if (const auto found = counts.find(tile); found != counts.end()) {
        ++found->second;
        return;
    }
    counts.emplace(tile, 1);
    emit signalUseTile(tile);
}

void UVTileUsageRecorder::unuseTile(const Core::UVTileCoordinate& tile)
{
    if (tile == Core::UVTileCoordinate::invalid)
        return;
    const auto found = counts.find(tile);
    if (found == counts.end() || found->second <= 0)
        return;
    if (--found->second > 0)
        return;
    // The entry goes before the signal is sent, so a slot that calls getUsedTiles no longer finds
    // the tile.
    counts.erase(found);
    emit signalUnuseTile(tile);
}

std::vector<Core::UVTileCoordinate> UVTileUsageRecorder::getUsedTiles() const
{
    std::vector<Core::UVTileCoordinate> tiles;
    tiles.reserve(counts.size());
    for (const auto& entry : counts)
        tiles.push_back(entry.first);
    return tiles;
}

} // namespace Zelk::QLMDataControl
