#pragma once
// What a device does when its memory runs short: defragmentation and the relocation of buffers
// and textures it needs (DeviceDefragmentation.cpp), the swap-out of textures to host memory,
// their promotion back and memory priorities (DeviceEviction.cpp).
#include <cstdint>

#include "krx/vulkan/resources/DeviceResources.h"

struct KRXVkBufferRelocation {
    KRXVkBufferRecord* buffer;
    VkBuffer newBuffer;
};
struct KRXVkTextureRelocation {
    KRXVkTextureRecord* texture;
    VkImage newImage;
};
struct KRXVkRelocationImage {
    VkResult result;
    VkImage image;
    KRXGpuAllocation* allocation;
    KRXGpuAllocationInfo info;
};

namespace Zelk::KRX::Vulkan {

// One defragmentation run of the pool (null: the allocator's default pools).
void defragment(KRXCommandContext& context, const KRXDefragmentationRequest& request, KRXGpuPool* pool);
// Records the copies into the new objects and switches the records to them; the old objects
// go to the slot.
void relocateBuffers(KRXCommandContext& context, uint32_t count, const KRXVkBufferRelocation* pairs);
void relocateTextures(KRXCommandContext& context, uint32_t count, const KRXVkTextureRelocation* pairs);
// An image like the texture's in the pool, on the memory type; VK_ERROR_FEATURE_NOT_PRESENT
// when the texture's image may not use that type.
void createRelocationImage(KRXVulkanDevice& device, KRXVkTextureRecord& texture, KRXGpuPool* pool,
                           uint32_t memoryType, KRXVkRelocationImage* out);
// Submits the current queue and waits for it; false when the device was lost.
bool flushAndWait(KRXCommandContext& context);
// "Flush and defrag": waits for the device's other submissions, submits and waits for every
// queue, then defragments; what the allocation paths try after running out of device memory.
void flushAndDefrag(KRXCommandContext& context);
// Descriptor sets of every resource list of the device are written again at their next use.
void rebuildResourceListDescriptors(KRXCommandContext& context);
// The allocation user data that tells textures (bit 0 set) from buffers in a defragmentation.
void* textureAllocationTag(KRXVkTextureRecord* texture);

// Moves textures of the texture pool to the swap pool until a quarter of the heap is moved.
void swapOutTextures(KRXCommandContext& context);
// Memory that creation asks for: `allocate` is tried, then after `flushAndDefrag`, then after
// `swapOutTextures` (textures only) a last time.
template <typename Allocate>
VkResult allocateUnderPressure(KRXCommandContext& context, bool swapOut, Allocate allocate)
{
    VkResult result = allocate();
    if (result != VK_ERROR_OUT_OF_DEVICE_MEMORY)
        return result;
    flushAndDefrag(context);
    result = allocate();
    if (result != VK_ERROR_OUT_OF_DEVICE_MEMORY || !swapOut)
        return result;
    swapOutTextures(context);
    return allocate();
}
// Promotes the textures whose promotion was requested; true when any was.
bool promoteRequestedTextures(KRXCommandContext& context);
// The memory-pressure step of an execution over its sorted command records.
void applyMemoryPressure(KRXCommandContext& context, uint32_t count, const KRXCommandRecord* records);
// Ranks the allocations of textures on the memory type: the least recently used up to the
// budget get priority 1.0, the rest a falling series from 0.5.
void setMemoryPriorities(KRXCommandContext& context, uint32_t memoryType, uint64_t budget);
// The priority series: `priorities[i]` for the i-th least recently used of `count` entries
// whose block sizes are `blockBytes`, under `budget`.
void rankMemoryPriorities(uint32_t count, const uint64_t* blockBytes, uint64_t budget, float* priorities);

// A destroyed texture leaves the eviction bookkeeping.
void forgetEvictedTexture(KRXVulkanDevice& device, uint32_t texture);

void fillTextureEvictionInterface(KRXVulkanDevice& device);
void fillDefragmentationInterface(KRXVulkanDevice& device);
// Frees the eviction bookkeeping (device destruction).
void freeEvictionState(KRXVulkanDevice& device);

} // namespace Zelk::KRX::Vulkan
