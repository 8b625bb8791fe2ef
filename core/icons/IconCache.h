#pragma once
// Icons and pixmaps made from image files and sprite sheets, kept in caches.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>

namespace Zelk::Icon {

// Icons and pixmaps made from image files and kept: icons cut from sprite sheets (one cell
// per selected mode and state), pixmaps of a requested size from SVG or raster files, pixmaps
// registered by name, a stacked-cards thumbnail, and icons painted over a fill colour.
// Icons live in a cache of at most 100 entries, pixmaps in Qt's process-wide pixmap cache.
//
// State and mode sets are bit sets: states On 1, Off 2; modes Normal 1, Disabled 2,
// Active 4, Selected 8.
class IconCache
{
public:
    static IconCache& instance();
    ~IconCache();

    // Empty, and nothing cached, when no state or no mode is selected.
    QIcon icon(const QString& path, int states, int modes);
    QPixmap pixmap(const QString& path, const QSize& size);
    // The SVG stretched over a transparent pixmap of the size; null when it does not parse.
    static QPixmap renderSvg(const QString& path, const QSize& size);

    QPixmap extPixmap(const QString& name);
    void setExtPixmap(const QString& name, const QPixmap& pixmap);
    QPixmap findPixmap(const QString& name, const QString& prefix);
    void insertPixmap(const QString& name, const QPixmap& pixmap, const QString& prefix);
    static bool insertPixmap(const QString& key, const QPixmap& pixmap);

    static QString iconKey(const QString& path, int states, int modes);
    static QString pixmapKey(const QString& path, const QSize& size);

    // Up to three cards with the thumbnail on the front one and, for more than one, a count badge.
    static QPixmap stackedPixmap(const QPixmap& thumbnail, int count);
    // The icon drawn over its rectangle filled with color.
    static QIcon coloredIcon(const QIcon& icon, const QColor& color);

private:
    IconCache();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Zelk::Icon
