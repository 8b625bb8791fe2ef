// A thread started beside its caller: on a thread of its own, with the caller's whole affinity
// mask once it runs, also where the mask leaves no other CPU.
#include "core/cpus/AnotherCpu.h"
#include "tests/support/AffinityMask.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <future>

namespace {

struct Seen
{
    pthread_t thread;
    cpu_set_t mask;
};

// Runs a probe through runOnAnotherCpu under the given mask of the calling thread, which it
// restores after. The probe waits for the caller to have returned, so work run on the caller's
// thread would time out instead.
Seen runUnder(const cpu_set_t& callerMask)
{
    cpu_set_t before;
    EXPECT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    EXPECT_EQ(sched_setaffinity(0, sizeof(callerMask), &callerMask), 0);
    auto returned = std::make_shared<std::promise<void>>();
    std::shared_future<void> callerReturned = returned->get_future().share();
    auto seen = std::make_shared<std::promise<Seen>>();
    std::future<Seen> result = seen->get_future();
    Zelk::Core::runOnAnotherCpu([callerReturned, seen] {
        Seen probe{pthread_self(), {}};
        if (callerReturned.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            probe.thread = pthread_t();
        sched_getaffinity(0, sizeof(probe.mask), &probe.mask);
        seen->set_value(probe);
    });
    returned->set_value();
    EXPECT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const Seen probe = result.get();
    sched_setaffinity(0, sizeof(before), &before);
    return probe;
}

// Two CPUs: the thread is first kept off the caller's and takes both back. One: no other CPU to
// keep it on, and it still runs beside the caller, not in its place.
TEST(AnotherCpu, TheThreadRunsApartWithTheCallersWholeMask)
{
    bool ran = false;
    for (const int count : {2, 1}) {
        cpu_set_t callerMask;
        if (!VornikTest::narrowedAffinity(count, callerMask))
            continue;
        SCOPED_TRACE(count);
        ran = true;
        const Seen probe = runUnder(callerMask);
        EXPECT_FALSE(pthread_equal(probe.thread, pthread_self()));
        EXPECT_FALSE(pthread_equal(probe.thread, pthread_t()));
        EXPECT_TRUE(CPU_EQUAL(&probe.mask, &callerMask));
    }
    if (!ran)
        GTEST_SKIP() << "needs two CPUs";
}

} // namespace
