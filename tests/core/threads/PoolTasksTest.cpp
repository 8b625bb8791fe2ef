#include "core/threads/PoolTasks.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Zelk::Core::PoolTasks;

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
