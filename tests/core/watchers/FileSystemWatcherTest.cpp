/*
 * Exercises the shared watch manager, the handles that keep its watches alive and the per-object
 * watcher that relays its signals, using paths in a temporary folder. Some tests change real files
 * and run the event loop until a notification arrives; the filtering and delay tests emit the
 * manager's signals themselves, so they do not depend on the operating system's timing. The
 * manager comes from a components table that outlives a test, so the fixture empties it after each
 * one.
 */
#include "WatchTestSupport.h"

#include "core/components/ComponentsTable.h"
#include "core/watchers/FileSystemWatcher.h"
#include "core/watchers/FileSystemWatcherBackend.h"
#include "core/watchers/FileSystemWatcherMgr.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace Zelk::Core;
using VornikTest::settle;
using VornikTest::waitFor;
using VornikTest::writeFile;

namespace {

class FileWatchTest : public ::testing::Test
{
protected:
    // Without this the next test would be handed this test's manager, with its paths and its
    // watching mode.
    void TearDown() override { ComponentsTable::instance()->clear(); }

    // Destroyed after TearDown has run, so the table is cleared while the watched folder still
    // exists.
    QTemporaryDir temp;
};

TEST_F(FileWatchTest, HandlesAreSharedAndTheWatchLastsWhileOneIsHeld)
{
    const QString file = temp.filePath(QStringLiteral("a.png"));
    writeFile(file, "1");
    const QSharedPointer<FileSystemWatcherMgr> manager = FileSystemWatcherMgr::get();
    EXPECT_EQ(FileSystemWatcherMgr::get(), manager) << "one registered service";

    auto first = manager->addPath(file);
    // The second call returns the first handle rather than a new one, so the watch ends with the
    // last copy: releasing first changes nothing, releasing second removes the file.
    auto second = manager->addPath(file);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(manager->files().contains(file));
    first.reset();
    EXPECT_TRUE(manager->files().contains(file)) << "still held";
    second.reset();
    EXPECT_FALSE(manager->files().contains(file));

    // A forced removal leaves old holders valid; the release of an old handle leaves the
    // watch of a newer one.
    auto old = manager->addPath(file);
    manager->removePath(file);
    EXPECT_FALSE(manager->files().contains(file));
    // old is still alive here, yet the forced removal has detached it, so addPath has to make a
    // distinct handle. Releasing old must then be told apart from releasing the current holder of
    // the same path.
    auto renewed = manager->addPath(file);
    EXPECT_NE(renewed, old);
    EXPECT_TRUE(manager->files().contains(file));
    old.reset();
    EXPECT_TRUE(manager->files().contains(file)) << "the newer handle holds it";
    renewed.reset();
    EXPECT_FALSE(manager->files().contains(file));
}

TEST_F(FileWatchTest, HandlesOutlivingTheManagerFreeThemselves)
{
    const QString folder = temp.path();
    FileSystemWatcherMgr::WatchHandlePtr handle;
    {
        // A local manager instead of the registered one, so that its life ends at the closing
        // brace while the handle, declared outside, goes on. Its destruction nulls the handle's
        // manager pointer.
        FileSystemWatcherMgr manager;
        handle = manager.addPath(folder);
        EXPECT_EQ(handle->manager.load(), &manager);
    }
    EXPECT_EQ(handle->manager.load(), nullptr);
    handle.reset(); // must not touch the destroyed manager
}

TEST_F(FileWatchTest, APathCreatedLaterIsArmedByItsFoldersNotification)
{
    const QString file = temp.filePath(QStringLiteral("later.png"));
    const QSharedPointer<FileSystemWatcherMgr> manager = FileSystemWatcherMgr::get();
    auto fileHandle = manager->addPath(file);
    // The folder has to be watched too, since the creation of a file is reported for its folder.
    // Both handles are kept in variables because dropping one would end its watch before the file
    // appears.
    auto folderHandle = manager->addPath(temp.path());
    ASSERT_TRUE(fileHandle);
    EXPECT_FALSE(manager->files().contains(file)) << "the back end refuses a missing path";
    writeFile(file, "now");
    EXPECT_TRUE(waitFor([&] { return manager->files().contains(file); }));
}

TEST_F(FileWatchTest, AManagerWithoutWatchingSharesHandlesAndHearsNothing)
{
    const QString file = temp.filePath(QStringLiteral("quiet.png"));
    writeFile(file, "1");
    // Registered before a watcher or get() asks for the manager, so that everything below shares
    // this instance instead of a watching one.
    const QSharedPointer<FileSystemWatcherMgr> manager = ComponentsTable::instance()->add(
        new FileSystemWatcherMgr(FileSystemWatcherMgr::Watching::None));
    ASSERT_EQ(FileSystemWatcherMgr::get(), manager) << "the registered one is the one handed out";
    FileSystemWatcher watcher;
    int notified = 0;
    QObject::connect(&watcher, &FileSystemWatcher::fileChanged, [&] { ++notified; });
    QObject::connect(&watcher, &FileSystemWatcher::directoryChanged, [&] { ++notified; });
    // File and folder are both added, so a watching manager would have something to report for the
    // rewrite of quiet.png as well as for the new beside.png.
    watcher.addPath(file);
    watcher.addPath(temp.path());
    auto first = manager->addPath(file);
    EXPECT_EQ(manager->addPath(file), first) << "handles are shared as with the system's watches";
    EXPECT_TRUE(manager->files().isEmpty());
    EXPECT_TRUE(manager->directories().isEmpty());
    writeFile(file, "2");
    writeFile(temp.filePath(QStringLiteral("beside.png")), "3");
    // Notifications arrive through the event loop, so a count of zero means something only after
    // events have been processed for a while.
    settle();
    EXPECT_EQ(notified, 0);
}

TEST_F(FileWatchTest, AddingOnAWorkerThreadTakesEffectOnTheApplicationThread)
{
    const QString file = temp.filePath(QStringLiteral("w.png"));
    writeFile(file, "1");
    const QSharedPointer<FileSystemWatcherMgr> manager = FileSystemWatcherMgr::get();
    FileSystemWatcherMgr::WatchHandlePtr handle;
    std::thread worker([&] { handle = manager->addPath(file); });
    // The join blocks the application thread, so addPath must return its handle without waiting
    // for that thread. It also makes reading handle race-free. The watch itself appears once
    // waitFor processes events.
    worker.join();
    ASSERT_TRUE(handle);
    EXPECT_TRUE(waitFor([&] { return manager->files().contains(file); }));
}

TEST_F(FileWatchTest, EngineChoiceNamesTheQtWatcher)
{
    // QFileSystemWatcher takes a forced engine from its object name, which is why the name is what
    // gets compared. A number other than 0, 1 and 2, here 7, selects the native engine as 1 does.
    const struct
    {
        int engine;
        QString name;
    } cases[] = {{0, QString()},
                 {1, QStringLiteral("_qt_autotest_force_engine_native")},
                 {2, QStringLiteral("_qt_autotest_force_engine_poller")},
                 {7, QStringLiteral("_qt_autotest_force_engine_native")}};
    for (const auto& c : cases)
        EXPECT_EQ(QtFileSystemWatcher(c.engine).qtWatcher().objectName(), c.name) << c.engine;
}

TEST_F(FileWatchTest, WatchersReEmitOnlyTheirOwnPaths)
{
    const QString mine = temp.filePath(QStringLiteral("mine"));
    const QString theirs = temp.filePath(QStringLiteral("theirs"));
    FileSystemWatcher watcher;
    FileSystemWatcher other;
    // Neither path exists on disk, which does not matter because the signals are emitted by hand.
    // Adding mine twice leaves one entry in paths().
    watcher.addPath(mine);
    watcher.addPath(mine);
    EXPECT_EQ(watcher.paths(), QStringList{mine});
    other.addPath(theirs);
    QStringList files;
    QStringList folders;
    QObject::connect(&watcher, &FileSystemWatcher::fileChanged, [&](const QString& p) { files.append(p); });
    QObject::connect(&watcher, &FileSystemWatcher::directoryChanged, [&](const QString& p) { folders.append(p); });

    const QSharedPointer<FileSystemWatcherMgr> manager = FileSystemWatcherMgr::get();
    // Each emission reaches both watchers, and each must filter by its own paths: of the three
    // fileChanged signals, watcher passes on the two for mine.
    emit manager->fileChanged(mine);
    emit manager->fileChanged(theirs);
    emit manager->directoryChanged(mine);
    emit manager->fileChanged(mine);
    ASSERT_EQ(files.count(), 2) << "delay 0: at once, in order";
    EXPECT_EQ(files.at(0), mine);
    EXPECT_EQ(folders.count(), 1);

    watcher.removePath(mine);
    emit manager->fileChanged(mine);
    EXPECT_EQ(files.count(), 2);
}

TEST_F(FileWatchTest, DelayCoalescesABurstPerPathAndKind)
{
    const QString path = temp.filePath(QStringLiteral("burst"));
    const QString dropped = temp.filePath(QStringLiteral("dropped"));
    FileSystemWatcher watcher;
    watcher.setDelay(100);
    watcher.addPath(path);
    watcher.addPath(dropped);
    QStringList files;
    QStringList folders;
    QObject::connect(&watcher, &FileSystemWatcher::fileChanged, [&](const QString& p) { files.append(p); });
    QObject::connect(&watcher, &FileSystemWatcher::directoryChanged, [&](const QString& p) { folders.append(p); });
    const QSharedPointer<FileSystemWatcherMgr> manager = FileSystemWatcherMgr::get();

    // Five signals inside the 100 ms delay must come out as one, and the directory signal for the
    // same path as one of its own.
    for (int i = 0; i < 5; ++i)
        emit manager->fileChanged(path);
    emit manager->directoryChanged(path);
    emit manager->fileChanged(dropped);
    watcher.removePath(dropped); // pending signal must not go out
    // Timers fire only while events are processed, so nothing may have gone out yet; a count here
    // would mean the delay was ignored.
    EXPECT_EQ(files.count(), 0);
    ASSERT_TRUE(waitFor([&] { return files.count() > 0 && folders.count() > 0; }));
    // Runs for 300 ms, three times the delay, so that a repeated signal or the one for the removed
    // path would show up.
    settle();
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(files.at(0), path);
    EXPECT_EQ(folders.count(), 1) << "the kinds run separate timers";

    watcher.setDelay(-1);
    // Checked without processing events, so the second signal must have been sent from within this
    // emission.
    emit manager->fileChanged(path);
    EXPECT_EQ(files.count(), 2) << "a negative delay starts no timer";
}

} // namespace
