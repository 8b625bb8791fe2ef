#include "platform/mdl_runtime/src/DeepStack.h"

#include "core/cpus/ThreadSignalStack.h"

#include <exception>

#include <pthread.h>

namespace mdlrt {

namespace {

thread_local bool onDeepStack = false;

struct DeepStackJob {
    const std::function<void()>& work;
    std::exception_ptr failure; // handed back to the calling thread (allocation failures)
};

void* runDeepStackWork(void* argument)
{
    auto* job = static_cast<DeepStackJob*>(argument);
    onDeepStack = true;
    // Freed as the call ends: a thread a call starts leaves nothing mapped behind it, however
    // many calls a process makes.
    const Zelk::Core::ThreadSignalStack signalStack;
    try {
        job->work();
    } catch (...) {
        job->failure = std::current_exception();
    }
    return nullptr;
}

} // namespace

void runOnDeepStack(const std::function<void()>& work)
{
    if (onDeepStack) {
        work();
        return;
    }
    DeepStackJob job{work, nullptr};
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        started = pthread_attr_setstacksize(&attributes, DeepStackBytes) == 0 &&
                  pthread_create(&thread, &attributes, runDeepStackWork, &job) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        work();
        return;
    }
    pthread_join(thread, nullptr);
    if (job.failure)
        std::rethrow_exception(job.failure);
}

} // namespace mdlrt
