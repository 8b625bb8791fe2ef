#pragma once
// UV tile helpers: hashing, validity, UDIM numbers and "$(udim)" paths.

// moc cannot read <compare>, which the tile type needs; moc only needs its name.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif

#include <QHashFunctions>
#include <QString>

#include <cstdint>

namespace Zelk::Core {

// Hash of the tile's text form "<u>x<v>", so that tiles key Qt hashes.
size_t qHash(const UVTileCoordinate& tile, size_t seed = 0);

} // namespace Zelk::Core

namespace Zelk::QLMDataControl {

bool isValid(const Core::UVTileCoordinate& tile);
// 1001 + u + 10 v for 0 <= u <= 9 and v >= 0 (modulo 65536); 1001 for any other tile,
// the invalid tile included, and for a result of 1000 or less.
uint16_t udimNumber(const Core::UVTileCoordinate& tile);
// Every "$(udim)" of the path (case-sensitive) replaced by the tile's UDIM number.
QString expandUdimPath(const QString& path, const Core::UVTileCoordinate& tile);

} // namespace Zelk::QLMDataControl
