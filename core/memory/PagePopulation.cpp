/*
 * Rounds a memory range inward to whole pages and asks the kernel to populate just those.
 */
#include "core/memory/PagePopulation.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace Zelk::Core {

void populatePages(void* memory, std::size_t bytes)
{
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    // With 4096-byte pages, start 5000 and 10000 bytes give 8192 to 12288, one page.
    const std::uintptr_t begin = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (memory && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

} // namespace Zelk::Core
