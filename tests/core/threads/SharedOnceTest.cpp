#include "core/threads/SharedOnce.h"

#include "core/threads/PoolTasks.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Zelk::Core::SharedOnce;

// Callers of one once whose maker shares jobs that each wait (up to a long while, so that a
// fault fails rather than hangs) until three threads are in jobs at once: with the pool at one
// thread only the callers that wait can meet there, with one caller only the pool's threads.
TEST(SharedOnceTest, WaitingCallersAndThePoolsThreadsTakeTheMakersJobs)
{
    struct Case
    {
        int callers;
        int poolThreads;
    };
    QThreadPool* pool = Zelk::Core::programThreadPool();
    ASSERT_NE(pool, nullptr);
    const int poolThreads = pool->maxThreadCount();
    constexpr int together = 3;
    for (const Case& c : {Case{4, 1}, Case{1, 4}}) {
        SCOPED_TRACE(testing::Message() << c.callers << " callers, " << c.poolThreads << " pool threads");
        pool->setMaxThreadCount(c.poolThreads);
        SharedOnce once;
        std::atomic<int> makes{0};
        std::mutex mutex;
        std::condition_variable met;
        std::set<std::thread::id> runners;
        int inJobs = 0, peak = 0;
        std::vector<int> ranJob(12, 0);
        const auto make = [&](const SharedOnce::Share& share) {
            ++makes;
            share(unsigned(ranJob.size()), [&](unsigned job) {
                std::unique_lock lock(mutex);
                runners.insert(std::this_thread::get_id());
                peak = std::max(peak, ++inJobs);
                if (peak >= together)
                    met.notify_all();
                met.wait_for(lock, std::chrono::seconds(20), [&] { return peak >= together; });
                --inJobs;
                ++ranJob[job];
            });
        };
        std::vector<std::thread> threads;
        for (int k = 0; k < c.callers; ++k)
            threads.emplace_back([&] { once.call(make); });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(makes, 1);
        EXPECT_GE(peak, together);
        EXPECT_GE(runners.size(), std::size_t(together));
        EXPECT_EQ(ranJob, std::vector<int>(ranJob.size(), 1));
        once.call([&](const SharedOnce::Share&) { ++makes; });
        EXPECT_EQ(makes, 1);
        pool->waitForDone(); // the pool's tasks that found no job left
    }
    pool->setMaxThreadCount(poolThreads);
}

// A make that throws, itself or from a job, throws to its caller after every job has ended,
// and leaves the once to the next caller.
TEST(SharedOnceTest, AFailedMakeThrowsAndLeavesTheOnceUnmade)
{
    for (const bool fromJob : {false, true}) {
        SCOPED_TRACE(fromJob ? "a job throws" : "the make throws");
        SharedOnce once;
        std::atomic<int> ended{0};
        const auto failing = [&](const SharedOnce::Share& share) {
            share(8, [&](unsigned job) {
                ++ended;
                if (fromJob && job == 2)
                    throw std::runtime_error("job");
            });
            if (!fromJob)
                throw std::runtime_error("make");
        };
        EXPECT_THROW(once.call(failing), std::runtime_error);
        EXPECT_EQ(ended, 8);
        bool made = false;
        once.call([&](const SharedOnce::Share& share) { share(2, [&](unsigned) { made = true; }); });
        EXPECT_TRUE(made);
    }
}

} // namespace
