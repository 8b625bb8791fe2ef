/*
 * Exercises the file, path and text helpers against real files in a temporary folder that is made
 * anew for each test and deleted with it. Most helpers report success as a bool and deliver their
 * result through an output argument, so the tests check both, including what the output holds
 * after a failure. The trimming test needs no folder and stands outside the fixture.
 */
#include "mdl/sdk/FileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace Zelk::Core {
namespace {

class FileHelpersTest : public ::testing::Test
{
protected:
    std::string path(const char* relative) const { return folder.filePath(QString::fromUtf8(relative)).toStdString(); }

    // Creates the parent folders first, because QFile does not make them when it opens a file for
    // writing.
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
    // A marker value: it must survive the failing calls below, which shows that they leave their
    // output alone.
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
    // The extension is whatever follows the last dot of the whole path, so "a/b.c/x" gives "c/x".
    // The base name ends at the first dot of the file name, so "x.tar.gz" gives "x".
    std::string out;
    EXPECT_EQ(extension(out, "a/b/x.dll"), "dll");
    EXPECT_EQ(extension(out, "a/b/x"), "");
    EXPECT_EQ(extension(out, "a/b.c/x"), "c/x");
    ASSERT_TRUE(baseName(out, "a/x.tar.gz"));
    EXPECT_EQ(out, "x");
    ASSERT_TRUE(joinPath(out, "/a/b", "c.mdl"));
    EXPECT_EQ(out, "/a/b/c.mdl");
    // An absolute second part replaces the first instead of being appended.
    ASSERT_TRUE(joinPath(out, "/a/b", "/abs/c.mdl"));
    EXPECT_EQ(out, "/abs/c.mdl");
    ASSERT_TRUE(parentDirPath(out, "/does/not/exist"));
    EXPECT_EQ(out, "/does/not/exist") << "a parent that does not exist leaves the path";
}

// Matching ignores case and needs a real dot, so "xmdl" and "mdl" drop out while ".mdl" stays. A
// folder's own files come before those of its subfolders, and "folder.mdl" is entered but not
// listed itself.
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
    // The entry put in beforehand must stay in front, as the list is appended to and not replaced.
    std::vector<std::string> out{"before"};
    ASSERT_TRUE(listFiles(out, path("a"), {"mdl", "axf"}, true));
    EXPECT_EQ(out, (std::vector<std::string>{"before", path("a/.hidden.mdl"), path("a/.mdl"), path("a/x.mdl"),
                                             path("a/Z.MDL"), path("a/folder.mdl/w.mdl"), path("a/sub/y.mdl")}));
    out.clear();
    ASSERT_TRUE(listFiles(out, path("a"), {}, false));
    // Without extensions every direct file counts: the seven written straight into "a", but
    // neither subfolder nor its contents.
    EXPECT_EQ(out.size(), 7u);
    EXPECT_FALSE(listFiles(out, path("missing"), {"mdl"}, true));
}

TEST_F(FileHelpersTest, LinesRoundTrip)
{
    write("l.txt", "a\nb\n");
    std::list<std::string> lines;
    ASSERT_TRUE(readLines(lines, path("l.txt")));
    // The final newline yields an empty last line, and keeping it is what lets the written file
    // read back the same.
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
    // The plain copy refuses an existing target, whereas the recursive one overwrites it.
    EXPECT_FALSE(copyFile(path("src/f.txt"), path("dst.txt")));
    EXPECT_TRUE(copyRecursively(path("src/f.txt"), path("dst.txt")));
    QFile copied(QString::fromStdString(path("dst.txt")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "new");

    ASSERT_TRUE(makePath(path("empty")));
    EXPECT_TRUE(copyRecursively(path("empty"), path("empty_copy")));
    // Copying an empty folder reports success without creating the target.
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
            // An empty path changes nothing, so the second folder stays current.
            const ScopedCurrentPath none("");
            std::string now;
            // The temporary folder may be reached through a symbolic link, so the expected path is
            // resolved before comparing.
            EXPECT_EQ(currentPath(now), QDir(QString::fromStdString(path("two"))).canonicalPath().toStdString());
        }
    }
    std::string end;
    EXPECT_EQ(currentPath(end), start);
}

// A text made of blanks alone comes back unchanged, and a newline is not trimmed.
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
