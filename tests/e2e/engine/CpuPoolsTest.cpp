// A run pinned to fewer CPUs sizes its pools to them: the engine has one worker per CPU (its
// render thread among them), the program's own threads on one CPU are no more than its task
// pool's one worker allows, the threading library has nothing to warn about on standard error,
// and the run's result is that of an unpinned run.
#include "tests/e2e/support/VornikRun.h"
#include "tests/support/AffinityMask.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include <sched.h>

using VornikTest::VornikSandbox;

namespace {

// Narrows the test's own affinity mask, which the runs it starts inherit, for its lifetime.
class Pinned
{
public:
    explicit Pinned(int cpus)
    {
        cpu_set_t narrowed;
        narrowing = VornikTest::narrowedAffinity(cpus, narrowed, &saved) && sched_setaffinity(0, sizeof(narrowed), &narrowed) == 0;
        // A mask of exactly that many CPUs needs no narrowing.
        pinned = narrowing || (sched_getaffinity(0, sizeof(narrowed), &narrowed) == 0 && CPU_COUNT(&narrowed) == cpus);
    }
    ~Pinned()
    {
        if (narrowing)
            sched_setaffinity(0, sizeof(saved), &saved);
    }
    bool pinned = false;

private:
    bool narrowing = false;
    cpu_set_t saved;
};

struct PinnedRun
{
    int exitCode = -1;
    QString err;
    QByteArray mdle;
    // The most threads of each name seen at once while the run went: the pools' workers take
    // the name of the thread that starts them.
    std::map<QString, int> threads;
};

// The threads of a process by name; those named as its main thread are counted as "program"
// (the program starts anew under its own path, which renames it).
std::map<QString, int> threadsByName(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task/").arg(pid);
    const auto nameOf = [&](const QString& task) {
        QFile comm(tasks + task + QStringLiteral("/comm"));
        return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
    };
    const QString main = nameOf(QString::number(pid));
    std::map<QString, int> names;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString name = nameOf(task);
        ++names[name == main ? QStringLiteral("program") : name];
    }
    return names;
}

PinnedRun exportCeramic(const VornikSandbox& sandbox, const QString& out)
{
    const QString examples = QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples"));
    const std::unique_ptr<QProcess> process = sandbox.start(
        {QStringLiteral("qlm-graph-export-mdle"), examples + QStringLiteral("/ceramic.qlm"), QStringLiteral("--qlm-graph-url"),
         QStringLiteral("ceramic"), QStringLiteral("--od"), sandbox.path(out)});
    PinnedRun run;
    std::atomic<bool> running{true};
    const qint64 pid = process->processId();
    std::thread sampler([&] {
        while (running) {
            for (const auto& [name, count] : threadsByName(pid))
                run.threads[name] = std::max(run.threads[name], count);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const bool finished = process->waitForFinished(120000);
    running = false;
    sampler.join();
    if (finished && process->exitStatus() == QProcess::NormalExit)
        run.exitCode = process->exitCode();
    run.err = QString::fromUtf8(process->readAllStandardError());
    run.mdle = VornikTest::fileBytes(sandbox.path(out + QStringLiteral("/ceramic_ceramic.mdle")));
    return run;
}

TEST(CpuPools, aPinnedRunHasOneWorkerPerCpuInEachPool)
{
    VornikSandbox sandbox;
    const PinnedRun unpinned = exportCeramic(sandbox, QStringLiteral("unpinned"));
    ASSERT_EQ(unpinned.exitCode, 0);
    ASSERT_FALSE(unpinned.mdle.isEmpty());
    // The program's main thread and its task pool's workers carry the program's name; the
    // engine's render thread and its workers the render thread's.
    const QString program = QStringLiteral("program");
    const QString engine = QStringLiteral("Quelm Render Th");
    std::map<int, PinnedRun> runs;
    for (const int cpus : {1, 2}) {
        SCOPED_TRACE(cpus);
        const Pinned pin(cpus);
        if (!pin.pinned)
            GTEST_SKIP() << "needs " << cpus << " CPUs to pin a run to " << cpus;
        const PinnedRun& run = runs[cpus] = exportCeramic(sandbox, QStringLiteral("pinned%1").arg(cpus));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, QString());
        EXPECT_TRUE(run.mdle == unpinned.mdle);
        EXPECT_EQ(run.threads.at(engine), cpus);
    }
    // On one CPU the program's own threads are its main thread, its task pool's one worker and
    // at most one short-lived helper (sampling may miss a thread, never add one).
    EXPECT_LE(runs[1].threads[program], 3);
    EXPECT_GE(runs[1].threads[program], 2);
}

} // namespace
