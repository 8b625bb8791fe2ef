#include "mdl/wrapper/Utf8Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {
namespace {

class FileHelpersTest : public ::testing::Test
{
protected:
    std::string path(const char* relative) const { return folder.filePath(QString::fromUtf8(relative)).toStdString(); }

    void write(const char* relative, const QByteArray& content = "x") const
    {
        QDir().mkpath(QFileInfo(QString::fromStdString(path(relative))).absolutePath());
        QFile file(QString::fromStdString(path(relative)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir folder;
};

TEST_F(FileHelpersTest, EmptyPathsTouchNothing)
{
    std::string out = "kept";
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(dirExists(""));
    EXPECT_FALSE(makePath(""));
    EXPECT_FALSE(removeRecursively(""));
    EXPECT_FALSE(copyFile("", path("a")));
    EXPECT_FALSE(joinPath(out, "", "a"));
    EXPECT_FALSE(joinPath(out, "/a", ""));
    EXPECT_FALSE(baseName(out, ""));
    EXPECT_EQ(out, "kept");
}

TEST_F(FileHelpersTest, NamePieces)
{
    std::string out;
    EXPECT_EQ(extension(out, "a/b/x.dll"), "dll");
    EXPECT_EQ(extension(out, "a/b/x"), "");
    EXPECT_EQ(extension(out, "a/b.c/x"), "c/x");
    ASSERT_TRUE(baseName(out, "a/x.tar.gz"));
    EXPECT_EQ(out, "x");
    ASSERT_TRUE(joinPath(out, "/a/b", "c.mdl"));
    EXPECT_EQ(out, "/a/b/c.mdl");
    ASSERT_TRUE(joinPath(out, "/a/b", "/abs/c.mdl"));
    EXPECT_EQ(out, "/abs/c.mdl");
    ASSERT_TRUE(parentDirPath(out, "/does/not/exist"));
    EXPECT_EQ(out, "/does/not/exist") << "a parent that does not exist leaves the path";
}

TEST_F(FileHelpersTest, ListsMatchingFilesDepthFirst)
{
    write("a/x.mdl");
    write("a/Z.MDL");
    write("a/z.txt");
    write("a/sub/y.mdl");
    write("a/.hidden.mdl");
    write("a/.mdl");
    write("a/xmdl");
    write("a/mdl");
    write("a/folder.mdl/w.mdl");
    std::vector<std::string> out{"before"};
    ASSERT_TRUE(listFiles(out, path("a"), {"mdl", "axf"}, true));
    EXPECT_EQ(out, (std::vector<std::string>{"before", path("a/.hidden.mdl"), path("a/.mdl"), path("a/x.mdl"),
                                             path("a/Z.MDL"), path("a/folder.mdl/w.mdl"), path("a/sub/y.mdl")}));
    out.clear();
    ASSERT_TRUE(listFiles(out, path("a"), {}, false));
    EXPECT_EQ(out.size(), 7u);
    EXPECT_FALSE(listFiles(out, path("missing"), {"mdl"}, true));
}

TEST_F(FileHelpersTest, ListingKeepsFilesAndLinksToThem)
{
    write("a/f.mdl");
    write("a/sub/g.mdl");
    ASSERT_EQ(symlink("f.mdl", path("a/link.mdl").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.mdl", path("a/broken.mdl").c_str()), 0);
    ASSERT_EQ(symlink("sub", path("a/linked").c_str()), 0);
    ASSERT_EQ(mkfifo(path("a/pipe.mdl").c_str(), 0600), 0);
    std::vector<std::string> out;
    ASSERT_TRUE(listFiles(out, path("a"), {"mdl"}, true));
    EXPECT_EQ(out, (std::vector<std::string>{path("a/f.mdl"), path("a/link.mdl"), path("a/sub/g.mdl")}))
        << "a broken link and a pipe are no files; a linked folder is not entered";
}

TEST_F(FileHelpersTest, ListingOrdersNamesByTheirLowerCase)
{
    // Lower case first, then UTF-16 order: "\u00c9b" lowers to "\u00e9b", after "\u00e9a";
    // U+1F600 comes before U+FF5A in UTF-16, after it in UTF-8.
    write("a/\u00c9b.mdl");
    write("a/\u00e9a.mdl");
    write("a/\uff5a.mdl");
    write("a/\U0001F600.mdl");
    write("a/f.MDL");
    std::vector<std::string> out;
    ASSERT_TRUE(listFiles(out, path("a"), {"mdl"}, false));
    EXPECT_EQ(out, (std::vector<std::string>{path("a/f.MDL"), path("a/\u00e9a.mdl"), path("a/\u00c9b.mdl"),
                                             path("a/\U0001F600.mdl"), path("a/\uff5a.mdl")}));

    const ScopedCurrentPath inside(path(""));
    out.clear();
    ASSERT_TRUE(listFiles(out, "a/../a", {"MDL"}, false));
    EXPECT_EQ(out.front(), QDir(QString::fromStdString(path("a"))).canonicalPath().toStdString() + "/f.MDL")
        << "a relative folder gives absolute paths";
}

TEST_F(FileHelpersTest, LinesRoundTrip)
{
    write("l.txt", "a\nb\n");
    std::list<std::string> lines;
    ASSERT_TRUE(readLines(lines, path("l.txt")));
    EXPECT_EQ(lines, (std::list<std::string>{"a", "b", ""}));
    ASSERT_TRUE(writeLines(path("w.txt"), lines));
    std::list<std::string> again;
    ASSERT_TRUE(readLines(again, path("w.txt")));
    EXPECT_EQ(again, lines);
    EXPECT_FALSE(readLines(again, path("missing.txt")));
}

TEST_F(FileHelpersTest, Copies)
{
    write("src/f.txt", "new");
    write("dst.txt", "old");
    EXPECT_FALSE(copyFile(path("src/f.txt"), path("dst.txt")));
    EXPECT_TRUE(copyRecursively(path("src/f.txt"), path("dst.txt")));
    QFile copied(QString::fromStdString(path("dst.txt")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "new");

    ASSERT_TRUE(makePath(path("empty")));
    EXPECT_TRUE(copyRecursively(path("empty"), path("empty_copy")));
    EXPECT_FALSE(dirExists(path("empty_copy")));
    EXPECT_TRUE(copyRecursively(path("src"), path("tree/copy")));
    EXPECT_TRUE(fileExists(path("tree/copy/f.txt")));
}

TEST_F(FileHelpersTest, ScopedCurrentFolderIsRestored)
{
    std::string start;
    currentPath(start);
    ASSERT_TRUE(makePath(path("one")));
    ASSERT_TRUE(makePath(path("two")));
    {
        const ScopedCurrentPath first(path("one"));
        {
            const ScopedCurrentPath second(path("two"));
            const ScopedCurrentPath none("");
            std::string now;
            EXPECT_EQ(currentPath(now), QDir(QString::fromStdString(path("two"))).canonicalPath().toStdString());
        }
    }
    std::string end;
    EXPECT_EQ(currentPath(end), start);
}

TEST(TextTrimTest, BlanksAndTabsOnly)
{
    EXPECT_EQ(trim("  abc\t"), "abc");
    EXPECT_EQ(trim("   "), "   ");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim(" a\n"), "a\n");
    std::string text = "\t a b ";
    trimLeft(text);
    EXPECT_EQ(text, "a b ");
    trimRight(text);
    EXPECT_EQ(text, "a b");
}

} // namespace
} // namespace Zelk::Core
