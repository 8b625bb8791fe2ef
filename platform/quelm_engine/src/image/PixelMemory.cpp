#include "platform/quelm_engine/src/image/PixelMemory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace Vornik::QuelmCpu {

namespace {

constexpr std::size_t cacheLine = 64;
constexpr std::size_t hugePage = std::size_t(2) << 20;

} // namespace

uint8_t* allocatePixels(std::size_t bytes)
{
    const std::size_t alignment = bytes >= hugePage ? hugePage : cacheLine;
    const std::size_t rounded = bytes == 0 ? alignment : (bytes + alignment - 1) / alignment * alignment;
    if (rounded < bytes)
        return nullptr;
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded));
    if (memory && alignment == hugePage)
        madvise(memory, rounded, MADV_HUGEPAGE); // advice only: failure changes nothing
    return memory;
}

void freePixels(void* memory)
{
    std::free(memory);
}

} // namespace Vornik::QuelmCpu
