#pragma once
// Counts of the users of each UV tile, with signals at a tile's first use and last release.

// moc cannot read <compare>, which the tile type needs; moc only needs its name.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif

#include <QObject>

#include <map>
#include <vector>

namespace Zelk::QLMDataControl {

// Counts the users of each UV tile and announces a tile's first use and its last release.
// A registry service; this program registers none, so its users find nothing to follow.
class UVTileUsageRecorder : public QObject
{
    Q_OBJECT

public:
    void useTile(const Core::UVTileCoordinate& tile);
    void unuseTile(const Core::UVTileCoordinate& tile);
    // In use now, ordered by v, then by u.
    std::vector<Core::UVTileCoordinate> getUsedTiles() const;

signals:
    void signalUseTile(Zelk::Core::UVTileCoordinate tile);
    void signalUnuseTile(Zelk::Core::UVTileCoordinate tile);

private:
    // UVTileCoordinate's own order is by u first; tiles are listed by rows.
    struct ByRows
    {
        bool operator()(const Core::UVTileCoordinate& a, const Core::UVTileCoordinate& b) const
        {
            return a.v != b.v ? a.v < b.v : a.u < b.u;
        }
    };
    std::map<Core::UVTileCoordinate, int32_t, ByRows> counts;
};

} // namespace Zelk::QLMDataControl
