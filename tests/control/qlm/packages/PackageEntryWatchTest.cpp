/*
 * Watches a real temporary file through a PackageEntry and checks that one append reaches both of
 * its change signals exactly once. The notifications need a running event loop, so the test
 * processes events itself until the first one arrives.
 */
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Zelk::QLMDataControl;

namespace {

// Processes events until the condition holds or five seconds passed.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    // Asked once more, so that a change in the last round before the deadline still counts.
    return condition();
}

} // namespace

TEST(PackageEntryWatch, ContentChangesAreReportedOnceWhileWatched)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("p.qlm"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("1");
    }
    Zelk::QLMData::Content::Package package;
    PackageEntry entry(PackageEntry::PackageBox(&package), file, 3);
    int changes = 0;
    int qtChanges = 0;
    entry.fileContentChangedSignal.connect([&changes] { ++changes; });
    QObject::connect(&entry, &PackageEntry::fileChangedSignal, [&qtChanges] { ++qtChanges; });
    entry.setWatchFileContent(true);
    entry.setWatchFileContent(true); // still one connection
    {
        // The inner scope closes the file, which flushes the text to disk.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write("more");
    }
    ASSERT_TRUE(waitFor([&] { return changes > 0; }));
    // A second connection would have counted the same change twice.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(qtChanges, 1);
    EXPECT_EQ(entry.getFilePath(), file);
    EXPECT_TRUE(entry.isWritable());
}
