#include "control/qlm/resources/UVTileOperations.h"

#include <QHash>

namespace Zelk::Core {

size_t qHash(const UVTileCoordinate& tile, size_t seed)
{
    return ::qHash(QString::fromStdString(tile.toString()), seed);
}

} // namespace Zelk::Core

namespace Zelk::QLMDataControl {

bool isValid(const Core::UVTileCoordinate& tile)
{
    return tile != Core::UVTileCoordinate::invalid;
}

uint16_t udimNumber(const Core::UVTileCoordinate& tile)
{
    if (tile.u < 0 || tile.u > 9 || tile.v < 0)
        return 1001;
    const auto number = static_cast<uint16_t>(1001u + static_cast<uint32_t>(tile.u) + 10u * static_cast<uint32_t>(tile.v));
    return number <= 1000 ? uint16_t(1001) : number;
}

QString expandUdimPath(const QString& path, const Core::UVTileCoordinate& tile)
{
    QString result = path;
    return result.replace(QStringLiteral("$(udim)"), QString::number(udimNumber(tile)));
}

} // namespace Zelk::QLMDataControl
