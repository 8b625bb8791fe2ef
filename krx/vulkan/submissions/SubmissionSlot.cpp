// Submission slot resources: everything a slot's GPU work holds, given back or destroyed in one
// batch once the slot's timeline semaphores are reached.
#include "krx/vulkan/submissions/SubmissionSlot.h"

#include <cstring>

#include "krx/services/Memory.h"
#include "krx/services/SpinLock.h"
#include "krx/platform/Thread.h"
#include "krx/vulkan/resources/DescriptorPools.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/submissions/DeviceUploadAllocator.h"

namespace {

// Filled by loadSubmissionSlotUnit and used without a null check, so that call has to come before
// any slot is initialised.
IKRXSpinLock* submissionSlotSpinLock = nullptr;
IKRXMemory* submissionSlotMemory = nullptr;

constexpr uint64_t noStagingBlock = ~0ull;

const KRXAllocator* submissionSlotHeap()
{
    return submissionSlotMemory->heap;
}

// Scope guard for the slot's lock. findThreadCommandPool relies on its caller holding it rather
// than taking it itself.
struct SubmissionSlotLock {
    explicit SubmissionSlotLock(KRXSubmissionSlot* slot) : word(&slot->lock) { submissionSlotSpinLock->lock(word); }
    ~SubmissionSlotLock() { submissionSlotSpinLock->unlock(word); }
    SubmissionSlotLock(const SubmissionSlotLock&) = delete;
    SubmissionSlotLock& operator=(const SubmissionSlotLock&) = delete;
    int32_t* word;
};

// Bytes per query result of a kind: one 64-bit value for timestamps, two for stream queries.
uint32_t submissionSlotQueryStride(uint32_t kind)
{
    return kind == KRX_VK_QUERY_TIMESTAMP ? 8 : 16;
}

// entry.kind alone decides how the 64-bit handle is read back, so a wrong kind passes it to the
// wrong destroy call. A kind without a case does nothing. The GPU must already be finished with
// the object.
void submissionSlotDestroy(const KRXSubmissionSlot& slot, const KRXVkDeferredDestroy& entry)
{
    const KRXVulkanDeviceTable& vk = *slot.deviceTable;
    const VkDevice device = slot.device;
    const uint64_t h = entry.handle;
    switch (entry.kind) {
    case KRX_DEFERRED_DEVICE_MEMORY: vk.vkFreeMemory(device, VkDeviceMemory(h), nullptr); break;
    case KRX_DEFERRED_ALLOCATION:
        Zelk::KRX::Vulkan::freeMemory(slot.allocator, reinterpret_cast<KRXGpuAllocation*>(h));
        break;
    case KRX_DEFERRED_BUFFER: vk.vkDestroyBuffer(device, VkBuffer(h), nullptr); break;
    case KRX_DEFERRED_IMAGE: vk.vkDestroyImage(device, VkImage(h), nullptr); break;
    case KRX_DEFERRED_BUFFER_VIEW: vk.vkDestroyBufferView(device, VkBufferView(h), nullptr); break;
    case KRX_DEFERRED_IMAGE_VIEW: vk.vkDestroyImageView(device, VkImageView(h), nullptr); break;
    case KRX_DEFERRED_SAMPLER: vk.vkDestroySampler(device, VkSampler(h), nullptr); break;
    case KRX_DEFERRED_PIPELINE: vk.vkDestroyPipeline(device, VkPipeline(h), nullptr); break;
    case KRX_DEFERRED_PIPELINE_LAYOUT: vk.vkDestroyPipelineLayout(device, VkPipelineLayout(h), nullptr); break;
    case KRX_DEFERRED_DESCRIPTOR_POOL: vk.vkDestroyDescriptorPool(device, VkDescriptorPool(h), nullptr); break;
    case KRX_DEFERRED_DESCRIPTOR_SET_LAYOUT:
        vk.vkDestroyDescriptorSetLayout(device, VkDescriptorSetLayout(h), nullptr);
        break;
    case KRX_DEFERRED_SHADER_MODULE: vk.vkDestroyShaderModule(device, VkShaderModule(h), nullptr); break;
    case KRX_DEFERRED_SEMAPHORE: vk.vkDestroySemaphore(device, VkSemaphore(h), nullptr); break;
    case KRX_DEFERRED_FENCE: vk.vkDestroyFence(device, VkFence(h), nullptr); break;
    case KRX_DEFERRED_FRAMEBUFFER: vk.vkDestroyFramebuffer(device, VkFramebuffer(h), nullptr); break;
    case KRX_DEFERRED_RENDER_PASS: vk.vkDestroyRenderPass(device, VkRenderPass(h), nullptr); break;
    case KRX_DEFERRED_SWAPCHAIN: vk.vkDestroySwapchainKHR(device, VkSwapchainKHR(h), nullptr); break;
    case KRX_DEFERRED_SURFACE: slot.instanceTable->vkDestroySurfaceKHR(slot.instance, VkSurfaceKHR(h), nullptr); break;
    case KRX_DEFERRED_ACCELERATION_STRUCTURE:
        vk.vkDestroyAccelerationStructureKHR(device, VkAccelerationStructureKHR(h), nullptr);
        break;
    }
}

// Copies the results of a pool's used queries to the addresses given to allocateQuery, which must
// stay writable until the slot is released. The number of destinations is also the number of
// queries. For 3 stream queries the results take 48 bytes, and query 2 is read from offset 32.
void submissionSlotReadQueries(KRXSubmissionSlot& slot, uint32_t kind, const KRXVkQueryPoolRecord& record)
{
    const uint32_t used = Zelk::KRX::Vulkan::arrayCount(record.destinations);
    if (!used)
        return;
    const uint32_t stride = submissionSlotQueryStride(kind);
    const KRXAllocator* heap = submissionSlotHeap();
    void* results = heap->allocate(heap->userData, uint64_t(used) * stride, 16);
    if (!results)
        return;
    // No wait flag is passed: if a result is not available the call does not return VK_SUCCESS,
    // and then the destinations keep their old contents.
    const VkResult result = slot.deviceTable->vkGetQueryPoolResults(slot.device, record.pool, 0, used,
                                                                     size_t(used) * stride, results, stride,
                                                                     VK_QUERY_RESULT_64_BIT);
    if (result == VK_SUCCESS) {
        for (uint32_t i = 0; i < used; ++i)
            std::memcpy(record.destinations[i], static_cast<char*>(results) + size_t(i) * stride, stride);
    }
    heap->release(heap->userData, results);
}

} // namespace

