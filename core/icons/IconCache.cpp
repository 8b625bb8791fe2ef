/*
 * Builds icons and pixmaps from image files and hands them out through one shared IconCache. A
 * request turns the path and the wanted shape into a text key, looks it up, and on a miss loads or
 * renders the file and stores the result for the next caller. Icons stay in the cache inside Impl,
 * while pixmaps go to QPixmapCache, where sized pixmaps, whole raster images and pixmaps
 * registered by name share one key space. The helpers for SVG rendering, stacked cards and
 * coloured icons make a fresh result per call and cache nothing themselves.
 */
#include "core/icons/IconCache.h"

#include <QCache>
#include <QIconEngine>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmapCache>
#include <QRecursiveMutex>
#include <QSvgRenderer>

#include <algorithm>
#include <QFont>
#include <utility>

namespace Zelk::Icon {

namespace {

constexpr int kStateMask = 0x3;
constexpr int kModeMask = 0xF;

// The enum value is the bit's position, not the bit: QIcon::Off is 1, so it is looked up as 1 << 1
// = 2.
bool selected(int set, int value)
{
    return (set & (1 << value)) != 0;
}

// Paints the base icon over its rectangle filled with one colour.
class MyIconEngine : public QIconEngine
{
public:
    MyIconEngine(QIcon icon, QColor color) : baseIcon(std::move(icon)), fillColor(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->save();
        // Without a pen the fill covers just the rectangle, with no outline around it.
        painter->setPen(Qt::NoPen);
        painter->setBrush(fillColor);
        painter->drawRect(rect);
        baseIcon.paint(painter, rect, Qt::AlignCenter, mode, state);
        painter->restore();
    }

    QIconEngine* clone() const override { return new MyIconEngine(baseIcon, fillColor); }

private:
    QIcon baseIcon;
    QColor fillColor;
};

// The renderer only checks the SVG and tells its default size; QIcon then draws the sheet at that
// size. A null pixmap means the sheet did not load.
QPixmap loadSheet(const QString& path)
{
    if (!path.endsWith(QLatin1String(".svg")))
        return QPixmap(path);
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QPixmap();
    return QIcon(path).pixmap(renderer.defaultSize(), QIcon::Normal, QIcon::Off);
}

} // namespace

struct IconCache::Impl
{
    Impl()
    {
        QMutexLocker lock(&mutex);
        // Counted in kilobytes, so 512 MB, and for the whole process, not just this class.
        QPixmapCache::setCacheLimit(524288);
    }

    QCache<QString, QIcon> icons{100};
    QRecursiveMutex mutex;
};

IconCache& IconCache::instance()
{
    static IconCache cache;
    return cache;
}

IconCache::IconCache() : d(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
IconCache::~IconCache() = default;

QString IconCache::iconKey(const QString& path, int states, int modes)
{
    return QStringLiteral("%1_%2_%3").arg(path).arg(states).arg(modes);
}

QString IconCache::pixmapKey(const QString& path, const QSize& size)
{
    return QStringLiteral("%1_(%2x%3)").arg(path).arg(size.width()).arg(size.height());
}

QIcon IconCache::icon(const QString& path, int states, int modes)
{
    // Masked before the key is made, so that states 7 and states 3 share one entry.
    states &= kStateMask;
    modes &= kModeMask;
    if (states == 0 || modes == 0)
        return QIcon();
    QMutexLocker lock(&d->mutex);
    const QString key = iconKey(path, states, modes);
    if (const QIcon* cached = d->icons.object(key))
        return *cached;

    auto* result = new QIcon;
    const QPixmap sheet = loadSheet(path);
    // A sheet that did not load leaves the icon empty, and the empty icon is cached too: the file
    // is not tried again while that entry lasts.
    if (!sheet.isNull()) {
        std::vector<QIcon::State> rows;
        // The order of these two lists is the sheet's layout, not the enum order: Off above On,
        // Active before Disabled. Unselected states and modes take no cell.
        for (QIcon::State state : {QIcon::Off, QIcon::On}) {
            if (selected(states, state))
                rows.push_back(state);
        }
        std::vector<QIcon::Mode> columns;
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled, QIcon::Selected}) {
            if (selected(modes, mode))
                columns.push_back(mode);
        }
        // Neither list is empty after the check above, so the divisions hold. A 64x32 sheet with
        // states 3 and modes 5 (Normal, Active) has four cells of 32x16, and Active with Off is
        // cut at x 32, y 0.
        const int width = sheet.width() / int(columns.size());
        const int height = sheet.height() / int(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < columns.size(); ++c)
                result->addPixmap(sheet.copy(int(c) * width, int(r) * height, width, height), columns[c], rows[r]);
        }
    }
    // Copied before the insert: from then on the cache owns the icon and may delete it.
    const QIcon copy = *result;
    d->icons.insert(key, result, 1);
    return copy;
}

