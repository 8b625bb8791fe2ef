// What a stop signal removes besides the run's stage: registered paths with everything below
// them, and the entries of a registered folder that carry this process's id after the prefix;
// a path its owner kept stays, and so does every other name.
#include "core/files/StopSignalRemovals.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

using VornikTest::treeOf;
using VornikTest::writeFile;

TEST(StopSignalRemovals, aStopRemovesTheRegisteredTemporariesAndNothingElse)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pid = QString::number(::getpid());
    const QString own = folder.filePath(QStringLiteral("own"));
    const QString kept = folder.filePath(QStringLiteral("kept"));
    const QString lock = folder.filePath(QStringLiteral("own.lock"));
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    // Deep enough that one read of a folder does not list every entry.
    for (int i = 0; i < 200; ++i)
        writeFile(own + QStringLiteral("/sub/a-rather-long-file-name-to-fill-the-buffer-%1.png").arg(i), "x");
    writeFile(kept + QStringLiteral("/file"), "x");
    writeFile(lock, "x");
    for (const QString& name : {"t_" + pid, "t_" + pid + "_Ab3dEf/x.png", "t_" + pid + "9_Ab3dEf/x.png",
                                QStringLiteral("t_1_Ab3dEf/x.png"), "u_" + pid + "_Ab3dEf/x.png"})
        writeFile(runtime + '/' + name, "x");

    for (const QString& path : {own, kept, lock})
        ASSERT_TRUE(Zelk::Core::removeOnStopSignal(path.toStdString()));
    // Registered again, as by a runtime loaded twice: one entry of the table, whose size is small.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(Zelk::Core::removeOnStopSignal(runtime.toStdString(), "t_"));
    Zelk::Core::keepOnStopSignal(kept.toStdString());
    Zelk::Core::removeStopSignalTemporaries();

    QStringList left{QStringLiteral("kept"), QStringLiteral("kept/file=x"), QStringLiteral("runtime"),
                     "runtime/t_" + pid + "9_Ab3dEf", "runtime/t_" + pid + "9_Ab3dEf/x.png=x",
                     QStringLiteral("runtime/t_1_Ab3dEf"), QStringLiteral("runtime/t_1_Ab3dEf/x.png=x"),
                     "runtime/u_" + pid + "_Ab3dEf", "runtime/u_" + pid + "_Ab3dEf/x.png=x"};
    left.sort();
    EXPECT_EQ(treeOf(folder.path()).join(u'\n').toStdString(), left.join(u'\n').toStdString());
}

} // namespace
