/*
 * Copies caller bytes into an aligned heap block that the object owns, and can later hand whole
 * pages of it back to the system. The size reported to callers is the requested one, without the
 * padding added for alignment.
 */
#include "platform/quelm_engine/src/AlignedBytes.h"

#include "core/memory/HugePages.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace Vornik::QuelmCpu {

AlignedBytes::AlignedBytes(const void* source, std::size_t size) : size_(size)
{
    // aligned_alloc wants a multiple of the alignment: 100 bytes become 128. An empty source still
    // gets 64 bytes, so data() is not null.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded));
    if (!bytes)
        throw std::bad_alloc();
    data_.reset(bytes);
    // The copy of a linked graph is as large as its bitmaps: huge pages make its first touch
    // cheap (see core/memory/HugePages.h).
    Zelk::Core::adviseHugePages(bytes, rounded);
    if (size != 0)
        std::memcpy(bytes, source, size);
}

void AlignedBytes::discardPages(std::size_t offset, std::size_t size)
{
    // Comparing with size_ - offset avoids the overflow that offset + size could have.
    if (offset > size_ || size > size_ - offset)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data_.get()) + offset;
    // The start rounds up and the end down, so bytes sharing an edge page survive. With 4096-byte
    // pages, addresses 1000 to 9000 drop only 4096 to 8192.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + size) / page * page;
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void AlignedBytes::Free::operator()(uint8_t* bytes) const
{
    std::free(bytes);
}

} // namespace Vornik::QuelmCpu