QPixmap IconCache::renderSvg(const QString& path, const QSize& size)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QPixmap();
    QPixmap pixmap(size);
    // An empty size gives a null pixmap, which cannot be painted on.
    if (pixmap.isNull())
        return pixmap;
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

// An SVG is rendered anew for each size, while a raster image is decoded once, kept whole under
// its bare path and scaled from there, its proportions ignored.
QPixmap IconCache::pixmap(const QString& path, const QSize& size)
{
    QMutexLocker lock(&d->mutex);
    const QString key = pixmapKey(path, size);
    QPixmap result;
    if (path.toLower().endsWith(QLatin1String(".svg"))) {
        if (!QPixmapCache::find(key, &result)) {
            result = renderSvg(path, size);
            QPixmapCache::insert(key, result);
        }
        return result;
    }
    if (QPixmapCache::find(key, &result))
        return result;
    QPixmap whole;
    if (!QPixmapCache::find(path, &whole)) {
        const QImage image(path);
        if (!image.isNull()) {
            whole = QPixmap::fromImage(image);
            if (whole.isNull())
                return whole;
        }
        QPixmapCache::insert(path, whole);
    }
    result = whole.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!result.isNull())
        QPixmapCache::insert(key, result);
    return result;
}

QPixmap IconCache::extPixmap(const QString& name)
{
    return findPixmap(name, QStringLiteral("(ext)"));
}

void IconCache::setExtPixmap(const QString& name, const QPixmap& pixmap)
{
    insertPixmap(name, pixmap, QStringLiteral("(ext)"));
}

// Gives a null pixmap when the name was not registered or the cache has dropped it since.
QPixmap IconCache::findPixmap(const QString& name, const QString& prefix)
{
    QMutexLocker lock(&d->mutex);
    QPixmap pixmap;
    QPixmapCache::find(prefix + name, &pixmap);
    return pixmap;
}

void IconCache::insertPixmap(const QString& name, const QPixmap& pixmap, const QString& prefix)
{
    QMutexLocker lock(&d->mutex);
    QPixmapCache::insert(prefix + name, pixmap);
}

bool IconCache::insertPixmap(const QString& key, const QPixmap& pixmap)
{
    return QPixmapCache::insert(key, pixmap);
}

QPixmap IconCache::stackedPixmap(const QPixmap& thumbnail, int count)
{
    QPixmap result(64, 64);
    result.fill(QColor(0, 0, 0, 0));
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect card(0, 0, 56, 56);
    painter.setPen(QColor(225, 225, 225, 200));
    painter.setBrush(QColor(175, 175, 200, 128));
    // Drawn from back to front, so the front card ends on top: a count of 5 gives offsets (4, 6),
    // (2, 3) and (0, 0), which still fit into 64x64. A count of 0 draws no card.
    for (int n = std::min(count, 3) - 1; n >= 0; --n)
        painter.drawRoundedRect(card.translated(2 * n, 3 * n), 5, 5, Qt::AbsoluteSize);
    if (!thumbnail.isNull())
        painter.drawPixmap(QRect(2, 2, 53, 53), thumbnail.scaled(53, 53, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    if (count > 1) {
        // QRect::bottom() is the last row inside, 55 here, so the badge starts at y 40.
        const QRect badge(card.left() + 4, card.bottom() - 15, 16, 12);
        painter.setPen(Qt::white);
        painter.setBrush(QColor(100, 120, 150, 255));
        painter.drawRoundedRect(badge, 3, 3, Qt::AbsoluteSize);
        QFont font;
        font.setWeight(QFont::Weight(900));
        font.setPointSize(6);
        painter.setFont(font);
        painter.drawText(badge, Qt::AlignCenter, QString::number(count));
    }
    return result;
}

QIcon IconCache::coloredIcon(const QIcon& icon, const QColor& color)
{
    return QIcon(new MyIconEngine(icon, color));
}

} // namespace Zelk::Icon
