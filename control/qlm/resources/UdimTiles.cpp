/*
 * Turns UDIM numbers into tile coordinates and finds the tiles on disk: the path becomes a regular
 * expression whose "udim" group is read from the matching files of the path's folder.
 */
#include "control/qlm/resources/UdimTiles.h"

#include "control/qlm/resources/UVTileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Zelk::QLMDataControl {

Udim::Udim(uint32_t number)
    : number(number > 1000 && number <= 0xFFFF ? static_cast<uint16_t>(number) : 0)
{
}

Udim::Udim(const QString& text)
{
    bool ok = false;
    const ushort parsed = text.toUShort(&ok, 10);
    number = ok && parsed > 1000 ? parsed : 0;
}

int Udim::u() const
{
    // 1010 gives u = 1009 mod 10 = 9 and v = 9 / 10 = 0; 1011 starts the next row with u = 0, v =
    // 1.
    return isValid() ? (number - 1) % 10 : -1;
}

int Udim::v() const
{
    return isValid() ? (number - 1001) / 10 : -1;
}

QList<Core::UVTileCoordinate> findUdimTiles(const QString& path)
{
    QList<Core::UVTileCoordinate> tiles;
    QString pattern = QRegularExpression::escape(QDir::cleanPath(path));
    // The path is already escaped here, so the placeholder is searched in its escaped form.
    pattern.replace(QStringLiteral("\\$\\(udim\\)"), QStringLiteral("(?<udim>.*)"));
    const QRegularExpression expression(u'^' + pattern + u'$');
    if (expression.captureCount() < 1) {
        if (QFile::exists(path))
            tiles.append(Core::UVTileCoordinate::invalid);
        return tiles;
    }
    const QFileInfoList entries = QFileInfo(path).dir().entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = expression.match(entry.absoluteFilePath());
        if (!match.hasMatch())
            continue;
        // The group accepts any text; a name such as "preview" is dropped by Udim's parsing.
        const Udim udim(match.captured(QStringLiteral("udim")));
        if (udim.isValid())
            tiles.append(udim.tile());
    }
    return tiles;
}

QStringList findUdimFilePaths(const QString& path)
{
    QStringList files;
    for (const Core::UVTileCoordinate& tile : findUdimTiles(path))
        files.append(expandUdimPath(path, tile));
    return files;
}

QRegularExpression variablePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\$\\(([^)]*)\\)"));
    return pattern;
}

} // namespace Zelk::QLMDataControl
