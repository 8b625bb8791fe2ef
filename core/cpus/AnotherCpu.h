// A thread started where it can run at once, beside its creator.
#pragma once

#include <functional>

namespace Zelk::Core {

// Runs work on a new detached thread that the system first places on a CPU of the process's
// affinity mask other than the caller's, when the mask has another; the thread then takes the
// whole mask back. The scheduler often queues a new thread behind its creator on the creator's
// CPU, where it waits for the creator's time slice to end or for it to block (1-3 ms on the
// machines measured), though other CPUs of the mask are idle: work meant to overlap the
// caller's would run after it. Where no thread can be made, work runs on the caller's thread.
void runOnAnotherCpu(std::function<void()> work);

} // namespace Zelk::Core
