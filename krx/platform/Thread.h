#pragma once
// OS threads over pthreads.
#include <cstdint>
#include <string>

namespace Zelk::KRX::Platform {

// Starts `function(argument)` on a new thread with the given stack size (0: default).
// `handle` (the pthread_t; 0 for a detached thread) and `id` (the kernel thread id) are
// stored before the function begins, so they may live in a record the thread owns. The
// thread carries `name` (null: none) before `startThread` returns. A detached thread is created
// detached.
bool startThread(uint32_t stackSize, bool detached, void (*function)(void*), void* argument, const char* name,
                 uint64_t* handle, uint64_t* id);
bool joinThread(uint64_t handle);
uint32_t currentThreadId();
// Linux keeps 15 bytes of a thread name; the cut never splits a UTF-8 sequence.
std::string threadNameCut(const char* name);
void setCurrentThreadName(const char* name);
bool yieldThread();
void sleepMicroseconds(uint64_t microseconds);

} // namespace Zelk::KRX::Platform
