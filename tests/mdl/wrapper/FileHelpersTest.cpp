/*
 * Runs the file, path, line and trimming helpers against a real file system and compares their
 * results as whole strings, order included. The fixture owns a temporary folder; write() fills it
 * and path() turns a name inside it into the absolute path that the helpers take and the expected
 * lists are built from. Failure shows in three forms: false, an empty optional, or, for makePath
 * and writeLines, an error text whose absence means success.
 */
#include "mdl/wrapper/Utf8Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::Core {
namespace {

class FileHelpersTest : public ::testing::Test
{
protected:
    // The name is read as UTF-8, so the escaped letters of the ordering test reach the disk as
    // real non-ASCII names. An empty name gives the temporary folder itself.
    std::string path(const char* relative) const { return folder.filePath(QString::fromUtf8(relative)).toStdString(); }

    // Creates missing folders first and replaces a file that is already there. A failed
    // ASSERT_TRUE leaves only this function; the calling test runs on.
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
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(dirExists(""));
    EXPECT_EQ(makePath(""), "no folder named");
    EXPECT_FALSE(removeRecursively(""));
    EXPECT_FALSE(copyFile("", path("a")));
    EXPECT_EQ(joinPath("", "a"), std::nullopt);
    EXPECT_EQ(joinPath("/a", ""), std::nullopt);
    EXPECT_EQ(baseName(""), std::nullopt);
    EXPECT_EQ(absoluteFilePath(""), std::nullopt) << "not the current folder";
}

TEST_F(FileHelpersTest, NamePieces)
{
    EXPECT_EQ(extension("a/b/x.dll"), "dll");
    EXPECT_EQ(extension("a/b/x"), "");
    // The dot is looked for in the whole string, folders included, whereas baseName cuts the last
    // piece at its first dot.
    EXPECT_EQ(extension("a/b.c/x"), "c/x");
    EXPECT_EQ(baseName("a/x.tar.gz"), "x");
    EXPECT_EQ(joinPath("/a/b", "c.mdl"), "/a/b/c.mdl");
    EXPECT_EQ(joinPath("/a/b", "/abs/c.mdl"), "/abs/c.mdl");
    EXPECT_EQ(parentDirPath("/does/not/exist"), "/does/not/exist") << "a parent that does not exist leaves the path";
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
    // A folder's own files come before those of its subfolders. The suffix is matched without
    // regard to case and needs its dot, so "xmdl" and "mdl" drop out while ".mdl" stays;
    // "folder.mdl" is entered but not listed.
    EXPECT_EQ(listFiles(path("a"), {"mdl", "axf"}, true),
              (std::vector<std::string>{path("a/.hidden.mdl"), path("a/.mdl"), path("a/x.mdl"), path("a/Z.MDL"),
                                        path("a/folder.mdl/w.mdl"), path("a/sub/y.mdl")}));
    // No suffixes means no filter: the seven files directly in "a" count, the two in subfolders do
    // not.
    EXPECT_EQ(listFiles(path("a"), {}, false).value_or(std::vector<std::string>()).size(), 7u);
    EXPECT_EQ(listFiles(path("missing"), {"mdl"}, true), std::nullopt);
    EXPECT_EQ(listFiles(path("a/x.mdl"), {"mdl"}, true), std::nullopt) << "a file is no folder";
}

TEST_F(FileHelpersTest, ListingKeepsFilesAndLinksToThem)
{
    write("a/f.mdl");
    write("a/sub/g.mdl");
    // Link targets are relative to the link's own folder. Were "linked" entered, g.mdl would turn
    // up a second time as a/linked/g.mdl.
    ASSERT_EQ(symlink("f.mdl", path("a/link.mdl").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.mdl", path("a/broken.mdl").c_str()), 0);
    ASSERT_EQ(symlink("sub", path("a/linked").c_str()), 0);
    ASSERT_EQ(mkfifo(path("a/pipe.mdl").c_str(), 0600), 0);
    EXPECT_EQ(listFiles(path("a"), {"mdl"}, true),
              (std::vector<std::string>{path("a/f.mdl"), path("a/link.mdl"), path("a/sub/g.mdl")}))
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
    // U+1F600 is stored in UTF-16 as a pair starting with 0xD83D, which is below 0xFF5A.
    EXPECT_EQ(listFiles(path("a"), {"mdl"}, false),
              (std::vector<std::string>{path("a/f.MDL"), path("a/\u00e9a.mdl"), path("a/\u00c9b.mdl"),
                                        path("a/\U0001F600.mdl"), path("a/\uff5a.mdl")}));

    // The relative folder below is resolved against this current folder. The expected path is
    // canonical because the temporary folder may itself be reached through a link.
    const ScopedCurrentPath inside(path(""));
    const std::optional<std::vector<std::string>> relative = listFiles("a/../a", {"MDL"}, false);
    ASSERT_TRUE(relative && !relative->empty());
    EXPECT_EQ(relative->front(), QDir(QString::fromStdString(path("a"))).canonicalPath().toStdString() + "/f.MDL")
        << "a relative folder gives absolute paths";
}

TEST_F(FileHelpersTest, LinesRoundTrip)
{
    write("l.txt", "a\nb\n");
    // The newline separates lines and does not end them: "a\nb\n" gives three entries, the last
    // one empty, and writing the three gives both newlines back.
    const std::list<std::string> lines{"a", "b", ""};
    EXPECT_EQ(readLines(path("l.txt")), lines);
    ASSERT_EQ(writeLines(path("w.txt"), lines), std::nullopt);
    EXPECT_EQ(readLines(path("w.txt")), lines);
    EXPECT_EQ(readLines(path("missing.txt")), std::nullopt);
    EXPECT_NE(writeLines(path("missing/w.txt"), lines), std::nullopt) << "a folder that is not there";
    // The device can be opened but refuses the data, so the error has to come from the writing
    // itself. Systems without it skip the check.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        EXPECT_NE(writeLines("/dev/full", lines), std::nullopt) << "a full disk";
    }
}

TEST_F(FileHelpersTest, Copies)
{
    write("src/f.txt", "new");
    write("dst.txt", "old");
    // copyFile refuses a target that exists, while copyRecursively replaces it.
    EXPECT_FALSE(copyFile(path("src/f.txt"), path("dst.txt")));
    EXPECT_TRUE(copyRecursively(path("src/f.txt"), path("dst.txt")));
    QFile copied(QString::fromStdString(path("dst.txt")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "new");

    ASSERT_EQ(makePath(path("empty")), std::nullopt);
    // A file where a folder of the path should be: the system's reason.
    write("plain", "x");
    EXPECT_EQ(makePath(path("plain/below")), std::make_error_code(std::errc::not_a_directory).message());
    // Copying an empty folder succeeds without making the target.
    EXPECT_TRUE(copyRecursively(path("empty"), path("empty_copy")));
    EXPECT_FALSE(dirExists(path("empty_copy")));
    EXPECT_TRUE(copyRecursively(path("src"), path("tree/copy")));
    EXPECT_TRUE(fileExists(path("tree/copy/f.txt")));
}

TEST_F(FileHelpersTest, ScopedCurrentFolderIsRestored)
{
    const std::string start = currentPath();
    ASSERT_EQ(makePath(path("one")), std::nullopt);
    ASSERT_EQ(makePath(path("two")), std::nullopt);
    {
        const ScopedCurrentPath first(path("one"));
        {
            const ScopedCurrentPath second(path("two"));
            // An empty path changes nothing, so "two" stays current. The objects are destroyed in
            // reverse order, which leads back over "one" to the start.
            const ScopedCurrentPath none("");
            EXPECT_EQ(currentPath(), QDir(QString::fromStdString(path("two"))).canonicalPath().toStdString());
        }
    }
    EXPECT_EQ(currentPath(), start);
}

TEST(TextTrimTest, BlanksAndTabsOnly)
{
    EXPECT_EQ(trim("  abc\t"), "abc");
    // A text of blanks alone comes back unchanged, and a newline does not count as a blank.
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
