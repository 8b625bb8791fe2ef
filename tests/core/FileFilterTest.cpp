/*
 * Checks how a filter, a name with a list of extensions, is written as text, read back, applied to
 * file names and joined with others into one filter string. The tests share no state, and each
 * runs its own table of cases. Expected strings are compared whole, so spacing, separators and
 * order count as behaviour.
 */
#include "core/FileFilter.h"

#include <gtest/gtest.h>

using Zelk::Core::FileFilter;

TEST(FileFilter, TextFormsRoundTripAndRefuseWhatTheyCannotRead)
{
    EXPECT_EQ(FileFilter(QStringLiteral("Images"), {QStringLiteral("png"), QStringLiteral("jpg")}).toString(),
              QStringLiteral("Images (*.png *.jpg)"));
    // An empty list still writes a pattern, a star and a dot with nothing after it.
    EXPECT_EQ(FileFilter(QStringLiteral("None"), {}).toString(), QStringLiteral("None (*.)"));

    const FileFilter original(QStringLiteral("Keep"), {QStringLiteral("k")});
    const struct
    {
        const char* text;
        bool parsed;
        const char* name;
        QStringList extensions;
    } cases[] = {
        {" Archives (x) (*.tar.gz *.zip)", true, "Archives (x)", {"tar.gz", "zip"}},
        {"All files (*.*)", true, "All files", {"*"}},
        {"No parenthesis *.png", false, "Keep", {"k"}},
        {"Open (*.png", false, "Keep", {"k"}},
        {"Bare (png jpg)", false, "Keep", {"k"}},
    };
    for (const auto& c : cases) {
        // Every case starts from a copy of `original`, so a refused text must leave the old name
        // and extensions in place. In the first case only the last parenthesis group is the list;
        // `(x)` stays in the name.
        FileFilter filter = original;
        EXPECT_EQ(filter.fromString(QString::fromLatin1(c.text)), c.parsed) << c.text;
        EXPECT_EQ(filter.name, QString::fromLatin1(c.name)) << c.text;
        EXPECT_EQ(filter.extensions, c.extensions) << c.text;
    }
}

TEST(FileFilter, FileNamesAreCompletedWithTheFirstExtension)
{
    const FileFilter filter(QStringLiteral("Images"), {QStringLiteral("png"), QStringLiteral("jpg")});
    const struct
    {
        const char* name;
        const char* completed;
    } cases[] = {
        {"dir.v2/wood", "dir.v2/wood.png"}, {"wood.JPG", "wood.JPG"}, {"wood.tga", "wood.tga.png"},
        {"wood.", "wood.png"},               {"wood))", "wood.png"},
    };
    // A listed extension matches in any case, so `wood.JPG` stays, while a foreign one is kept and
    // gets `.png` after it. The dot in `dir.v2` belongs to the folder and does not count.
    for (const auto& c : cases)
        EXPECT_EQ(filter.completeFileName(QString::fromLatin1(c.name)), QString::fromLatin1(c.completed)) << c.name;
    EXPECT_EQ(FileFilter(QStringLiteral("Any"), {}).completeFileName(QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_TRUE(filter.hasExtension(QStringLiteral("PNG")));
    EXPECT_TRUE(filter.intersects(FileFilter(QStringLiteral("x"), {QStringLiteral("Jpg")})));
    EXPECT_FALSE(filter.intersects(FileFilter()));
}

TEST(FileFilter, FilterStringsSortEntriesButSelectInTheGivenOrder)
{
    const QList<FileFilter> filters{FileFilter(QStringLiteral("png files"), {QStringLiteral("png")}),
                                    FileFilter(QStringLiteral("TGA"), {QStringLiteral("tga")}),
                                    FileFilter(QStringLiteral("exr files"), {QStringLiteral("exr")})};
    const QString all = QStringLiteral("All formats (*.png *.tga *.exr)");
    const QString files = QStringLiteral("All files (*.*)");
    const struct
    {
        int selection;
        QString selected;
    } cases[] = {{4, files}, {5, QStringLiteral("png files (*.png)")}, {-2, all}, {-1, files}};
    // The selection counts the filters as given, then all formats (3) and all files (4), and wraps
    // over these five: 5 selects entry 0, -2 selects entry 3. The string itself is sorted with
    // capitals first, so `TGA` leads.
    for (const auto& c : cases) {
        QString filterString;
        QString selected;
        FileFilter::buildFilterString(filters, true, true, c.selection, filterString, selected);
        EXPECT_EQ(filterString,
                  QStringLiteral("TGA (*.tga);;exr files (*.exr);;png files (*.png);;") + all + QStringLiteral(";;") + files);
        EXPECT_EQ(selected, c.selected) << c.selection;
    }
    QString filterString;
    QString selected;
    FileFilter::buildFilterString({}, filterString, selected);
    EXPECT_EQ(filterString, QStringLiteral(";;") + files);
    EXPECT_TRUE(selected.isEmpty());
}
