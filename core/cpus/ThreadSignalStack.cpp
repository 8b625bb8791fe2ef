/*
 * Maps memory whose lowest page is a guard and registers the rest with sigaltstack as the thread's
 * alternate signal stack. The constructor sets it up, the destructor takes it down, and
 * holdThreadSignalStack ties one object to the thread's life.
 */
#include "core/cpus/ThreadSignalStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>

namespace Zelk::Core {

namespace {

std::size_t guardBytes()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? std::size_t(page) : std::size_t(4096);
}

} // namespace

ThreadSignalStack::ThreadSignalStack()
{
    stack_t current = {};
    // Without SS_DISABLE a stack is already set; m_mapping then stays null, so the destructor
    // leaves that stack alone.
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    const std::size_t guard = guardBytes();
    void* mapping = ::mmap(nullptr, guard + bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    stack_t own = {};
    own.ss_sp = static_cast<char*>(mapping) + guard;
    own.ss_size = bytes;
    // The stack grows down towards the guard page.
    if (::mprotect(mapping, guard, PROT_NONE) != 0 || ::sigaltstack(&own, nullptr) != 0) {
        ::munmap(mapping, guard + bytes);
        return;
    }
    m_mapping = mapping;
}

ThreadSignalStack::~ThreadSignalStack()
{
    if (!m_mapping)
        return;
    stack_t none = {};
    none.ss_flags = SS_DISABLE;
    // Refused only while the thread runs on the stack, which no destructor does.
    if (::sigaltstack(&none, nullptr) == 0)
        ::munmap(m_mapping, guardBytes() + bytes);
}

void holdThreadSignalStack()
{
    thread_local std::optional<ThreadSignalStack> held;
    // The optional is filled even when the constructor got no stack, so a failed attempt is not
    // repeated.
    if (!held)
        held.emplace();
}

} // namespace Zelk::Core
