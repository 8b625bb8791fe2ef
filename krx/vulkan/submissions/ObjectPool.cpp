// The device object pool: last-in first-out free lists under one spin lock.
#include "krx/vulkan/submissions/ObjectPool.h"

#include <cstring>

#include "krx/services/Memory.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/devices/DeviceArrays.h"

namespace {

// Recycles Vulkan command pools, fences, query pools and staging blocks so that later work can
// reuse them. An acquire pops the newest entry from the matching free list and creates a new
// object when that list is empty; a return pushes the object back. Staging blocks differ: they are
// searched for by kind and size, and a miss creates nothing. The lists share one lock word inside
// the pool, and the two service pointers below must be loaded before a pool is created or used.
IKRXSpinLock* objectPoolSpinLock = nullptr;
IKRXMemory* objectPoolMemory = nullptr;

const KRXAllocator* objectPoolHeap()
{
    return objectPoolMemory->heap;
}

// Holds the pool's lock for one scope, so the early returns inside the acquire functions unlock as
// well. Copying is deleted because a second destructor would unlock the same word again.
struct ObjectPoolLock {
    explicit ObjectPoolLock(KRXVulkanObjectPool* pool) : word(&pool->lock) { objectPoolSpinLock->lock(word); }
    ~ObjectPoolLock() { objectPoolSpinLock->unlock(word); }
    ObjectPoolLock(const ObjectPoolLock&) = delete;
    ObjectPoolLock& operator=(const ObjectPoolLock&) = delete;
    int32_t* word;
};

// Each kind other than the timestamp one maps to transform feedback, so the range check in
// acquireQueryPool has to come first.
VkQueryType objectPoolQueryType(uint32_t kind)
{
    return kind == KRX_VK_QUERY_TIMESTAMP ? VK_QUERY_TYPE_TIMESTAMP : VK_QUERY_TYPE_TRANSFORM_FEEDBACK_STREAM_EXT;
}

} // namespace

namespace Zelk::KRX::Vulkan {

void loadObjectPoolUnit(const IKRXComponentManager* manager)
{
    krxRequest(manager, "IKRXSpinLock", sizeof(IKRXSpinLock), &objectPoolSpinLock);
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &objectPoolMemory);
}

KRXVulkanObjectPool* createObjectPool(const KRXVulkanDeviceTable* deviceTable, VkInstance instance, VkDevice device,
                                      KRXGpuAllocator* allocator, const uint32_t queueFamilies[4])
{
    auto* pool = static_cast<KRXVulkanObjectPool*>(
        objectPoolHeap()->allocate(objectPoolHeap()->userData, sizeof(KRXVulkanObjectPool), 16));
    if (!pool)
        return nullptr;
    std::memset(pool, 0, sizeof(*pool));
    objectPoolSpinLock->init(&pool->lock);
    pool->deviceTable = deviceTable;
    pool->instance = instance;
    pool->device = device;
    pool->allocator = allocator;
    // The size is taken from the member because the array parameter is really a pointer, whose
    // sizeof would be the pointer's size.
    std::memcpy(pool->queueFamilies, queueFamilies, sizeof(pool->queueFamilies));
    return pool;
}

// Destroys just what sits in the free lists. Objects still acquired are not known here, so they
// must be returned first, and the GPU must have finished with them.
void destroyObjectPool(KRXVulkanObjectPool* pool)
{
    if (!pool)
        return;
    const KRXVulkanDeviceTable& vk = *pool->deviceTable;
    const KRXAllocator* heap = objectPoolHeap();
    {
        // The inner scope ends the lock before the pool is released, since the lock word lives
        // inside that memory.
        ObjectPoolLock lock(pool);
        for (KRXVkCommandPoolRecord*& list : pool->freeCommandPools) {
            for (uint32_t i = 0; i < arrayCount(list); ++i) {
                KRXVkCommandPoolRecord& record = list[i];
                // Vulkan requires a non-zero buffer count for this call. Freeing freeBuffers is
                // enough because returnCommandPool has already moved the used ones into it.
                if (arrayCount(record.freeBuffers))
                    vk.vkFreeCommandBuffers(pool->device, record.pool, arrayCount(record.freeBuffers),
                                            record.freeBuffers);
                arrayFree(heap, record.freeBuffers);
                arrayFree(heap, record.usedBuffers);
                vk.vkDestroyCommandPool(pool->device, record.pool, nullptr);
            }
            arrayFree(heap, list);
        }
        for (KRXVkQueryPoolRecord*& list : pool->freeQueryPools) {
            for (uint32_t i = 0; i < arrayCount(list); ++i) {
                arrayFree(heap, list[i].destinations);
                vk.vkDestroyQueryPool(pool->device, list[i].pool, nullptr);
            }
            arrayFree(heap, list);
        }
        for (uint32_t i = 0; i < arrayCount(pool->freeStagingBlocks); ++i)
            destroyBuffer(pool->allocator, pool->freeStagingBlocks[i].buffer, pool->freeStagingBlocks[i].allocation);
        arrayFree(heap, pool->freeStagingBlocks);
        for (uint32_t i = 0; i < arrayCount(pool->freeFences); ++i)
            vk.vkDestroyFence(pool->device, pool->freeFences[i], nullptr);
        arrayFree(heap, pool->freeFences);
    }
    heap->release(heap->userData, pool);
}

