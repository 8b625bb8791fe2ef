#include "core/files/ProcessTemporaries.h"
#include "core/files/ReplacingFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <string>

#include <stdlib.h>

#include <unistd.h>

namespace {

using VornikTest::bytesOf;
using VornikTest::writeFile;

using Zelk::Core::ReplacingFile;

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Links planted at the destination and at the temporary names this process will try first
// (the test fixes their random end), as another user of the folder could plant them: the
// outside file and folder keep what they held, the destination becomes a regular file with the
// new bytes, and the temporary folder is a fresh one.
TEST(ReplacingFile, neverWritesThroughAPlantedLink)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkdir("out");
    QDir(root.path()).mkdir("outside-folder");
    const QString outside = root.filePath("outside");
    writeFile(outside, "precious");
    const QString destination = root.filePath("out/map.png");
    const QString pid = QString::number(::getpid());
    const QString own = root.filePath("out/.map.png.part" + pid + "_planted");
    const QString ownFolder = root.filePath("out/.temp_" + pid + "_planted");
    ASSERT_TRUE(QFile::link(outside, destination));
    ASSERT_TRUE(QFile::link(outside, own));
    ASSERT_TRUE(QFile::link(root.filePath("outside-folder"), ownFolder));

    ASSERT_EQ(::setenv("VORNIK_TEST_TEMPORARY_END", "planted", 1), 0);
    ReplacingFile file;
    const bool opened = file.open(destination.toStdString(), root.filePath("out/.map.png.part").toStdString());
    const std::string folder = Zelk::Core::createTemporaryFolder(root.filePath("out").toStdString(), ".temp_").value_or("");
    ::unsetenv("VORNIK_TEST_TEMPORARY_END");
    ASSERT_TRUE(opened);
    EXPECT_NE(file.temporaryPath(), own.toStdString());
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit(true));
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder, ownFolder.toStdString());
    EXPECT_FALSE(QFileInfo(QString::fromStdString(folder)).isSymLink());

    EXPECT_EQ(bytesOf(outside), "precious");
    EXPECT_EQ(entriesOf(root.filePath("outside-folder")), QStringList());
    EXPECT_FALSE(QFileInfo(destination).isSymLink());
    EXPECT_EQ(bytesOf(destination), "new");
    // The links of this (running) process's names are not leftovers of a dead one: they stay.
    QStringList expected{QFileInfo(own).fileName(), QFileInfo(QString::fromStdString(folder)).fileName(),
                         QFileInfo(ownFolder).fileName(), "map.png"};
    QStringList entries = entriesOf(root.filePath("out"));
    expected.sort();
    entries.sort();
    EXPECT_EQ(entries, expected);
}

// What is not committed leaves no trace and the former file as it was; a destination that
// cannot be replaced fails with the reason and leaves no temporary; a write after a failure
// fails too.
TEST(ReplacingFile, aFailedOrAbandonedWriteLeavesTheFormerFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString destination = root.filePath("record");
    writeFile(destination, "old");
    {
        ReplacingFile file;
        ASSERT_TRUE(file.open(destination.toStdString()));
        ASSERT_TRUE(file.write("cut", 3));
    }
    EXPECT_EQ(bytesOf(destination), "old");
    ReplacingFile discarded;
    ASSERT_TRUE(discarded.open(destination.toStdString()));
    discarded.discard();
    EXPECT_FALSE(discarded.write("x", 1));
    EXPECT_EQ(entriesOf(root.path()), QStringList{"record"});

    ASSERT_TRUE(QDir(root.path()).mkdir("folder"));
    ReplacingFile folder;
    ASSERT_TRUE(folder.open(root.filePath("folder").toStdString()));
    ASSERT_TRUE(folder.write("x", 1));
    EXPECT_FALSE(folder.commit());
    EXPECT_EQ(folder.error(), EISDIR);
    EXPECT_EQ(entriesOf(root.path()), (QStringList{"folder", "record"}));

    ReplacingFile missing;
    EXPECT_FALSE(missing.open(root.filePath("no/such/folder/file").toStdString()));
    EXPECT_EQ(missing.error(), ENOENT);
}

// Opening removes what dead writers of the same prefix left, links included (never what
// they name), and keeps the temporaries of running writers and other names.
TEST(ReplacingFile, openRemovesTheLeftoversOfDeadWritersOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString outside = root.filePath("outside");
    writeFile(outside, "precious");
    QDir(root.path()).mkdir("out");
    const QString live = "m.json.tmp-" + QString::number(::getpid()) + "_live";
    writeFile(root.filePath("out/m.json.tmp-99999999_Ab3dEf12"), "dead");
    ASSERT_TRUE(QFile::link(outside, root.filePath("out/m.json.tmp-99999998")));
    writeFile(root.filePath("out/" + live), "running");
    writeFile(root.filePath("out/other.json.tmp-99999999"), "another prefix");
    std::string reason;
    ASSERT_TRUE(Zelk::Core::replaceFileContent(root.filePath("out/m.json").toStdString(), "{}", 2, reason));
    EXPECT_EQ(entriesOf(root.filePath("out")), (QStringList{"m.json", live, "other.json.tmp-99999999"}));
    EXPECT_EQ(bytesOf(outside), "precious");
}

} // namespace

// A destination whose name takes all 255 bytes the system allows still gets its temporary
// beside it; a write the system refuses says why in the system's words.
TEST(ReplacingFile, aLongestNameIsWrittenAndAFailureGivesTheReason)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string longest = root.filePath(QString(255, u'n')).toStdString();
    std::string reason;
    ASSERT_TRUE(Zelk::Core::replaceFileContent(longest, "x", 1, reason)) << reason;
    EXPECT_EQ(bytesOf(QString::fromStdString(longest)), "x");
    EXPECT_EQ(entriesOf(root.path()), QStringList{QString(255, u'n')});

    QDir(root.path()).mkdir("folder");
    EXPECT_FALSE(Zelk::Core::replaceFileContent(root.filePath("folder").toStdString(), "x", 1, reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_FALSE(Zelk::Core::replaceFileContent(root.filePath("missing/file").toStdString(), "x", 1, reason));
    EXPECT_EQ(reason, "No such file or directory");
}