namespace Zelk::KRX::Vulkan {

void loadSubmissionSlotUnit(const IKRXComponentManager* manager)
{
    krxRequest(manager, "IKRXSpinLock", sizeof(IKRXSpinLock), &submissionSlotSpinLock);
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &submissionSlotMemory);
}

// Wipes the slot, so it must not be used on one that still owns arrays or Vulkan objects. The
// zeroed pointers are the empty lists.
void initSubmissionSlot(KRXSubmissionSlot* slot, const KRXVulkanInstanceTable* instanceTable,
                        const KRXVulkanDeviceTable* deviceTable, VkInstance instance, VkDevice device,
                        KRXGpuAllocator* allocator, KRXVulkanObjectPool* pool, void (*deviceLost)(void*),
                        void* deviceRecord)
{
    std::memset(slot, 0, sizeof(*slot));
    slot->instanceTable = instanceTable;
    slot->deviceTable = deviceTable;
    submissionSlotSpinLock->init(&slot->lock);
    slot->instance = instance;
    slot->device = device;
    slot->allocator = allocator;
    slot->pool = pool;
    // After the memset the offsets would be 0, which allocateStaging would take for a usable
    // block.
    slot->uploadOffset = noStagingBlock;
    slot->readbackOffset = noStagingBlock;
    slot->deviceLost = deviceLost;
    slot->deviceRecord = deviceRecord;
}

