#include "platform/mdl_runtime/src/DeepStack.h"

#include <exception>
#include <memory>
#include <new>

#include <pthread.h>
#include <signal.h>

namespace mdlrt {

namespace {

thread_local bool onDeepStack = false;

// Room for a crash handler's work (removing folders, a line) after the thread's stack ran out.
constexpr std::size_t alternateStackBytes = std::size_t(256) << 10;

struct DeepStackJob {
    const std::function<void()>& work;
    std::exception_ptr failure; // handed back to the calling thread (allocation failures)
};

void* runDeepStackWork(void* argument)
{
    auto* job = static_cast<DeepStackJob*>(argument);
    onDeepStack = true;
    const std::unique_ptr<char[]> alternate(new (std::nothrow) char[alternateStackBytes]);
    stack_t signalStack = {};
    signalStack.ss_sp = alternate.get();
    signalStack.ss_size = alternateStackBytes;
    const bool ownSignalStack = alternate && sigaltstack(&signalStack, nullptr) == 0;
    try {
        job->work();
    } catch (...) {
        job->failure = std::current_exception();
    }
    if (ownSignalStack) {
        signalStack.ss_flags = SS_DISABLE;
        sigaltstack(&signalStack, nullptr);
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
