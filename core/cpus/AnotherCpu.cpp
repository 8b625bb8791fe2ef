#include "core/cpus/AnotherCpu.h"

#include "core/cpus/ThreadSignalStack.h"
#include <pthread.h>
#include <sched.h>

#include <memory>
#include <optional>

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
    const ThreadSignalStack signalStack;
    if (start->maskNarrowed)
        sched_setaffinity(0, sizeof(start->mask), &start->mask);
    start->work();
    return nullptr;
}

// A detached thread running start, placed first on `others` where given; whether it was made.
bool startDetached(ThreadStart* start, const cpu_set_t* others)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The library applies the mask before the thread runs.
    start->maskNarrowed = others && pthread_attr_setaffinity_np(&attributes, sizeof(*others), others) == 0;
    pthread_t thread;
    const bool made = pthread_create(&thread, &attributes, runStarted, start) == 0;
    pthread_attr_destroy(&attributes);
    return made;
}

} // namespace

void runOnAnotherCpu(std::function<void()> work)
{
    auto start = std::make_unique<ThreadStart>();
    start->work = std::move(work);
    CPU_ZERO(&start->mask);
    const int here = sched_getcpu();
    std::optional<cpu_set_t> others;
    if (here >= 0 && sched_getaffinity(0, sizeof(start->mask), &start->mask) == 0 && CPU_ISSET(here, &start->mask)
        && CPU_COUNT(&start->mask) > 1) {
        others = start->mask;
        CPU_CLR(here, &*others);
    }
    // A mask changed since it was read fails the placed thread (EINVAL): a plain one then.
    const bool made = startDetached(start.get(), others ? &*others : nullptr) ||
                      (others && startDetached(start.get(), nullptr));
    if (made)
        start.release(); // the thread owns it
    else
        start->work();
}

} // namespace Zelk::Core
