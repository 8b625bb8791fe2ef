#include "core/cpus/AnotherCpu.h"

#include <pthread.h>
#include <sched.h>

#include <memory>

namespace Zelk::Core {

namespace {

struct ThreadStart
{
    std::function<void()> work;
    cpu_set_t mask; // the caller's, taken back by the thread
    bool maskNarrowed = false;
};

void* runStarted(void* argument)
{
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    if (start->maskNarrowed)
        sched_setaffinity(0, sizeof(start->mask), &start->mask);
    start->work();
    return nullptr;
}

} // namespace

void runOnAnotherCpu(std::function<void()> work)
{
    auto start = std::make_unique<ThreadStart>();
    start->work = std::move(work);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        start->work();
        return;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    CPU_ZERO(&start->mask);
    const int here = sched_getcpu();
    if (here >= 0 && sched_getaffinity(0, sizeof(start->mask), &start->mask) == 0 && CPU_ISSET(here, &start->mask)
        && CPU_COUNT(&start->mask) > 1) {
        // The library applies the mask before the thread runs.
        cpu_set_t others = start->mask;
        CPU_CLR(here, &others);
        start->maskNarrowed = pthread_attr_setaffinity_np(&attributes, sizeof(others), &others) == 0;
    }
    pthread_t thread;
    const bool made = pthread_create(&thread, &attributes, runStarted, start.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (made)
        start.release(); // the thread owns it
    else
        start->work();
}

} // namespace Zelk::Core
