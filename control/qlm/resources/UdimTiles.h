#pragma once
// UDIM numbers and the tiles whose files exist beside a "$(udim)" path.

#include "core/UVTileCoordinate.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace Zelk::QLMDataControl {

// A UDIM number: valid above 1000; names tile ((n - 1) mod 10, (n - 1001) div 10).
class Udim
{
public:
    explicit Udim(uint32_t number);
    // Base-10 unsigned 16-bit text; anything else is invalid.
    explicit Udim(const QString& text);

    bool isValid() const { return number > 1000; }
    int u() const;
    int v() const;
    Core::UVTileCoordinate tile() const { return {u(), v()}; }

private:
    uint16_t number = 0;
};

// The tiles whose files exist beside a path holding "$(udim)", in the folder's listing
// order; for a path without it, the invalid tile when the file exists, else nothing.
QList<Core::UVTileCoordinate> findUdimTiles(const QString& path);
// The files of findUdimTiles, in the same order.
QStringList findUdimFilePaths(const QString& path);
// "$(name)": group 1 is the variable's name.
QRegularExpression variablePattern();

} // namespace Zelk::QLMDataControl
