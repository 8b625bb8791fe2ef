#include "platform/mdl_runtime/src/DeepStack.h"

#include <exception>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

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
    // Mapped and unmapped here, and the stack the thread had before put back at the end: a
    // thread a call starts leaves nothing mapped behind it (a sanitizer's own alternate stack,
    // which it unmaps as the thread ends, included), however many calls a process makes.
    void* alternate = mmap(nullptr, alternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    stack_t signalStack = {};
    signalStack.ss_sp = alternate;
    signalStack.ss_size = alternateStackBytes;
    stack_t previous = {};
    const bool ownSignalStack = alternate != MAP_FAILED && sigaltstack(&signalStack, &previous) == 0;
    try {
        job->work();
    } catch (...) {
        job->failure = std::current_exception();
    }
    if (ownSignalStack)
        sigaltstack(&previous, nullptr);
    if (alternate != MAP_FAILED)
        munmap(alternate, alternateStackBytes);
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
