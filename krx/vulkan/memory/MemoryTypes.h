#pragma once
// Choosing among an adapter's memory types by their property flags.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>

namespace Zelk::KRX::Vulkan {

// The first type among `typeBits` whose flags hold all `required` flags; -1 when none.
int32_t findMemoryType(const VkPhysicalDeviceMemoryProperties& memory, uint32_t typeBits,
                       VkMemoryPropertyFlags required);
// The type among `typeBits` (0: all) closest to `wanted`: 32 per wanted flag it lacks plus 1 per
// flag it has unwanted, the lowest score first, the first of equal scores; an exact match ends
// the search. -1 when there is no type.
int32_t findBestMemoryType(const VkPhysicalDeviceMemoryProperties& memory, uint32_t typeBits,
                           VkMemoryPropertyFlags wanted);
// Among the types of `typeBits` (0: all) with all `required` flags, the one on the largest heap
// (the first among equal heaps); -1 when none.
int32_t findLargestHeapMemoryType(const VkPhysicalDeviceMemoryProperties& memory, uint32_t typeBits,
                                  VkMemoryPropertyFlags required);
// The bit of the first type without property flags, 0 when none.
uint32_t firstTypeWithoutFlags(const VkPhysicalDeviceMemoryProperties& memory);

} // namespace Zelk::KRX::Vulkan
