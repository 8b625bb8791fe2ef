// Choosing among an adapter's memory types by their property flags.
#include "krx/vulkan/memory/MemoryTypes.h"

#include <bit>

namespace {

bool memoryTypeAllowed(uint32_t typeBits, uint32_t index)
{
    return typeBits == 0 || (typeBits >> index & 1u);
}

} // namespace

namespace Zelk::KRX::Vulkan {

int32_t findMemoryType(const VkPhysicalDeviceMemoryProperties& memory, uint32_t typeBits,
                       VkMemoryPropertyFlags required)
{
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((typeBits >> i & 1u) && (memory.memoryTypes[i].propertyFlags & required) == required)
            return int32_t(i);
    }
    return -1;
}

int32_t findBestMemoryType(const VkPhysicalDeviceMemoryProperties& memory, uint32_t typeBits,
                           VkMemoryPropertyFlags wanted)
{
    int32_t best = -1;
    uint32_t bestScore = ~0u;
    for (uint32_t i = 0; i < memory.memoryTypeCount && bestScore != 0; ++i) {
        if (!memoryTypeAllowed(typeBits, i))
            continue;
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        const uint32_t score = 32 * uint32_t(std::popcount(wanted & ~flags)) + uint32_t(std::popcount(flags & ~wanted));
        if (score < bestScore) {
            bestScore = score;
            best = int32_t(i);
        }
    }
    return best;
}

int32_t findLargestHeapMemoryType(const VkPhysicalDeviceMemoryProperties& memory, uint32_t typeBits,
                                  VkMemoryPropertyFlags required)
{
    int32_t best = -1;
    VkDeviceSize bestSize = 0;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if (!memoryTypeAllowed(typeBits, i) || (memory.memoryTypes[i].propertyFlags & required) != required)
            continue;
        const VkDeviceSize size = memory.memoryHeaps[memory.memoryTypes[i].heapIndex].size;
        if (best < 0 || size > bestSize) {
            best = int32_t(i);
            bestSize = size;
        }
    }
    return best;
}

uint32_t firstTypeWithoutFlags(const VkPhysicalDeviceMemoryProperties& memory)
{
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if (memory.memoryTypes[i].propertyFlags == 0)
            return 1u << i;
    }
    return 0;
}

} // namespace Zelk::KRX::Vulkan
