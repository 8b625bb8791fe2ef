// What a crash on a thread of the program's pool leaves: its cleanup runs there too.
#include "app/StopSignals.h"

#include "core/files/StopSignalRemovals.h"
#include "core/threads/PoolTasks.h"
#include "tests/support/ScratchFolder.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The folder the crashing child registers for removal: the parent's, handed to the child the
// death test starts as a fresh process.
constexpr const char* folderVariable = "VORNIK_TEST_CRASH_FOLDER";

volatile bool s_deeper = true;

// Calls itself until the thread's stack runs out, each frame kept whole.
[[gnu::noinline]] int overflowStack(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return s_deeper ? overflowStack(depth + 1) + frame[0] : frame[0];
}

// As the program starts, then tasks on the program's pool, one of whose threads overflows its stack.
void crashOnAPoolThread(const std::filesystem::path& folder)
{
    Vornik::installStopSignals();
    if (!Zelk::Core::removeOnStopSignal(folder.string()))
        std::_Exit(2);
    // Two threads at least, so that the tasks go to the pool's threads.
    QThreadPool* pool = Zelk::Core::programThreadPool();
    pool->setMaxThreadCount(std::max(pool->maxThreadCount(), 2));
    // One overflow: a second crash would end the process while the first handler works.
    static std::atomic<bool> overflowed{false};
    Zelk::Core::PoolTasks tasks([pool](unsigned) {
        if (pool->contains(QThread::currentThread()) && !overflowed.exchange(true))
            overflowStack(0);
        // The other task, on the pool or taken by the waiting thread, waits for the crash.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::_Exit(3);
    });
    tasks.run(2);
    std::_Exit(4);
}

} // namespace

// A stack overflow on a thread of the program's pool still removes the run's temporaries before
// the fault ends the process, as one on the main thread does: the handler runs on a stack the
// pool's thread holds for it, where it had none left.
TEST(CrashCleanupDeathTest, AStackOverflowOnAPoolThreadRemovesTheTemporaries)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* given = std::getenv(folderVariable);
    const std::filesystem::path folder = given ? given : VornikTest::scratchFolder() / "crash-temporaries";
    std::filesystem::create_directories(folder / "inside");
    ::setenv(folderVariable, folder.c_str(), 1);
    EXPECT_EXIT(crashOnAPoolThread(folder), ::testing::KilledBySignal(SIGSEGV), "");
    ::unsetenv(folderVariable);
    EXPECT_FALSE(std::filesystem::exists(folder));
}
