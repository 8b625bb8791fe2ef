#pragma once
// Growable descriptor pools of a device, one per descriptor-set layout: sets are taken from
// Vulkan pools made on demand (each twice as large as the one before) and go back to a free
// list for reuse, never freed one by one.
#include <cstdint>

#include "krx/vulkan/devices/VulkanDevice.h"

struct KRXCommandContext;

namespace Zelk::KRX::Vulkan {

// VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT when the device enabled update after bind for
// any of the six descriptor kinds that have it, else 0.
VkDescriptorPoolCreateFlags updateAfterBindPoolFlags(const KRXVulkanDevice& device);
// A new pool whose first Vulkan pool holds `maxSets` sets of the sizes given for one set; 0 when
// no memory. The first pool of a device gets index 1.
uint32_t createDescriptorPool(KRXVulkanDevice& device, VkDescriptorSetLayout layout, uint32_t sizeCount,
                              const VkDescriptorPoolSize* sizes, uint32_t maxSets, VkDescriptorPoolCreateFlags flags);
// True for a live pool; otherwise "Access to an invalid descriptor pool handle" (once per process).
bool checkDescriptorPool(KRXVulkanDevice& device, uint32_t pool);
// A set of the pool: from its free list, else from its newest Vulkan pool, else from a new one
// (a failed allocation is tried once more in a new pool); null after "Error while allocating
// descriptor set" (once per process) or for an invalid handle.
VkDescriptorSet takeDescriptorSet(KRXVulkanDevice& device, uint32_t pool);
// The set goes back to the pool's free list once the context's slot has finished.
void deferDescriptorSetReturn(KRXCommandContext& context, uint32_t pool, VkDescriptorSet set);
// Appends the set to the pool's free list; a destroyed pool drops it without a word.
void returnDescriptorSetToPool(KRXVkDescriptorPoolTable& pools, uint32_t pool, VkDescriptorSet set);
// The pool's handle is given up at once; its Vulkan pools, and the sets in them that work in
// flight may use, are destroyed when the context's slot has finished.
void destroyDescriptorPool(KRXCommandContext& context, uint32_t pool);
// Destroys every pool and the table (device destruction, the device idle).
void destroyDescriptorPools(KRXVulkanDevice& device);

} // namespace Zelk::KRX::Vulkan
