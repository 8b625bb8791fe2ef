#include "core/threads/PoolTasks.h"

#include "core/cpus/UsableCpus.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <set>
#include <vector>

namespace {

using Zelk::Core::PoolTasks;

// Tasks that count how many run at once, each held until the first `together` of them run
// together (or a long wait has passed, so that a fault fails rather than hangs).
class RunnerCount
{
public:
    explicit RunnerCount(int together) : together_(together) {}
    void enter()
    {
        std::unique_lock lock(mutex_);
        peak_ = std::max(peak_, ++running_);
        if (running_ >= together_)
            met_.notify_all();
        met_.wait_for(lock, std::chrono::seconds(30), [&] { return peak_ >= together_; });
    }
    void leave()
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    int peak()
    {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    const int together_;
    int running_ = 0, peak_ = 0;
    std::mutex mutex_;
    std::condition_variable met_;
};

// The pool sized to the CPUs, over them or under them: the waiting thread (outside the pool)
// runs tasks only on a CPU the pool's threads leave, so the runners never outnumber the CPUs
// unless the pool's own threads do.
TEST(PoolTasksTest, TheWaitingThreadRunsTasksOnlyOnACpuThePoolLeaves)
{
    QThreadPool* pool = Zelk::Core::programThreadPool(); // sized first, then set here
    ASSERT_NE(pool, nullptr);
    const int threads = pool->maxThreadCount();
    const int cpus = int(Zelk::Core::usableCpuCount());
    std::set<int> poolSizes = {cpus, cpus - 1, 2 * cpus};
    poolSizes.erase(poolSizes.begin(), poolSizes.lower_bound(2)); // one thread: the test below
    for (const int poolThreads : poolSizes) {
        SCOPED_TRACE(testing::Message() << poolThreads << " pool threads on " << cpus << " CPUs");
        pool->setMaxThreadCount(poolThreads);
        const bool waiterRuns = poolThreads < cpus;
        RunnerCount runners(poolThreads + (waiterRuns ? 1 : 0));
        const unsigned count = unsigned(2 * poolThreads + 4);
        std::vector<std::thread::id> ranOn(count);
        PoolTasks tasks([&](unsigned index) {
            runners.enter();
            ranOn[index] = std::this_thread::get_id();
            runners.leave();
        });
        tasks.run(count);
        EXPECT_EQ(runners.peak(), poolThreads + (waiterRuns ? 1 : 0));
        const auto onWaiter = std::count(ranOn.begin(), ranOn.end(), std::this_thread::get_id());
        if (waiterRuns)
            EXPECT_GT(onWaiter, 0);
        else
            EXPECT_EQ(onWaiter, 0);
    }
    pool->setMaxThreadCount(threads);
}

// Every pool thread waits for tasks of its own task at once: they run them on their CPUs.
TEST(PoolTasksTest, TasksWithinTasksEndWhileEveryPoolThreadWaits)
{
    QThreadPool* pool = Zelk::Core::programThreadPool();
    ASSERT_NE(pool, nullptr);
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 2));
    const int poolThreads = pool->maxThreadCount();
    RunnerCount outerRunners(poolThreads);
    std::atomic<int> innerRuns = 0;
    PoolTasks outer([&](unsigned) {
        outerRunners.enter();
        PoolTasks inner([&](unsigned) { ++innerRuns; });
        inner.run(3);
        outerRunners.leave();
    });
    outer.run(unsigned(poolThreads));
    pool->setMaxThreadCount(threads);
    EXPECT_EQ(outerRunners.peak(), poolThreads);
    EXPECT_EQ(innerRuns.load(), 3 * poolThreads);
}

TEST(PoolTasksTest, EveryTaskRunsOnceWhateverItsCount)
{
    for (const unsigned count : {0u, 1u, 2u, 7u}) {
        std::vector<std::atomic<int>> runs(count);
        {
            PoolTasks tasks([&](unsigned index) { ++runs[index]; });
            tasks.start(count);
            for (unsigned index = 0; index < count; ++index)
                tasks.wait(index);
        } // the destructor waits again: nothing runs twice
        for (unsigned index = 0; index < count; ++index)
            EXPECT_EQ(runs[index].load(), 1) << "task " << index << " of " << count;
    }
}

TEST(PoolTasksTest, ALoneTaskRunsOnTheWaitingThreadAndItsFailureReachesIt)
{
    std::thread::id ranOn;
    PoolTasks lone([&](unsigned) { ranOn = std::this_thread::get_id(); });
    lone.run(1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    PoolTasks failing([](unsigned) { throw std::runtime_error("band"); });
    failing.start(1);
    EXPECT_THROW(failing.wait(0), std::runtime_error);
}

TEST(PoolTasksTest, OnAPoolOfOneThreadEveryTaskRunsOnTheWaitingThreadAsItIsWaitedFor)
{
    QThreadPool* pool = Zelk::Core::programThreadPool(); // sized first, then set here
    ASSERT_NE(pool, nullptr);
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::vector<std::thread::id> ranOn;
    std::vector<unsigned> order;
    {
        PoolTasks tasks([&](unsigned index) {
            ranOn.push_back(std::this_thread::get_id());
            order.push_back(index);
        });
        tasks.start(3);
        // Time for a pool thread to take a task, were any handed to it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(order.empty());
        tasks.wait(1); // the tasks before it are not waited for yet
        tasks.wait(0);
    } // the destructor runs the last
    pool->setMaxThreadCount(threads);
    EXPECT_EQ(order, (std::vector<unsigned>{1, 0, 2}));
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

} // namespace
