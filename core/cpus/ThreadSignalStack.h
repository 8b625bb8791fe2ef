#pragma once
// The alternate signal stack a thread's crash handler runs on once the thread's own stack ran out.

#include <cstddef>

namespace Zelk::Core {

// While it lives, the calling thread has an alternate signal stack, so that a handler installed
// with SA_ONSTACK (the program's crash cleanup) still runs after a stack overflow there: without
// one the handler faults on the exhausted stack and the process dies without its cleanup. A
// thread that has one already (a sanitizer's, or another owner's) keeps it and nothing is made.
// The stack has a guard page below it: a handler that runs out of it faults rather than writing
// past it. Made and ended on the same thread.
class ThreadSignalStack
{
public:
    static constexpr std::size_t bytes = std::size_t(256) << 10; // room for removals and a line

    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    // The guard page and the stack this object made; null when the thread had one, or the
    // system gave none, and a crash there is handled as before.
    void* m_mapping = nullptr;
};

// Gives the calling thread an alternate signal stack for the rest of its life, freed as the
// thread ends; a second call on the thread does nothing. For threads a pool starts and the
// program never joins by hand: called first in each task, it costs one thread-local read after
// the first.
void holdThreadSignalStack();

} // namespace Zelk::Core
