#include "core/memory/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace Zelk::Core {

void adviseHugePages(void* memory, std::size_t bytes)
{
    // Only whole huge pages inside the block: advice on a range must start on a page.
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t begin = (start + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    const std::uintptr_t end = (start + bytes) / hugePageBytes * hugePageBytes;
    if (memory && bytes >= hugePageBytes && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace Zelk::Core