// Frees only the CPU arrays; command pools, fences and deferred objects are not returned or
// destroyed here. Call releaseSlotResources first: it hands the records' inner arrays to the
// object pool and empties the lists, so the loops below find nothing to free twice.
void freeSubmissionSlot(KRXSubmissionSlot* slot)
{
    const KRXAllocator* heap = submissionSlotHeap();
    SubmissionSlotLock lock(slot);
    arrayFree(heap, slot->retiredBlocks);
    arrayFree(heap, slot->dedicatedBlocks);
    arrayFree(heap, slot->fences);
    for (KRXVkThreadCommandPool*& list : slot->commandPools) {
        for (uint32_t i = 0; i < arrayCount(list); ++i) {
            arrayFree(heap, list[i].record.freeBuffers);
            arrayFree(heap, list[i].record.usedBuffers);
        }
        arrayFree(heap, list);
    }
    for (KRXVkQueryPoolRecord*& list : slot->queryPools) {
        for (uint32_t i = 0; i < arrayCount(list); ++i)
            arrayFree(heap, list[i].destinations);
        arrayFree(heap, list);
    }
    arrayFree(heap, slot->uploadAllocators);
    arrayFree(heap, slot->deferred);
    arrayFree(heap, slot->setReturns);
    arrayFree(heap, slot->readbacks);
    arrayFree(heap, slot->waitSemaphores);
    arrayFree(heap, slot->waitValues);
}

// Queues an object until releaseSlotResources. Entries are destroyed in the order they were added,
// so a view should be deferred before its image. A zero handle is ignored.
void deferDestroy(KRXSubmissionSlot* slot, KRXDeferredKind kind, uint64_t handle)
{
    if (!handle)
        return;
    SubmissionSlotLock lock(slot);
    arrayPush(submissionSlotHeap(), slot->deferred, KRXVkDeferredDestroy{kind, handle});
}

// The set stays unavailable until release because the GPU may still read it; entry.pools has to
// remain valid until then.
void deferDescriptorSetReturn(KRXSubmissionSlot* slot, const KRXVkDescriptorSetReturn& entry)
{
    if (!entry.set)
        return;
    SubmissionSlotLock lock(slot);
    arrayPush(submissionSlotHeap(), slot->setReturns, entry);
}

void deferUploadAllocatorRelease(KRXSubmissionSlot* slot, void* owner, void* allocator)
{
    SubmissionSlotLock lock(slot);
    arrayPush(submissionSlotHeap(), slot->uploadAllocators, KRXVkUploadAllocatorRelease{owner, allocator});
}

// Vulkan command pools must not be used by two threads at once, so each thread gets its own per
// queue kind. The caller holds the slot lock. The returned pointer refers into a growable array
// and can dangle after the next push to it.
KRXVkThreadCommandPool* findThreadCommandPool(KRXSubmissionSlot* slot, uint64_t threadId, uint32_t queueKind)
{
    KRXVkThreadCommandPool*& list = slot->commandPools[queueKind];
    for (uint32_t i = 0; i < arrayCount(list); ++i) {
        if (list[i].threadId == threadId)
            return &list[i];
    }
    KRXVkThreadCommandPool entry{threadId, {}};
    acquireCommandPool(slot->pool, queueKind, &entry.record);
    if (!arrayPush(submissionSlotHeap(), list, entry))
        return nullptr;
    return &list[arrayCount(list) - 1];
}

VkCommandBuffer acquireCommandBuffer(KRXSubmissionSlot* slot, uint32_t queueKind)
{
    SubmissionSlotLock lock(slot);
    KRXVkThreadCommandPool* entry = findThreadCommandPool(slot, Platform::currentThreadId(), queueKind);
    if (!entry)
        return VK_NULL_HANDLE;
    KRXVkCommandPoolRecord& record = entry->record;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    if (arrayCount(record.freeBuffers)) {
        buffer = arrayPop(record.freeBuffers);
    } else {
        VkCommandBufferAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        info.commandPool = record.pool;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        slot->deviceTable->vkAllocateCommandBuffers(slot->device, &info, &buffer);
    }
    // Listed as used so that returnCommandPool can make it free again after the pool reset.
    arrayPush(submissionSlotHeap(), record.usedBuffers, buffer);
    return buffer;
}

