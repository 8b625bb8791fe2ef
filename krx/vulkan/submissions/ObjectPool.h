#pragma once
// The device's pool of reusable Vulkan objects for submission slots: command pools with their
// command buffers, query pools, staging blocks and fences. Objects are made on demand, go back
// to the pool when a slot is released, and are destroyed only with the pool. Every list is
// guarded by the pool's spin lock; no Vulkan object is created while it is held.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/vulkan/memory/MemoryAllocator.h"
#include "krx/vulkan/VulkanAPI.h"

struct KRXVkCommandPoolRecord {
    VkCommandPool pool;
    VkCommandBuffer* freeBuffers; // growable arrays (krx/vulkan/devices/DeviceArrays.h)
    VkCommandBuffer* usedBuffers;
};

constexpr uint32_t KRX_QUERY_POOL_CAPACITY = 1024;

enum KRXVkQueryKind : uint32_t {
    KRX_VK_QUERY_TIMESTAMP = 0,
    KRX_VK_QUERY_TRANSFORM_FEEDBACK_STREAM = 1,
};

struct KRXVkQueryPoolRecord {
    VkQueryPool pool;
    uint32_t capacity;
    void** destinations; // one per used query, in query order
};

enum KRXVkStagingKind : uint32_t {
    KRX_VK_STAGING_UPLOAD = 0,
    KRX_VK_STAGING_READBACK = 1,
};

struct KRXVkStagingBlock {
    uint32_t kind;
    VkBuffer buffer;
    KRXGpuAllocation* allocation;
    KRXGpuAllocationInfo info;
};

struct KRXVulkanObjectPool {
    const KRXVulkanDeviceTable* deviceTable;
    int32_t lock;
    VkInstance instance;
    VkDevice device;
    KRXGpuAllocator* allocator;
    uint32_t queueFamilies[4]; // graphics, compute, transfer; the fourth unused
    KRXVkCommandPoolRecord* freeCommandPools[3];
    KRXVkQueryPoolRecord* freeQueryPools[2];
    KRXVkStagingBlock* freeStagingBlocks;
    VkFence* freeFences;
};

namespace Zelk::KRX::Vulkan {

// Requests "IKRXSpinLock" and "IKRXMemory".
void loadObjectPoolUnit(const IKRXComponentManager* manager);

KRXVulkanObjectPool* createObjectPool(const KRXVulkanDeviceTable* deviceTable, VkInstance instance, VkDevice device,
                                      KRXGpuAllocator* allocator, const uint32_t queueFamilies[4]);
// Destroys every free object exactly once, then the pool. Nothing for null.
void destroyObjectPool(KRXVulkanObjectPool* pool);

// The last free record of the kind, or a new transient command pool on the kind's family.
void acquireCommandPool(KRXVulkanObjectPool* pool, uint32_t queueKind, KRXVkCommandPoolRecord* out);
// The caller reset the VkCommandPool: its buffers in use become free.
void returnCommandPool(KRXVulkanObjectPool* pool, uint32_t queueKind, KRXVkCommandPoolRecord record);

void acquireFence(KRXVulkanObjectPool* pool, VkFence* out);
void returnFence(KRXVulkanObjectPool* pool, VkFence fence);

// A reused record is reset for the queries it had used, a new one for all 1024; any other
// kind gives the zeroed record.
void acquireQueryPool(KRXVulkanObjectPool* pool, uint32_t queryKind, KRXVkQueryPoolRecord* out);
void returnQueryPool(KRXVulkanObjectPool* pool, uint32_t queryKind, KRXVkQueryPoolRecord record);

// The first free block of exactly this kind and allocation size.
bool takeStagingBlock(KRXVulkanObjectPool* pool, uint32_t kind, uint64_t size, KRXVkStagingBlock* out);
void returnStagingBlock(KRXVulkanObjectPool* pool, const KRXVkStagingBlock& block);

} // namespace Zelk::KRX::Vulkan