// Creation happens after the lock is dropped, so other threads don't wait on the driver. A reused
// record keeps its list of free command buffers, while a new one starts with empty lists.
// `queueKind` indexes both the free lists and the queue families, so the same value must be given
// on return.
void acquireCommandPool(KRXVulkanObjectPool* pool, uint32_t queueKind, KRXVkCommandPoolRecord* out)
{
    {
        ObjectPoolLock lock(pool);
        if (arrayCount(pool->freeCommandPools[queueKind])) {
            *out = arrayPop(pool->freeCommandPools[queueKind]);
            return;
        }
    }
    *out = {};
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Without the reset flag for single command buffers, they can be reset only by resetting the
    // whole pool.
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    info.queueFamilyIndex = pool->queueFamilies[queueKind];
    pool->deviceTable->vkCreateCommandPool(pool->device, &info, nullptr, &out->pool);
}

// Merges the used buffers into the free ones: with 2 free and 3 used, the stored record has 5 free
// and 0 used. Nothing here waits for the GPU, so the caller must know those buffers have finished
// executing.
void returnCommandPool(KRXVulkanObjectPool* pool, uint32_t queueKind, KRXVkCommandPoolRecord record)
{
    const KRXAllocator* heap = objectPoolHeap();
    ObjectPoolLock lock(pool);
    for (uint32_t i = 0; i < arrayCount(record.usedBuffers); ++i)
        arrayPush(heap, record.freeBuffers, record.usedBuffers[i]);
    arrayClear(record.usedBuffers);
    // The record is a copy, so it is stored only after the merge; pushing may have moved its
    // freeBuffers array.
    arrayPush(heap, pool->freeCommandPools[queueKind], record);
}

// A new fence starts unsignaled, but a pooled one comes out in the state in which it was returned.
void acquireFence(KRXVulkanObjectPool* pool, VkFence* out)
{
    {
        ObjectPoolLock lock(pool);
        if (arrayCount(pool->freeFences)) {
            *out = arrayPop(pool->freeFences);
            return;
        }
    }
    *out = VK_NULL_HANDLE;
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    pool->deviceTable->vkCreateFence(pool->device, &info, nullptr, out);
}

void returnFence(KRXVulkanObjectPool* pool, VkFence fence)
{
    ObjectPoolLock lock(pool);
    arrayPush(objectPoolHeap(), pool->freeFences, fence);
}

void acquireQueryPool(KRXVulkanObjectPool* pool, uint32_t queryKind, KRXVkQueryPoolRecord* out)
{
    *out = {};
    // An unknown kind leaves the caller with a zeroed record and never reaches the array index.
    if (queryKind > KRX_VK_QUERY_TRANSFORM_FEEDBACK_STREAM)
        return;
    bool reused = false;
    {
        ObjectPoolLock lock(pool);
        if (arrayCount(pool->freeQueryPools[queryKind])) {
            *out = arrayPop(pool->freeQueryPools[queryKind]);
            reused = true;
        }
    }
    const KRXVulkanDeviceTable& vk = *pool->deviceTable;
    if (reused) {
        const uint32_t used = arrayCount(out->destinations);
        arrayClear(out->destinations);
        // The length of `destinations` tells how many queries the last user took, so only those
        // are reset: 3 entries reset queries 0 to 2. The list is cleared but its storage is kept
        // for the next user.
        if (used)
            vk.vkResetQueryPool(pool->device, out->pool, 0, used);
        return;
    }
    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = objectPoolQueryType(queryKind);
    info.queryCount = KRX_QUERY_POOL_CAPACITY;
    vk.vkCreateQueryPool(pool->device, &info, nullptr, &out->pool);
    // Queries are undefined after creation and must be reset before first use, so the full
    // capacity is covered here.
    vk.vkResetQueryPool(pool->device, out->pool, 0, KRX_QUERY_POOL_CAPACITY);
    out->capacity = KRX_QUERY_POOL_CAPACITY;
}

void returnQueryPool(KRXVulkanObjectPool* pool, uint32_t queryKind, KRXVkQueryPoolRecord record)
{
    ObjectPoolLock lock(pool);
    arrayPush(objectPoolHeap(), pool->freeQueryPools[queryKind], record);
}

bool takeStagingBlock(KRXVulkanObjectPool* pool, uint32_t kind, uint64_t size, KRXVkStagingBlock* out)
{
    ObjectPoolLock lock(pool);
    KRXVkStagingBlock* blocks = pool->freeStagingBlocks;
    const uint32_t count = arrayCount(blocks);
    for (uint32_t i = 0; i < count; ++i) {
        // The size must match exactly; a larger free block is not used for a smaller request.
        if (blocks[i].kind == kind && blocks[i].info.size == size) {
            *out = blocks[i];
            // The last block fills the gap, so removal needs no shifting. With 3 blocks and a
            // match at index 0, block 2 moves to slot 0 and the count drops to 2. Order is lost,
            // which the search doesn't depend on.
            blocks[i] = blocks[count - 1];
            arrayPop(blocks);
            return true;
        }
    }
    return false;
}

// The block's own kind and info.size become its search key, so both must still be intact on
// return.
void returnStagingBlock(KRXVulkanObjectPool* pool, const KRXVkStagingBlock& block)
{
    ObjectPoolLock lock(pool);
    arrayPush(objectPoolHeap(), pool->freeStagingBlocks, block);
}

} // namespace Zelk::KRX::Vulkan
