// A run pinned to two CPUs sizes its pools to them: the threading library has nothing to warn
// about on standard error, and the run's result is that of an unpinned run.
#include "VornikRun.h"
#include "tests/support/AffinityMask.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sched.h>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Narrows the test's own affinity mask, which the runs it starts inherit, for its lifetime.
class PinnedToTwoCpus
{
public:
    PinnedToTwoCpus()
    {
        cpu_set_t two;
        pinned = VornikTest::narrowedAffinity(2, two, &saved) && sched_setaffinity(0, sizeof(two), &two) == 0;
    }
    ~PinnedToTwoCpus()
    {
        if (pinned)
            sched_setaffinity(0, sizeof(saved), &saved);
    }
    bool pinned = false;

private:
    cpu_set_t saved;
};

TEST(CpuPools, aRunPinnedToTwoCpusRendersWithoutWarnings)
{
    VornikSandbox sandbox;
    const QString examples = QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples"));
    ASSERT_TRUE(QFile::exists(examples + QStringLiteral("/ceramic.qlm"))) << examples.toStdString();
    const QStringList arguments{QStringLiteral("qlm-graph-export-mdle"), examples + QStringLiteral("/ceramic.qlm"),
                                QStringLiteral("--qlm-graph-url"), QStringLiteral("ceramic"), QStringLiteral("--od"),
                                sandbox.path(QStringLiteral("out"))};
    const PinnedToTwoCpus pin;
    if (!pin.pinned)
        GTEST_SKIP() << "needs three CPUs to pin the run to two";
    const RunResult result = sandbox.run(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(result.err, QString());
    EXPECT_TRUE(QFile::exists(sandbox.path(QStringLiteral("out/ceramic_ceramic.mdle"))));
}

} // namespace
