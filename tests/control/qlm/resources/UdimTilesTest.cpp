/*
 * Tests the arithmetic and the file search behind UDIM tiles, along with the recorder that counts
 * which tiles are in use. Tile (u, v) has the number 1001 + u + 10 * v with u from 0 to 9, and the
 * tests run this in both directions: from a tile to a path, and from file names back to tiles.
 */
#include "control/qlm/resources/UVTileOperations.h"
#include "control/qlm/resources/UVTileUsageRecorder.h"
#include "control/qlm/resources/UdimTiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Zelk::QLMDataControl;
using Zelk::Core::UVTileCoordinate;

TEST(UdimTiles, NumbersExpandEveryPlaceholder)
{
    // {2, 3} gives 1001 + 2 + 30 = 1033, and {9, 0} gives 1010, the last tile of the first row. A
    // u of 10 would collide with the next row, so it falls back to 1001, as negative and invalid
    // coordinates do.
    const struct
    {
        UVTileCoordinate tile;
        const char* expanded;
    } cases[] = {
        {{2, 3}, "a/1033/w.1033.png"},
        {UVTileCoordinate::invalid, "a/1001/w.1001.png"},
        {{10, 0}, "a/1001/w.1001.png"},
        {{0, -1}, "a/1001/w.1001.png"},
        {{9, 0}, "a/1010/w.1010.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandUdimPath(QStringLiteral("a/$(udim)/w.$(udim).png"), c.tile), QString(c.expanded))
            << c.tile.toString();
    // The placeholder is case-sensitive; any other spelling stays in the path as it is.
    EXPECT_EQ(expandUdimPath(QStringLiteral("w.$(UDIM).png"), {1, 0}), QStringLiteral("w.$(UDIM).png"));
}

TEST(UdimTiles, DiscoveryKeepsValidNumbersOfTheOneFolder)
{
    QTemporaryDir temp;
    const QDir folder(temp.path());
    // Four names should match. Of the rest, 1000 lies below the first tile, 70000 is too large,
    // abc is no number, wood.png has no number part and other.1003.png has a different base name.
    for (const char* name : {"wood.1001.png", "wood.1002.png", "wood.1011.png", "wood.1000.png", "wood.abc.png",
                             "wood.70000.png", "wood.png", "wood.01001.png", "other.1003.png"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(folder.mkpath(QStringLiteral("sub")));
    // Opening for writing creates the file. It would be tile {4, 0} if the search went into
    // subfolders.
    QFile(folder.filePath(QStringLiteral("sub/wood.1005.png"))).open(QIODevice::WriteOnly);

    const QString pattern = folder.filePath(QStringLiteral("wood.$(udim).png"));
    QList<UVTileCoordinate> tiles = findUdimTiles(pattern);
    std::sort(tiles.begin(), tiles.end());
    // Sorting compares u before v here, so {0, 1} (file 1011) comes ahead of {1, 0} (file 1002).
    const QList<UVTileCoordinate> expected{{0, 0}, {0, 0}, {0, 1}, {1, 0}}; // 01001 counts as 1001
    EXPECT_EQ(tiles, expected);
    QStringList files = findUdimFilePaths(pattern);
    files.sort();
    // Two files, 1001 and 01001, stand for the same tile. Both are kept, so there can be more
    // files than distinct tiles.
    EXPECT_EQ(files.size(), 4);
    EXPECT_TRUE(files.contains(folder.filePath(QStringLiteral("wood.1011.png"))));

    // A path without the placeholder yields one invalid coordinate if the file exists and an empty
    // list if not, so callers can tell a plain image from a missing one. A placeholder in the
    // folder part finds nothing.
    const struct
    {
        QString path;
        QList<UVTileCoordinate> tiles;
    } others[] = {
        {folder.filePath(QStringLiteral("wood.png")), {UVTileCoordinate::invalid}},
        {folder.filePath(QStringLiteral("none.png")), {}},
        {folder.filePath(QStringLiteral("wood.$(UDIM).png")), {}}, // not the placeholder
        {folder.filePath(QStringLiteral("$(udim)/wood.png")), {}},
        {QStringLiteral("wood.$(udim).png"), {}}, // relative: no absolute entry matches
    };
    for (const auto& c : others)
        EXPECT_EQ(findUdimTiles(c.path), c.tiles) << c.path.toStdString();
}

TEST(UdimTiles, UdimNumbersNameTiles)
{
    // For 1011 the offset from 1001 is 10, so u = 10 % 10 = 0 and v = 10 / 10 = 1. Text that is no
    // valid number gives -1 for both parts.
    const struct
    {
        QString text;
        bool valid;
        int u;
        int v;
    } cases[] = {{"1001", true, 0, 0},   {"1010", true, 9, 0},     {"1011", true, 0, 1}, {"1000", false, -1, -1},
                 {"65536", false, -1, -1}, {"abc", false, -1, -1}, {"", false, -1, -1}};
    for (const auto& c : cases) {
        const Udim udim(c.text);
        EXPECT_EQ(udim.isValid(), c.valid) << c.text.toStdString();
        EXPECT_EQ(udim.u(), c.u) << c.text.toStdString();
        EXPECT_EQ(udim.v(), c.v) << c.text.toStdString();
    }
    const QRegularExpressionMatch match = variablePattern().match(QStringLiteral("a/$(udim)/b"));
    // The first capture group is the bare name, without the dollar sign and brackets.
    EXPECT_EQ(match.captured(1), QStringLiteral("udim"));
}

TEST(UVTileUsageRecorder, AnnouncesFirstUseAndLastRelease)
{
    UVTileUsageRecorder recorder;
    QStringList events;
    QObject::connect(&recorder, &UVTileUsageRecorder::signalUseTile,
                     [&](UVTileCoordinate t) { events.append("use " + QString::fromStdString(t.toString())); });
    QObject::connect(&recorder, &UVTileUsageRecorder::signalUnuseTile,
                     [&](UVTileCoordinate t) { events.append("unuse " + QString::fromStdString(t.toString())); });
    recorder.useTile({0, 1});
    recorder.useTile({1, 0});
    // The second use raises the count of this tile to 2 without another signal, so it takes two
    // releases to free it.
    recorder.useTile({1, 0});
    // The invalid coordinate is ignored: it causes no event and is missing from the used tiles
    // below.
    recorder.useTile(UVTileCoordinate::invalid);
    recorder.unuseTile({5, 5}); // never used
    recorder.unuseTile({1, 0});
    const std::vector<UVTileCoordinate> rows{{1, 0}, {0, 1}}; // by v, then u
    // Tile {1, 0} is still listed after one release, since one of its two uses remains.
    EXPECT_EQ(recorder.getUsedTiles(), rows);
    recorder.unuseTile({1, 0});
    // The second release brings the count from 1 to 0 and is the only one announced. The release
    // of the never used {5, 5} leaves no trace.
    EXPECT_EQ(events, (QStringList{"use 0x1", "use 1x0", "unuse 1x0"}));
}