// Gives the query the next index of the last pool and takes a new pool when that one is full. With
// a capacity of 1024, query 1025 gets index 0 of the second pool. Earlier pools are already full,
// so checking the last is enough.
void allocateQuery(KRXSubmissionSlot* slot, uint32_t queryKind, void* destination, VkQueryPool* pool,
                   uint32_t* index)
{
    KRXVkQueryPoolRecord*& list = slot->queryPools[queryKind];
    const uint32_t count = arrayCount(list);
    if (count == 0 || arrayCount(list[count - 1].destinations) == list[count - 1].capacity) {
        KRXVkQueryPoolRecord record{};
        acquireQueryPool(slot->pool, queryKind, &record);
        arrayPush(submissionSlotHeap(), list, record);
    }
    // Fetched after the push, which may have moved the array.
    KRXVkQueryPoolRecord& record = list[arrayCount(list) - 1];
    *pool = record.pool;
    *index = arrayCount(record.destinations);
    arrayPush(submissionSlotHeap(), record.destinations, destination);
}

// The two arrays are parallel: entry i of one belongs to entry i of the other, and waitSemaphores
// passes a single count for both.
void addSemaphoreWait(KRXSubmissionSlot* slot, VkSemaphore semaphore, uint64_t value)
{
    SubmissionSlotLock lock(slot);
    arrayPush(submissionSlotHeap(), slot->waitSemaphores, semaphore);
    arrayPush(submissionSlotHeap(), slot->waitValues, value);
}

// The slot does not track this fence until addSlotFence is called; without that it is not returned
// to the pool on release.
void acquireSlotFence(KRXSubmissionSlot* slot, VkFence* out)
{
    acquireFence(slot->pool, out);
}

void addSlotFence(KRXSubmissionSlot* slot, VkFence fence)
{
    SubmissionSlotLock lock(slot);
    arrayPush(submissionSlotHeap(), slot->fences, fence);
}

void addReadback(KRXSubmissionSlot* slot, const KRXVkReadbackEntry& entry)
{
    SubmissionSlotLock lock(slot);
    arrayPush(submissionSlotHeap(), slot->readbacks, entry);
}

// Moves the current blocks to the retired list so that release returns them; a block still current
// is left alone by release. An offset of 0 means nothing was taken from the block, so it stays for
// the next request.
void retireStagingBlocks(KRXSubmissionSlot* slot)
{
    SubmissionSlotLock lock(slot);
    struct Current {
        KRXVkStagingBlock& block;
        uint64_t& offset;
    } currents[] = {{slot->uploadBlock, slot->uploadOffset}, {slot->readbackBlock, slot->readbackOffset}};
    for (Current& current : currents) {
        if (current.offset == 0 || current.offset == noStagingBlock)
            continue;
        arrayPush(submissionSlotHeap(), slot->retiredBlocks, current.block);
        current.block = {};
        current.offset = noStagingBlock;
    }
}

// Checks without blocking. A wait is met once the counter reaches its value: for 7, a counter of 6
// is pending and 7 is done. A slot without waits is done. On a lost device the counter may never
// advance, so the loss goes to the callback and that semaphore does not count as pending.
bool pollSemaphores(KRXSubmissionSlot* slot)
{
    SubmissionSlotLock lock(slot);
    bool done = true;
    for (uint32_t i = 0; i < arrayCount(slot->waitSemaphores); ++i) {
        uint64_t value = 0;
        const VkResult result =
            slot->deviceTable->vkGetSemaphoreCounterValue(slot->device, slot->waitSemaphores[i], &value);
        if (result == VK_ERROR_DEVICE_LOST) {
            if (slot->deviceLost)
                slot->deviceLost(slot->deviceRecord);
            continue;
        }
        if (result == VK_SUCCESS && value < slot->waitValues[i])
            done = false;
    }
    return done;
}

