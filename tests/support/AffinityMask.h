// Narrowed CPU affinity masks and thread counts for the tests of the pools sized by the CPUs a
// process may use.
#pragma once

#include <sched.h>

#include <filesystem>
#include <iterator>
#include <system_error>

namespace VornikTest {

// The first `count` CPUs of the calling thread's affinity mask into `narrowed`, and the whole
// mask into `whole` when asked; false when the mask holds no more than `count` CPUs (nothing to
// narrow).
inline bool narrowedAffinity(int count, cpu_set_t& narrowed, cpu_set_t* whole = nullptr)
{
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof(all), &all) != 0 || CPU_COUNT(&all) <= count)
        return false;
    CPU_ZERO(&narrowed);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &narrowed);
            ++taken;
        }
    if (whole)
        *whole = all;
    return true;
}

// The threads the calling process runs now (its entries in /proc/self/task); -1 when it cannot
// tell.
inline int processThreadCount()
{
    std::error_code error;
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task", error);
    return error ? -1 : int(std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)));
}

} // namespace VornikTest
