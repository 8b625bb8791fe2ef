// The icon cache: sprite-sheet grids, SVG and raster routes, what is cached and for how long,
// the stacked thumbnail and coloured icons. Runs under a GUI application on the offscreen platform.
#include "core/icons/IconCache.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Zelk::Icon::IconCache;

namespace {

void ensureGuiApplication()
{
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "core_icons_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv); // lives as long as the process
    }
}

class IconCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureGuiApplication();
        QPixmapCache::clear();
    }

    // A sheet whose cells are told apart by colour: columns along red, rows along green.
    QString sheet(const char* name, int columns, int rows, int cellWidth, int cellHeight)
    {
        QImage image(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                for (int y = 0; y < cellHeight; ++y) {
                    for (int x = 0; x < cellWidth; ++x)
                        image.setPixelColor(c * cellWidth + x, r * cellHeight + y, QColor(40 * c, 40 * r, 200));
                }
            }
        }
        const QString path = folder.filePath(QLatin1String(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QString svg(const char* name, const QByteArray& text)
    {
        const QString path = folder.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QTemporaryDir folder;
};

QColor colourAt(const QPixmap& pixmap, int x, int y)
{
    return pixmap.toImage().pixelColor(x, y);
}

const QByteArray kRedSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'>"
                           "<rect width='10' height='20' fill='#ff0000'/></svg>";

TEST_F(IconCacheTest, SpriteSheetsAreCutByModeAndState)
{
    IconCache& cache = IconCache::instance();
    struct Cell
    {
        QIcon::Mode mode;
        QIcon::State state;
        int column, row;
    };
    struct Case
    {
        const char* what;
        int states, modes, columns, rows;
        QSize cell;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"Normal and Active over Off and On", 3, 5, 2, 2, {32, 16},
         {{QIcon::Normal, QIcon::Off, 0, 0}, {QIcon::Active, QIcon::Off, 1, 0},
          {QIcon::Normal, QIcon::On, 0, 1}, {QIcon::Active, QIcon::On, 1, 1}}},
        {"one cell", 1, 2, 1, 1, {32, 32}, {{QIcon::Disabled, QIcon::On, 0, 0}}},
        {"Active before Disabled", 2, 6, 2, 1, {8, 8}, {{QIcon::Active, QIcon::Off, 0, 0}, {QIcon::Disabled, QIcon::Off, 1, 0}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = sheet(("sheet" + std::to_string(index++) + ".png").c_str(), c.columns, c.rows,
                                   c.cell.width(), c.cell.height());
        const QIcon icon = cache.icon(path, c.states, c.modes);
        for (const Cell& cell : c.cells) {
            const QPixmap pixmap = icon.pixmap(c.cell, cell.mode, cell.state);
            ASSERT_EQ(pixmap.size(), c.cell);
            EXPECT_EQ(colourAt(pixmap, 1, 1), QColor(40 * cell.column, 40 * cell.row, 200));
        }
    }

    // No state or no mode: an empty icon, not cached (the file appearing later is read).
    const QString later = folder.filePath(QStringLiteral("later.png"));
    EXPECT_TRUE(cache.icon(later, 0, 1).isNull());
    EXPECT_TRUE(cache.icon(later, 1, 0).isNull());

    // pixmap takes the SVG route whatever the suffix's letter case: stretched to the size.
    const QString upper = svg("shape.SVG", kRedSvg);
    const QPixmap drawn = cache.pixmap(upper, QSize(4, 6));
    ASSERT_EQ(drawn.size(), QSize(4, 6));
    EXPECT_EQ(colourAt(drawn, 2, 3), QColor(255, 0, 0));
    const QIcon fromSvg = cache.icon(svg("shape.svg", kRedSvg), 2, 1);
    EXPECT_EQ(colourAt(fromSvg.pixmap(QSize(10, 20)), 5, 5), QColor(255, 0, 0));
}

TEST_F(IconCacheTest, CachedIconsStayUntilEvicted)
{
    IconCache& cache = IconCache::instance();
    const QString path = folder.filePath(QStringLiteral("appears.png"));
    EXPECT_TRUE(cache.icon(path, 2, 1).isNull()); // missing: the empty icon is cached
    sheet("appears.png", 1, 1, 4, 4);
    EXPECT_TRUE(cache.icon(path, 2, 1).isNull());

    // A hundred other icons push the least recently used one out.
    const QString other = sheet("other.png", 1, 1, 4, 4);
    for (int i = 0; i < 99; ++i)
        cache.icon(other + QString(i, QLatin1Char('/')), 2, 1);
    EXPECT_TRUE(cache.icon(path, 2, 1).isNull()); // 100 held: still there, now most recent
    for (int i = 99; i < 199; ++i)
        cache.icon(other + QString(i, QLatin1Char('/')), 2, 1);
    EXPECT_FALSE(cache.icon(path, 2, 1).isNull());
}

TEST_F(IconCacheTest, PixmapsAndRegisteredNames)
{
    IconCache& cache = IconCache::instance();
    // A raster file is read once; other sizes scale the kept image.
    const QString path = sheet("raster.png", 2, 1, 4, 4);
    EXPECT_EQ(cache.pixmap(path, QSize(16, 8)).size(), QSize(16, 8));
    QFile::remove(path);
    const QPixmap second = cache.pixmap(path, QSize(4, 2));
    ASSERT_EQ(second.size(), QSize(4, 2));
    EXPECT_EQ(colourAt(second, 3, 1), QColor(40, 0, 200));

    // An SVG that does not parse gives a null pixmap, stored under its key.
    const QString broken = svg("broken.svg", "<svg");
    EXPECT_TRUE(cache.pixmap(broken, QSize(8, 8)).isNull());
    QPixmap stored(1, 1);
    EXPECT_TRUE(QPixmapCache::find(IconCache::pixmapKey(broken, QSize(8, 8)), &stored));
    EXPECT_TRUE(stored.isNull());

    EXPECT_EQ(IconCache::iconKey(QStringLiteral("a.png"), 3, 5), QStringLiteral("a.png_3_5"));
    EXPECT_EQ(IconCache::pixmapKey(QStringLiteral("a.png"), QSize(16, 8)), QStringLiteral("a.png_(16x8)"));

    QPixmap blue(2, 2);
    blue.fill(Qt::blue);
    EXPECT_TRUE(cache.extPixmap(QStringLiteral("b")).isNull());
    cache.setExtPixmap(QStringLiteral("b"), blue);
    EXPECT_EQ(colourAt(cache.extPixmap(QStringLiteral("b")), 0, 0), QColor(Qt::blue));
    EXPECT_EQ(colourAt(cache.findPixmap(QStringLiteral("b"), QStringLiteral("(ext)")), 0, 0), QColor(Qt::blue));
    EXPECT_TRUE(cache.findPixmap(QStringLiteral("b"), QStringLiteral("other")).isNull());
}

TEST_F(IconCacheTest, StackedThumbnailsAndColouredIcons)
{
    QPixmap thumbnail(8, 8);
    thumbnail.fill(QColor(0, 255, 0));
    const QPixmap one = IconCache::stackedPixmap(thumbnail, 1);
    const QPixmap seven = IconCache::stackedPixmap(thumbnail, 7);
    ASSERT_EQ(one.size(), QSize(64, 64));
    EXPECT_EQ(colourAt(one, 20, 20), QColor(0, 255, 0));     // the thumbnail on the front card
    EXPECT_EQ(colourAt(one, 59, 60).alpha(), 0);              // no third card
    EXPECT_NE(colourAt(seven, 59, 60).alpha(), 0);            // the hindmost of three cards
    EXPECT_EQ(colourAt(one, 6, 42), QColor(0, 255, 0));       // no badge over the thumbnail
    EXPECT_EQ(colourAt(seven, 6, 42), QColor(100, 120, 150)); // the badge's corner
    EXPECT_EQ(IconCache::stackedPixmap(QPixmap(), 0).toImage().pixelColor(10, 10).alpha(), 0);

    QPixmap holed(4, 4);
    holed.fill(Qt::transparent);
    {
        QPainter painter(&holed);
        painter.fillRect(0, 0, 2, 4, Qt::black);
    }
    const QIcon coloured = IconCache::coloredIcon(QIcon(holed), Qt::red);
    const QPixmap painted = coloured.pixmap(QSize(4, 4));
    EXPECT_EQ(colourAt(painted, 0, 0), QColor(Qt::black));
    EXPECT_EQ(colourAt(painted, 3, 3), QColor(Qt::red));
}

} // namespace
