/*
 * Exercises the service that gives a process its temporary folder: how the default is named, how
 * it is emptied at start and removed at exit, and what happens when it is moved, shared by two
 * services or ended by a stop signal. The fixture's tests run in the suite's isolated environment,
 * each with a fresh root and a recorder that collects the log. The folder under that root is at
 * first only a path, so a test decides whether the service finds leftovers or nothing. Several
 * tests change state of the whole process, such as its names, current folder or stop-signal
 * entries, and must put it back or exempt what other tests share.
 */
#include "core/files/StopSignalRemovals.h"
#include "core/folders/FolderTrees.h"
#include "core/folders/TempFiles.h"
#include "tests/core/IsolatedEnvironment.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

using Zelk::Core::TempFiles;
using VornikTest::LoggedMessage;
using VornikTest::LogRecorder;

namespace {

class TempFilesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { VornikTest::isolatedEnvironment(); }

    void SetUp() override { guard = std::make_unique<Zelk::Core::Log::ScopedPushLogDelegate>(recorder); }

    // Leaves an empty file; the parent folder must exist, as opening a file creates none. A failed
    // assertion here ends only this helper, not the test that called it.
    static void touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir root;
    // Built from root, so it must stay declared after it.
    QString folder = root.filePath("Org/App");
    QSharedPointer<LogRecorder> recorder = QSharedPointer<LogRecorder>::create();
    // Declared after the recorder, so it is destroyed first.
    std::unique_ptr<Zelk::Core::Log::ScopedPushLogDelegate> guard;
};

TEST_F(TempFilesTest, DefaultFolderIsNamedAfterOrganisationAndApplication)
{
    EXPECT_EQ(TempFiles::namedDefaultTempDir(), QDir::temp().absoluteFilePath("Quorvane/Vornik"));
    EXPECT_EQ(TempFiles::instance().tempDir(), TempFiles::namedDefaultTempDir());
}

// A process without names must not take the system temporary folder (or a folder other
// programs share) as its own: it is emptied at start and removed at exit.
TEST_F(TempFilesTest, ProcessWithoutNamesGetsAFolderOfItsOwn)
{
    QCoreApplication::setOrganizationName("");
    const QString folder = TempFiles::namedDefaultTempDir();
    // Put back before anything is checked, because the name belongs to the whole process and the
    // default folder of later tests depends on it.
    QCoreApplication::setOrganizationName("Quorvane");
    EXPECT_TRUE(folder.startsWith(QDir::temp().absolutePath() + "/unnamed-")) << folder.toStdString();
}

