#include "tests/e2e/support/VornikRun.h"

#include <gtest/gtest.h>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

struct AllocatorCase
{
    QStringList arguments;
    bool jemalloc;
    int exitCode = 0;
};

// The actions that start the render engine and package services relaunch the program with
// jemalloc preloaded and find its one-arena setting; the archive actions, the version and the
// help start on the C library's allocator. jemalloc prints its statistics at exit when
// MALLOC_CONF asks (a setting that adds to the program's own). The help of an action is enough:
// the allocator is chosen before the command line is parsed.
TEST(PackageAllocator, ServiceActionsRunOnOneJemallocArenaArchiveActionsOnTheCLibrary)
{
#ifndef VORNIK_PACKAGE_ALLOCATOR
    GTEST_SKIP() << "this build links no jemalloc (sanitizers)";
#endif
    const AllocatorCase cases[] = {
        {{"qlm-pkg-export", "--help"}, true},
        // The action's name after a top-level option and its value.
        {{"--sdk-library", "lib.so", "qlm-graph-distill", "--help"}, true},
        {{"archive-info", "--help"}, false},
        {{"module-info", "--help"}, true},
        {{"archive-create", "--help"}, false},
        {{"--version"}, false},
        {{"--help"}, false},
        // After "--" the action's name still counts; its package is missing.
        {{"--", "qlm-pkg-export", "missing.qlm"}, true, 1},
    };
    VornikSandbox sandbox;
    qputenv("MALLOC_CONF", "stats_print:true");
    for (const AllocatorCase& c : cases) {
        const RunResult result = sandbox.run(c.arguments);
        const QString what = c.arguments.join(QLatin1Char(' '));
        EXPECT_EQ(result.exitCode, c.exitCode) << what.toStdString();
        EXPECT_EQ(result.err.contains(QStringLiteral("jemalloc statistics")), c.jemalloc) << what.toStdString();
        if (c.jemalloc) {
            EXPECT_TRUE(result.err.contains(QStringLiteral("opt.narenas: 1"))) << what.toStdString();
        }
        // Written once: the relaunch comes before anything is written.
        const QStringList lines = result.lines();
        EXPECT_EQ(lines.isEmpty() ? 0 : lines.count(lines.constFirst()), 1) << what.toStdString();
    }
    qunsetenv("MALLOC_CONF");
}

} // namespace
