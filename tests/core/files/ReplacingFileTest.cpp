#include "core/files/ReplacingFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <string>

#include <unistd.h>

namespace {

using Zelk::Core::ReplacingFile;

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Links planted at the destination and at the temporary name of this process, as another
// user of the folder could plant them: the outside file keeps its bytes, the destination
// becomes a regular file with the new ones, and nothing else is left.
TEST(ReplacingFile, neverWritesThroughAPlantedLink)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkdir("out");
    const QString outside = root.filePath("outside");
    writeFile(outside, "precious");
    const QString destination = root.filePath("out/map.png");
    const QString own = root.filePath("out/.map.png.part" + QString::number(::getpid()));
    ASSERT_TRUE(QFile::link(outside, destination));
    ASSERT_TRUE(QFile::link(outside, own));

    ReplacingFile file;
    ASSERT_TRUE(file.open(destination.toStdString(), root.filePath("out/.map.png.part").toStdString()));
    EXPECT_NE(file.temporaryPath(), own.toStdString());
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit(true));

    EXPECT_EQ(contentOf(outside), "precious");
    EXPECT_FALSE(QFileInfo(destination).isSymLink());
    EXPECT_EQ(contentOf(destination), "new");
    // The link of this (running) process's name is not a leftover of a dead one: it stays.
    EXPECT_EQ(entriesOf(root.filePath("out")), (QStringList{QFileInfo(own).fileName(), "map.png"}));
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
    EXPECT_EQ(contentOf(destination), "old");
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
    EXPECT_EQ(contentOf(outside), "precious");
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
    EXPECT_EQ(contentOf(QString::fromStdString(longest)), "x");
    EXPECT_EQ(entriesOf(root.path()), QStringList{QString(255, u'n')});

    QDir(root.path()).mkdir("folder");
    EXPECT_FALSE(Zelk::Core::replaceFileContent(root.filePath("folder").toStdString(), "x", 1, reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_FALSE(Zelk::Core::replaceFileContent(root.filePath("missing/file").toStdString(), "x", 1, reason));
    EXPECT_EQ(reason, "No such file or directory");
}