// Blocks until all the semaphores reach their values, as no wait-any flag is set. The lock covers
// only the reading of the fields, so other threads do not spin for the length of the wait.
VkResult waitSemaphores(KRXSubmissionSlot* slot)
{
    VkSemaphoreWaitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
    {
        SubmissionSlotLock lock(slot);
        info.semaphoreCount = arrayCount(slot->waitSemaphores);
        info.pSemaphores = slot->waitSemaphores;
        info.pValues = slot->waitValues;
    }
    if (info.semaphoreCount == 0)
        return VK_SUCCESS;
    const VkResult result = slot->deviceTable->vkWaitSemaphores(slot->device, &info, ~0ull);
    if (result == VK_ERROR_DEVICE_LOST && slot->deviceLost)
        slot->deviceLost(slot->deviceRecord);
    return result;
}

// Call only once pollSemaphores or waitSemaphores shows the GPU is done; nothing here checks that.
// The lists are emptied and the slot can be used again. The slot lock is held throughout, with the
// pool's own lock taken inside it.
void releaseSlotResources(KRXSubmissionSlot* slot)
{
    const KRXVulkanDeviceTable& vk = *slot->deviceTable;
    SubmissionSlotLock lock(slot);
    for (uint32_t i = 0; i < arrayCount(slot->retiredBlocks); ++i)
        returnStagingBlock(slot->pool, slot->retiredBlocks[i]);
    arrayClear(slot->retiredBlocks);
    for (uint32_t i = 0; i < arrayCount(slot->dedicatedBlocks); ++i)
        destroyBuffer(slot->allocator, slot->dedicatedBlocks[i].buffer, slot->dedicatedBlocks[i].allocation);
    arrayClear(slot->dedicatedBlocks);
    for (uint32_t kind = 0; kind < 3; ++kind) {
        KRXVkThreadCommandPool* list = slot->commandPools[kind];
        for (uint32_t i = 0; i < arrayCount(list); ++i) {
            // The reset must precede the return, because returnCommandPool counts the used buffers
            // as free on the strength of it. Flag 0 lets the pool keep its memory for the next
            // recording.
            vk.vkResetCommandPool(slot->device, list[i].record.pool, 0);
            returnCommandPool(slot->pool, kind, list[i].record);
        }
        arrayClear(list);
    }
    for (uint32_t kind = 0; kind < 2; ++kind) {
        KRXVkQueryPoolRecord* list = slot->queryPools[kind];
        for (uint32_t i = 0; i < arrayCount(list); ++i) {
            // Results are read first: once returned, the pool may be reset for another user.
            submissionSlotReadQueries(*slot, kind, list[i]);
            returnQueryPool(slot->pool, kind, list[i]);
        }
        arrayClear(list);
    }
    // vkResetFences needs a count above 0. Resetting before the return means the pool receives
    // unsignalled fences.
    if (const uint32_t fences = arrayCount(slot->fences)) {
        vk.vkResetFences(slot->device, fences, slot->fences);
        for (uint32_t i = 0; i < fences; ++i)
            returnFence(slot->pool, slot->fences[i]);
        arrayClear(slot->fences);
    }
    for (uint32_t i = 0; i < arrayCount(slot->uploadAllocators); ++i)
        releaseUploadAllocatorBuffers(static_cast<KRXVkUploadAllocator*>(slot->uploadAllocators[i].allocator));
    arrayClear(slot->uploadAllocators);
    for (uint32_t i = 0; i < arrayCount(slot->deferred); ++i)
        submissionSlotDestroy(*slot, slot->deferred[i]);
    arrayClear(slot->deferred);
    for (uint32_t i = 0; i < arrayCount(slot->setReturns); ++i) {
        const KRXVkDescriptorSetReturn& entry = slot->setReturns[i];
        returnDescriptorSetToPool(*entry.pools, entry.pool, entry.set);
    }
    arrayClear(slot->setReturns);
    arrayClear(slot->readbacks);
    // Cleared together with waitValues to keep the pairs aligned, and so that the next poll does
    // not test old values.
    arrayClear(slot->waitSemaphores);
    arrayClear(slot->waitValues);
}

} // namespace Zelk::KRX::Vulkan
