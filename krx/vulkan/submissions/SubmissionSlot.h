#pragma once
// One record per renderer submission slot and device: what the slot's GPU work holds until it
// has finished (command pools, query pools, staging blocks, fences, deferred destructions,
// upload allocators, readbacks) and the timeline values that say when it has.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/vulkan/submissions/ObjectPool.h"

// Vulkan objects destroyed when a slot's work has finished, by kind.
enum KRXDeferredKind : uint32_t {
    KRX_DEFERRED_DEVICE_MEMORY = 0,
    KRX_DEFERRED_ALLOCATION = 1,
    KRX_DEFERRED_BUFFER = 2,
    KRX_DEFERRED_IMAGE = 3,
    KRX_DEFERRED_BUFFER_VIEW = 4,
    KRX_DEFERRED_IMAGE_VIEW = 5,
    KRX_DEFERRED_SAMPLER = 6,
    KRX_DEFERRED_PIPELINE = 7,
    KRX_DEFERRED_PIPELINE_LAYOUT = 8,
    KRX_DEFERRED_DESCRIPTOR_POOL = 9,
    KRX_DEFERRED_DESCRIPTOR_SET_LAYOUT = 10,
    KRX_DEFERRED_SHADER_MODULE = 11,
    KRX_DEFERRED_SEMAPHORE = 12,
    KRX_DEFERRED_FENCE = 13,
    KRX_DEFERRED_FRAMEBUFFER = 14,
    KRX_DEFERRED_RENDER_PASS = 15,
    KRX_DEFERRED_SWAPCHAIN = 16,
    KRX_DEFERRED_SURFACE = 17,
    KRX_DEFERRED_ACCELERATION_STRUCTURE = 18,
};

struct KRXVkThreadCommandPool {
    uint64_t threadId;
    KRXVkCommandPoolRecord record;
};

struct KRXVkDeferredDestroy {
    uint32_t kind;
    uint64_t handle;
};

struct KRXVkUploadAllocatorRelease {
    void* owner;
    void* allocator; // a `KRXVkUploadAllocator` (krx/vulkan/submissions/DeviceUploadAllocator.h)
};

// A descriptor set that goes back to its pool's free list when the slot's work has finished;
// dropped when the pool was destroyed in the meantime (its Vulkan pools took the set along).
struct KRXVkDescriptorSetReturn {
    struct KRXVkDescriptorPoolTable* pools; // the device's
    uint32_t pool;                          // handle
    VkDescriptorSet set;
};

// A readback the readback commands leave in the slot: the handle and the two values handed on.
struct KRXVkReadbackEntry {
    uint32_t handle;
    uint64_t values[2];
};

constexpr uint64_t KRX_VK_STAGING_BLOCK_SIZE = 0x2000000;
constexpr uint64_t KRX_VK_STAGING_DEDICATED_SIZE = 0x800000;

// Where one staging allocation lives.
struct KRXVkStagingAllocation {
    VkBuffer buffer;
    uint64_t offset; // in the buffer
    uint64_t size;   // as asked
    void* mapped;
    VkDeviceMemory memory;
    uint64_t memoryOffset;
    uint32_t memoryType;
};

struct KRXSubmissionSlot {
    const KRXVulkanInstanceTable* instanceTable;
    const KRXVulkanDeviceTable* deviceTable;
    int32_t lock;
    VkInstance instance;
    VkDevice device;
    KRXGpuAllocator* allocator;
    KRXVulkanObjectPool* pool;
    KRXVkStagingBlock uploadBlock;
    uint64_t uploadOffset; // all ones: no current block
    KRXVkStagingBlock readbackBlock;
    uint64_t readbackOffset;
    KRXVkStagingBlock* retiredBlocks; // growable arrays (krx/vulkan/devices/DeviceArrays.h)
    KRXVkStagingBlock* dedicatedBlocks;
    VkFence* fences;
    KRXVkThreadCommandPool* commandPools[3];
    KRXVkQueryPoolRecord* queryPools[2];
    KRXVkUploadAllocatorRelease* uploadAllocators;
    KRXVkDeferredDestroy* deferred;
    KRXVkDescriptorSetReturn* setReturns;
    KRXVkReadbackEntry* readbacks;
    VkSemaphore* waitSemaphores;
    uint64_t* waitValues;
    void (*deviceLost)(void* device);
    void* deviceRecord;
    uint32_t frameNumber; // of the slot's last execution; 0 when free
};

