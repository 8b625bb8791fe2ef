#include "WatchTestSupport.h"

#include "core/components/ComponentsTable.h"
#include "core/watchers/FileStatusWatcher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Zelk::Core;
using VornikTest::settle;
using VornikTest::waitFor;
using VornikTest::writeFile;

namespace {

void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The status watcher's signals in the order they were emitted.
struct SignalLog
{
    explicit SignalLog(FileStatusWatcher& watcher)
    {
        QObject::connect(&watcher, &FileStatusWatcher::existChanged,
                         [this](bool e) { names.append(e ? "exists" : "gone"); });
        QObject::connect(&watcher, &FileStatusWatcher::isWritableChanged, [this](bool) { names.append("writable"); });
        QObject::connect(&watcher, &FileStatusWatcher::lastModifiedChanged, [this] { names.append("time"); });
        QObject::connect(&watcher, &FileStatusWatcher::fileSizeChanged,
                         [this](qint64 size) { names.append("size " + QString::number(size)); });
        QObject::connect(&watcher, &FileStatusWatcher::fileContentChanged, [this] { names.append("content"); });
    }
    QStringList names;
};

class FileStatusWatcherTest : public ::testing::Test
{
protected:
    void TearDown() override { ComponentsTable::instance()->clear(); }
    QTemporaryDir temp;
};

TEST_F(FileStatusWatcherTest, WithoutAPathEverythingHasItsDefault)
{
    FileStatusWatcher watcher(nullptr);
    SignalLog log(watcher);
    EXPECT_TRUE(watcher.exists());
    EXPECT_TRUE(watcher.isWritable());
    EXPECT_TRUE(watcher.lastModified().isNull());
    EXPECT_EQ(watcher.fileSize(), -1);
    settle(100);
    EXPECT_TRUE(log.names.isEmpty());
}

TEST_F(FileStatusWatcherTest, ChangesOnDiskAreReportedInOrder)
{
    const QString file = temp.filePath(QStringLiteral("f.bin"));
    writeFile(file, "1234");
    const QDateTime start = QDateTime::currentDateTime().addSecs(-100);
    setModified(file, start);

    FileStatusWatcher watcher(file, nullptr);
    EXPECT_EQ(watcher.fileSize(), 4) << "computed at once";
    SignalLog log(watcher);

    // Same size, new time.
    setModified(file, start.addSecs(10));
    ASSERT_TRUE(waitFor([&] { return log.names.contains("content"); }));
    settle();
    EXPECT_EQ(log.names, (QStringList{"time", "content"}));

    log.names.clear();
    writeFile(file, "123456789", QIODevice::Append);
    ASSERT_TRUE(waitFor([&] { return log.names.contains("content"); }));
    settle();
    EXPECT_EQ(log.names, (QStringList{"time", "size 13", "content"}));

    log.names.clear();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(waitFor([&] { return log.names.contains("content"); }));
    ASSERT_FALSE(log.names.isEmpty());
    EXPECT_EQ(log.names.first(), "gone");
    EXPECT_FALSE(watcher.exists());

    // Created again: the folder's notification brings the file back.
    log.names.clear();
    writeFile(file, "x");
    ASSERT_TRUE(waitFor([&] { return log.names.contains("exists"); }));
}

TEST_F(FileStatusWatcherTest, MovingToAnotherFileComputesItsStatusSilently)
{
    const QString first = temp.filePath(QStringLiteral("a"));
    const QString second = temp.filePath(QStringLiteral("b"));
    writeFile(first, "1");
    writeFile(second, "22");
    FileStatusWatcher watcher(first, nullptr);
    SignalLog log(watcher);
    watcher.setFilePath(second);
    EXPECT_EQ(watcher.getFilePath(), second);
    EXPECT_EQ(watcher.fileSize(), 2);
    writeFile(second, "333"); // compared with b's status, not a's
    EXPECT_TRUE(waitFor([&] { return log.names.contains("size 3"); }));

    // The same path again recomputes nothing: the stale size stays until a notification.
    watcher.stopWatching();
    writeFile(second, "4444");
    watcher.setFilePath(second);
    EXPECT_EQ(watcher.fileSize(), 3);
}

TEST_F(FileStatusWatcherTest, PathChainEndsAtTheFirstExistingFolder)
{
    const QString root = QDir(temp.path()).canonicalPath();
    const QString file = root + QStringLiteral("/f.txt");
    writeFile(file, "x");
    const struct
    {
        QString path;
        QStringList chain;
    } cases[] = {
        {QString(), {}},
        {file, {file, root}},
        {root, {root}},
        {root + QStringLiteral("/new/deeper/t.png"),
         {root + QStringLiteral("/new/deeper/t.png"), root + QStringLiteral("/new/deeper"), root + QStringLiteral("/new"),
          root}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getPathChainToDirectory(c.path), c.chain) << c.path.toStdString();
}

} // namespace