TEST_F(TempFilesTest, SystemAndUserFoldersAreNeverDeleted)
{
    // The isolated environment points both folders into a private folder, so a failure here
    // cannot reach the real ones.
    const QString marker = QDir::temp().absoluteFilePath("keep.txt");
    touch(marker);
    // The root and the parent of the temporary folder are refused because they contain it, not
    // because they are it; the trailing slash checks another spelling of the same folder.
    for (const QString& path : {QDir::tempPath(), QDir::tempPath() + "/", QDir::homePath(), QDir::rootPath(),
                                QFileInfo(QDir::tempPath()).absolutePath()}) {
        QString reason;
        EXPECT_FALSE(Zelk::Core::removeDirectoryRecursively(path, reason)) << path.toStdString();
        EXPECT_TRUE(reason.startsWith("it holds the system's or the user's folder '")) << reason.toStdString();
    }
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(TempFilesTest, StartEmptiesTheFolderAndExitRemovesIt)
{
    QDir::root().mkpath(folder + "/left");
    touch(folder + "/left/over.txt");
    {
        TempFiles temp(folder);
        EXPECT_EQ(temp.tempDir(), folder);
        EXPECT_TRUE(QDir(folder).exists());
        EXPECT_TRUE(QDir(folder).isEmpty());
        // The two deletion messages come first because the folder already existed with a file in
        // it.
        EXPECT_EQ(recorder->messages, (QList<LoggedMessage>{
                                          {0, "TempFiles", "Delete directory '" + folder + "'"},
                                          {0, "TempFiles", "   Done."},
                                          {0, "TempFiles", "Set new temporary directory to '" + folder + "'"},
                                      }));
        // A file in a subfolder makes the exit remove a tree that is not empty.
        touch(temp.getTempFilePath("file.txt", "sub").value());
    }
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(TempFilesTest, SetTempDirChecksTheTarget)
{
    TempFiles temp(folder);
    int changes = 0;
    temp.signalTempDirChanged.connect([&] { ++changes; });
    // Drops what the start logged, so that the checks below see only what setTempDir logs.
    recorder->messages.clear();

    const QString previous = QDir::currentPath();
    // With the service's folder as the current one, "." and "../App" both resolve to it, so each
    // call succeeds without a log message or a change signal.
    QDir::setCurrent(folder);
    QString reason;
    EXPECT_TRUE(temp.setTempDir(".", reason));
    EXPECT_TRUE(temp.setTempDir("../App", reason));
    QDir::setCurrent(previous);
    EXPECT_TRUE(recorder->messages.isEmpty());

    const QString file = root.filePath("plain.txt");
    touch(file);
    EXPECT_FALSE(temp.setTempDir(file, reason));
    EXPECT_EQ(reason, "Can't set the file path '" + file + "' as temporary directory");
    // A plain file stands where a parent folder is needed, so creation itself fails, with a reason
    // other than that for naming the file directly.
    EXPECT_FALSE(temp.setTempDir(file + "/below", reason));
    EXPECT_EQ(reason, "Fail to create directory '" + file + "/below'");
    EXPECT_TRUE(recorder->messages.isEmpty());
    EXPECT_EQ(temp.tempDir(), folder);
    EXPECT_EQ(changes, 0);

    // A folder moved elsewhere is left in place at exit, and so is the default one.
    const QString moved = root.filePath("moved");
    {
        TempFiles other(root.filePath("Org/Other"));
        EXPECT_TRUE(other.setTempDir(moved, reason));
        EXPECT_EQ(recorder->messages.last(), (LoggedMessage{0, "TempFiles", "Set new temporary directory to '" + moved + "'"}));
    }
    EXPECT_TRUE(QDir(moved).exists());
    EXPECT_TRUE(temp.setTempDir(moved, reason));
    // Counts only the move that took effect: neither the two calls naming the current folder nor
    // the two failed ones raised the signal.
    EXPECT_EQ(changes, 1);
}

TEST_F(TempFilesTest, SubFoldersAndFilePaths)
{
    TempFiles temp(folder);
    QString reason;
    EXPECT_EQ(temp.createSubDirectory("", reason), folder);
    const QString sub = temp.createSubDirectory("EngineCacheEvict", reason).value();
    EXPECT_EQ(sub, folder + "/EngineCacheEvict");
    EXPECT_TRUE(QDir(sub).exists());
    EXPECT_EQ(temp.createSubDirectory("EngineCacheEvict", reason), sub);
    EXPECT_EQ(reason, "");

    // A name without the placeholder is used unchanged.
    EXPECT_EQ(temp.getTempFilePath("XXXXXX", "EngineCacheEvict"), sub + "/XXXXXX");

    // The subfolder is created but the file is not, and only the first placeholder is replaced:
    // the second stays in the name as text.
    const QString path = temp.getTempFilePath("img_%TIMESTAMP%_%TIMESTAMP%.png", "stamps").value();
    EXPECT_TRUE(QDir(folder + "/stamps").exists());
    EXPECT_FALSE(QFile::exists(path));
    const QRegularExpression shape("^" + QRegularExpression::escape(folder) + "/stamps/img_[0-9a-f]{11}_%TIMESTAMP%\\.png$");
    EXPECT_TRUE(shape.match(path).hasMatch()) << path.toStdString();

    // The number is written in lower-case hexadecimal: 255 becomes "ff" between "a" and "b". The
    // placeholder must match in case.
    EXPECT_EQ(TempFiles::expandTimestamp("a%TIMESTAMP%b", 255), "affb");
    EXPECT_EQ(TempFiles::expandTimestamp("%timestamp%", 255), "%timestamp%");

    const QString blocker = folder + "/blocked";
    touch(blocker);
    // createSubDirectory hands its failure back in the reason and logs nothing, while
    // getTempFilePath, which takes no reason, logs the same text.
    recorder->messages.clear();
    EXPECT_EQ(temp.createSubDirectory("blocked/x", reason), std::nullopt);
    EXPECT_EQ(reason, "Fail to create temp path '" + blocker + "/x'");
    EXPECT_TRUE(recorder->messages.isEmpty());
    EXPECT_EQ(temp.getTempFilePath("file", "blocked/x"), std::nullopt);
    EXPECT_EQ(recorder->messages,
              (QList<LoggedMessage>{{2, "TempFiles", "Fail to create temp path '" + blocker + "/x'"}}));
}

TEST_F(TempFilesTest, ConcurrentRunDoesNotDeleteTheOthersFiles)
{
    TempFiles first(folder);
    const QString kept = first.getTempFilePath("in-use.bin", "").value();
    touch(kept);
    {
        // Another service on the same default folder while the first one holds it.
        TempFiles second(folder);
        // Had the second service taken the same folder, emptying it at start would have deleted
        // the first one's file. The check after the block covers the second one's exit.
        EXPECT_NE(second.tempDir(), folder);
        EXPECT_TRUE(QDir(second.tempDir()).exists());
        EXPECT_TRUE(QFile::exists(kept));
    }
    EXPECT_TRUE(QFile::exists(kept));
}

// A stop signal removes the folder with its lock, as the exit does; once the service is gone, a
// folder of that name is no longer the run's.
TEST_F(TempFilesTest, AStopSignalRemovesTheFolderAndItsLock)
{
    // The test program's own service keeps its folder and lock, which its exit removes.
    const TempFiles& service = TempFiles::instance();
    // Needed because this process runs the removal itself below, which would otherwise take the
    // shared service's folder from the tests that follow.
    Zelk::Core::keepOnStopSignal(service.tempDir().toStdString());
    Zelk::Core::keepOnStopSignal((service.defaultTempDir() + ".lock").toStdString());
    // A process that the signal ends: its service's destructor never runs.
    EXPECT_EXIT(
        {
            TempFiles temp(folder);
            touch(temp.getTempFilePath("file.txt", "sub").value());
            const bool locked = QFile::exists(folder + ".lock");
            Zelk::Core::removeStopSignalTemporaries();
            std::_Exit(locked ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The exit code tells only that the lock existed while the service ran; these checks show that
    // the removal took both the folder and the lock.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(folder + ".lock"));
    QDir::root().mkpath(folder);
    Zelk::Core::removeStopSignalTemporaries();
    EXPECT_TRUE(QDir(folder).exists());
}

} // namespace