namespace Zelk::KRX::Vulkan {

// Requests "IKRXSpinLock" and "IKRXMemory".
void loadSubmissionSlotUnit(const IKRXComponentManager* manager);

void initSubmissionSlot(KRXSubmissionSlot* slot, const KRXVulkanInstanceTable* instanceTable,
                        const KRXVulkanDeviceTable* deviceTable, VkInstance instance, VkDevice device,
                        KRXGpuAllocator* allocator, KRXVulkanObjectPool* pool, void (*deviceLost)(void*),
                        void* deviceRecord);
// Frees every list without a Vulkan call (device destruction, after the device is idle).
void freeSubmissionSlot(KRXSubmissionSlot* slot);

// A null handle is ignored.
void deferDestroy(KRXSubmissionSlot* slot, KRXDeferredKind kind, uint64_t handle);
void deferUploadAllocatorRelease(KRXSubmissionSlot* slot, void* owner, void* allocator);
void deferDescriptorSetReturn(KRXSubmissionSlot* slot, const KRXVkDescriptorSetReturn& entry);

// A primary command buffer of the queue kind from the calling thread's command pool.
VkCommandBuffer acquireCommandBuffer(KRXSubmissionSlot* slot, uint32_t queueKind);
// The calling thread's entry for the kind, made with a pool from the object pool when absent.
KRXVkThreadCommandPool* findThreadCommandPool(KRXSubmissionSlot* slot, uint64_t threadId, uint32_t queueKind);

// The next free query of the kind and where its result goes at release. Takes no lock.
void allocateQuery(KRXSubmissionSlot* slot, uint32_t queryKind, void* destination, VkQueryPool* pool,
                   uint32_t* index);

void addSemaphoreWait(KRXSubmissionSlot* slot, VkSemaphore semaphore, uint64_t value);
void acquireSlotFence(KRXSubmissionSlot* slot, VkFence* out);
void addSlotFence(KRXSubmissionSlot* slot, VkFence fence);
void addReadback(KRXSubmissionSlot* slot, const KRXVkReadbackEntry& entry);

// Current staging blocks that were used move to the retired list.
void retireStagingBlocks(KRXSubmissionSlot* slot);

// Staging memory of a slot (krx/vulkan/submissions/StagingAllocator.cpp), kind 0 upload, 1 readback: 16-byte
// steps through pooled 32 MiB blocks; 8 MiB and more, or `dedicated`, get a buffer of their own.
// A block that could not be made gives a null buffer and pointer.
void createStagingBlock(KRXSubmissionSlot* slot, uint32_t kind, uint64_t size, uint32_t dedicated,
                        KRXVkStagingBlock* out);
void allocateStaging(KRXSubmissionSlot* slot, uint32_t kind, uint64_t size, uint32_t dedicated,
                     KRXVkStagingAllocation* out);
void allocateUploadStaging(KRXSubmissionSlot* slot, uint64_t size, uint32_t dedicated, KRXVkStagingAllocation* out);
void allocateReadbackStaging(KRXSubmissionSlot* slot, uint64_t size, KRXVkStagingAllocation* out);

// True when every wait semaphore reached its value (a failed read counts as reached; a lost
// device is reported first).
bool pollSemaphores(KRXSubmissionSlot* slot);
// Blocks until every wait semaphore reached its value; VK_SUCCESS at once without any.
VkResult waitSemaphores(KRXSubmissionSlot* slot);

// Gives the slot's objects back and destroys what was deferred; its work must have finished.
void releaseSlotResources(KRXSubmissionSlot* slot);

} // namespace Zelk::KRX::Vulkan
