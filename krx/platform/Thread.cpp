#include "krx/platform/Thread.h"

#include "core/cpus/ThreadSignalStack.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Zelk::KRX::Platform {

namespace {

// Shared by the starting and the started thread: the new thread reports its id and waits
// until the starter has stored everything, so neither reads a half-filled record.
struct ThreadStartHandshake {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    uint32_t id = 0;
    void (*function)(void*) = nullptr;
    void* argument = nullptr;
};

void* threadTrampoline(void* raw)
{
    std::unique_ptr<std::shared_ptr<ThreadStartHandshake>> holder(
        static_cast<std::shared_ptr<ThreadStartHandshake>*>(raw));
    ThreadStartHandshake& handshake = **holder;
    {
        std::unique_lock lock(handshake.mutex);
        handshake.id = currentThreadId();
        handshake.started = true;
        handshake.changed.notify_all();
        handshake.changed.wait(lock, [&] { return handshake.released; });
    }
    auto function = handshake.function;
    void* argument = handshake.argument;
    holder.reset();
    const Zelk::Core::ThreadSignalStack signalStack;
    function(argument);
    return nullptr;
}

} // namespace

bool startThread(uint32_t stackSize, bool detached, const char* name, void (*function)(void*),
                 void* argument, uint64_t* handle, uint64_t* id)
{
    auto handshake = std::make_shared<ThreadStartHandshake>();
    handshake->function = function;
    handshake->argument = argument;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    bool ok = true;
    if (stackSize != 0) {
        const std::size_t minimum = PTHREAD_STACK_MIN;
        ok = pthread_attr_setstacksize(&attributes, stackSize < minimum ? minimum : stackSize) == 0;
    }
    if (ok && detached)
        ok = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    pthread_t thread{};
    auto* passed = new std::shared_ptr<ThreadStartHandshake>(handshake);
    if (ok && pthread_create(&thread, &attributes, threadTrampoline, passed) != 0)
        ok = false;
    pthread_attr_destroy(&attributes);
    if (!ok) {
        delete passed;
        return false;
    }

    std::unique_lock lock(handshake->mutex);
    handshake->changed.wait(lock, [&] { return handshake->started; });
    // The thread waits for its release, so its pthread_t is valid here even when detached.
    if (name)
        pthread_setname_np(thread, threadNameCut(name).c_str());
    *handle = detached ? 0 : static_cast<uint64_t>(thread);
    *id = handshake->id;
    handshake->released = true;
    handshake->changed.notify_all();
    return true;
}

bool joinThread(uint64_t handle)
{
    return pthread_join(static_cast<pthread_t>(handle), nullptr) == 0;
}

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

std::string threadNameCut(const char* name)
{
    std::size_t length = std::strlen(name);
    if (length <= 15)
        return std::string(name, length);
    length = 15;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut sequence,
    // then drop that sequence unless it ends exactly at the cut.
    std::size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80)
        --start;
    return std::string(name, start == length ? length : start);
}

void setCurrentThreadName(const char* name)
{
    if (!name)
        return;
    pthread_setname_np(pthread_self(), threadNameCut(name).c_str());
}

bool yieldThread()
{
    sched_yield();
    return true; // Linux does not say whether another thread ran
}

void sleepMicroseconds(uint64_t microseconds)
{
    timespec remaining{static_cast<time_t>(microseconds / 1000000),
                       static_cast<long>((microseconds % 1000000) * 1000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}

} // namespace Zelk::KRX::Platform
