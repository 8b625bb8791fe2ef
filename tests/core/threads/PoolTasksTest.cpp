#include "core/threads/PoolTasks.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
