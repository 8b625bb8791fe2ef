// What the render thread asks of a device: attach and detach, the execution of a submission,
// completion, readbacks and upload allocators.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "krx/RendererObjects.h"
#include "krx/LayeredResourceTable.h"
#include "krx/Logger.h"
#include "krx/Readback.h"
#include "krx/ResourceContext.h"
#include "krx/SpinLock.h"
#include "krx/vulkan/Device.h"
#include "krx/vulkan/DeviceArrays.h"
#include "krx/vulkan/DeviceOperations.h"
#include "krx/vulkan/DeviceUploadAllocator.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// What a completed readback hands to its request.
struct KRXVkReadbackInfo {
    void* mapped;
    uint64_t values[2];
    uint32_t deviceIndex;
};
// The record is passed through the readback interface as an untyped pointer, so its size must
// agree with what that interface expects.
static_assert(sizeof(KRXVkReadbackInfo) == KRX_READBACK_INFO_BYTES);

// Resource operation kinds in the order an execution runs them, with the names the device
// gives them while it cannot run them yet.
struct DeviceOperationKind {
    uint32_t list;
    const char* name;
};
// firstUnsupportedWork returns at its first match, so this order decides which name is logged. A
// waiting texture update and a waiting pipeline creation are reported as "texture update".
constexpr DeviceOperationKind deviceExecutionOrder[] = {
    {0, "buffer creation"},
    {1, "texture creation"},
    {2, "sampler creation"},
    {10, "sparse texture commit"},
    {13, "buffer update"},
    {14, "texture update"},
    {8, "acceleration structure creation"},
    {3, "resource list layout creation"},
    {4, "resource list creation"},
    {5, "pipeline creation"},
    {6, "semaphore creation"},
    {7, "input assembly creation"},
    {9, "shader binding table creation"},
    {11, "resource list array update"},
    {12, "resource list update"},
    {15, "bottom-level acceleration structure build"},
    {16, "top-level acceleration structure build"},
};
// Looked at after the execution kinds and the command records, so a release is named only when
// nothing else is waiting.
constexpr DeviceOperationKind deviceReleaseOrder[] = {
    {27, "staging allocation release"},
    {17, "buffer destruction"},
    {18, "texture destruction"},
    {19, "sampler destruction"},
    {21, "resource list destruction"},
    {20, "resource list layout destruction"},
    {22, "pipeline destruction"},
    {23, "semaphore destruction"},
    {24, "input assembly destruction"},
    {25, "acceleration structure destruction"},
    {26, "shader binding table destruction"},
};

// Records of the per-device layer, by handle kind. Kinds whose records come with their
// creation code keep the table's 16-byte minimum.
struct KRXVkSemaphoreRecord {
    VkSemaphore semaphore;
    uint32_t flags; // bit 0: foreign, never destroyed here
};
constexpr uint32_t deviceMinimumLayerRecord = 16;

void deviceCountVisitor(void* userData, const void*, uint32_t, uint32_t)
{
    // Counts visited items and ignores what they are. The user data must point to a uint32_t that
    // the caller has set to 0.
    ++*static_cast<uint32_t*>(userData);
}

// True when a record of the list is meant for a device of `mask` (queue key bits 0-7).
bool hasRecordsFor(const KRXCommandList& list, uint32_t mask)
{
    const KRXCommandListContext& context = list.context;
    // Bounded by the size of the chunk array as well as by chunkCount, so a larger count does not
    // read past the array.
    for (uint32_t c = 0; c < context.chunkCount && c < std::size(context.chunks); ++c) {
        const KRXCommandChunk& chunk = context.chunks[c];
        for (uint32_t r = 0; r < chunk.count; ++r) {
            // One shared bit is enough. A device in renderer slot 2 has mask 4, which matches a
            // target of 5 (bits 0 and 2) but not one of 3.
            if (chunk.records[r].target & mask & 0xFFu)
                return true;
        }
    }
    return false;
}

// The first kind of work this device has to do but cannot run yet, or null.
const char* firstUnsupportedWork(const KRXVulkanDevice& device, uint32_t listCount, KRXCommandList* const* lists,
                                 uint32_t contextCount, KRXResourceContext* const* contexts)
{
    const KRXVulkanBackendServices& services = backendServices();
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such a slot number gets an
    // empty mask and matches no command record.
    const uint32_t mask = device.rendererSlot < 32 ? 1u << device.rendererSlot : 0u;
    auto hasItems = [&](uint32_t list) {
        uint32_t count = 0;
        // Without contexts or without the service the count stays 0, and the kind is taken as
        // having no work.
        if (contextCount && services.resourceContexts && services.resourceContexts->forEachListItem)
            services.resourceContexts->forEachListItem(contextCount, contexts, list, mask, &count, deviceCountVisitor);
        return count != 0;
    };
    for (const DeviceOperationKind& kind : deviceExecutionOrder) {
        if (hasItems(kind.list))
            return kind.name;
    }
    for (uint32_t i = 0; i < listCount; ++i) {
        if (hasRecordsFor(*lists[i], mask))
            return "command recording";
    }
    for (const DeviceOperationKind& kind : deviceReleaseOrder) {
        if (hasItems(kind.list))
            return kind.name;
    }
    return nullptr;
}

// The current command buffer of a queue, begun for one-time submission when it is new.
VkCommandBuffer queueCommandBuffer(KRXVulkanDevice& device, KRXSubmissionSlot& slot, uint32_t family,
                                   KRXQueueRecord& queue)
{
    // submitQueue sets the handle to null once the buffer is handed over, so the next use after a
    // submission begins a new one. In between, callers keep recording into the same buffer.
    if (!queue.commandBuffer) {
        // A command buffer can only be submitted to queues of the family its pool was made for, so
        // `family` must be the family of `queue`.
        queue.commandBuffer = acquireCommandBuffer(&slot, family);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        device.deviceTable.vkBeginCommandBuffer(queue.commandBuffer, &begin);
    }
    return queue.commandBuffer;
}

void recordMemoryBarrier(const KRXVulkanDevice& device, VkCommandBuffer buffer, VkPipelineStageFlags sourceStages,
                         VkAccessFlags sourceAccess, VkPipelineStageFlags destinationStages,
                         VkAccessFlags destinationAccess)
{
    // A global barrier: it covers all buffers and images at once but cannot change an image layout
    // or move a resource between queue families.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    device.deviceTable.vkCmdPipelineBarrier(buffer, sourceStages, destinationStages, 0, 1, &barrier, 0, nullptr, 0,
                                            nullptr);
}

void attachToRenderer(void* record, uint32_t slot)
{
    KRXVulkanDevice& device = deviceRecord(record);
    // Stored before the table is tested, so the device knows its slot even when no layers can be
    // registered.
    device.rendererSlot = slot;
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    if (!table || !table->registerLayer)
        return;
    KRXLayerParam params[10];
    for (uint32_t kind = 0; kind < 10; ++kind)
        params[kind] = {kind, deviceMinimumLayerRecord};
    // Replaces the minimum set by the loop; the override has to stay between the loop and
    // registerLayer.
    params[KRX_LAYERED_SEMAPHORE].bytes = sizeof(KRXVkSemaphoreRecord);
    table->registerLayer(slot, 10, params);
}

void detachFromRenderer(void* record)
{
    KRXVulkanDevice& device = deviceRecord(record);
    // A device that was never attached, or is already detached, has no layer to give back, so a
    // second call does nothing.
    if (device.rendererSlot == KRX_VK_NO_RENDERER_SLOT)
        return;
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    if (table && table->unregisterLayer)
        table->unregisterLayer(device.rendererSlot);
    // Cleared last, because unregisterLayer still needs the number.
    device.rendererSlot = KRX_VK_NO_RENDERER_SLOT;
}

// Submits every queue that has work or waits (family, then queue order) and records what the
// slot waits for. False when the device was lost.
bool submitQueues(KRXVulkanDevice& device, KRXSubmissionSlot& slot)
{
    // Submitting and collecting are separate passes. If the device is lost part way, the function
    // leaves before any wait is added, and the slot is not made to wait for values that may never
    // be signalled.
    for (KRXQueueClass& queueClass : device.queueClasses) {
        for (uint32_t q = 0; q < queueClass.count; ++q) {
            KRXQueueRecord& queue = queueClass.queues[q];
            if (submitQueue(device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE) == VK_ERROR_DEVICE_LOST) {
                reportDeviceLost(&device);
                return false;
            }
        }
    }
    for (KRXQueueClass& queueClass : device.queueClasses) {
        for (uint32_t q = 0; q < queueClass.count; ++q) {
            KRXQueueRecord& queue = queueClass.queues[q];
            // Idle queues were skipped by submitQueue and have no new value to wait for.
            if (!queue.submitted)
                continue;
            // submitQueue has already raised timelineValue, so this is the value its last
            // submission signals. If it went from 7 to 8, the slot is complete once this timeline
            // reaches 8.
            addSemaphoreWait(&slot, queue.timeline, queue.timelineValue);
            queue.submitted = 0;
        }
    }
    return true;
}

// Upload allocators the submission's contexts took from this device go with its slot.
void deferUploadAllocators(KRXVulkanDevice& device, KRXSubmissionSlot& slot, uint32_t contextCount,
                           KRXResourceContext* const* contexts)
{
    for (uint32_t i = 0; i < contextCount; ++i) {
        const KRXUploadAllocator* table = contexts[i]->state.recording.uploadAllocator;
        // The table is the head of the allocator object; it is ours when it uses our memory.
        auto* allocator = reinterpret_cast<KRXVkUploadAllocator*>(const_cast<KRXUploadAllocator*>(table));
        // A context may have got its upload allocator from another device. Comparing the memory
        // allocator picks out the ones that belong here, and a null table is passed over.
        if (allocator && allocator->context.allocator == device.allocator)
            deferUploadAllocatorRelease(&slot, contexts[i], allocator);
    }
}

void executeCommandLists(void* record, uint32_t ticket, uint32_t listCount, KRXCommandList* const* lists,
                         uint32_t contextCount, KRXResourceContext* const* contexts)
{
    KRXVulkanDevice& device = deviceRecord(record);
    // The frame count and the statistics reset come before the test for a lost device, so both
    // happen for every call.
    ++device.frameCounter;
    std::fill(std::begin(device.statistics), std::end(device.statistics), 0u);
    // On a lost device nothing is recorded or submitted, and this call adds no waits to the slot.
    if (device.lost)
        return;
    setCurrentFrameIndex(device.allocator, device.frameCounter);
    KRXSubmissionSlot& slot = device.slots[ticket];
    slot.frameNumber = device.frameCounter;

    // The two upload-phase barriers on queue (0, 0), recorded for every execution.
    KRXQueueRecord& first = device.queueClasses[0].queues[0];
    if (device.queueClasses[0].count && first.queue) {
        // Opening a buffer here means that this queue has something to submit even when the lists
        // are empty, so the slot gets a timeline value to wait for.
        VkCommandBuffer buffer = queueCommandBuffer(device, slot, 0, first);
        recordMemoryBarrier(device, buffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
        // The first barrier orders transfer writes after earlier transfer writes. This one also
        // makes them visible to transfer reads.
        recordMemoryBarrier(device, buffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
    }
    // Resource operations and command records come with the back end's command handlers; until
    // then the work is skipped, said once per submission, and the slot still completes.
    if (const char* work = firstUnsupportedWork(device, listCount, lists, contextCount, contexts))
        logUnavailable(work);

    if (!submitQueues(device, slot))
        return;
    // The GPU may still be reading upload memory at this point, so the allocators and staging
    // blocks are tied to the slot and not freed at once. Both steps follow the submission.
    deferUploadAllocators(device, slot, contextCount, contexts);
    retireStagingBlocks(&slot);
}

int32_t isSubmissionComplete(void* record, uint32_t ticket)
{
    // Asks without blocking; waitSubmission is the blocking counterpart for the same slot.
    return pollSemaphores(&deviceRecord(record).slots[ticket]) ? 1 : 0;
}

void waitSubmission(void* record, uint32_t ticket)
{
    waitSemaphores(&deviceRecord(record).slots[ticket]);
}

// Handed to completeReadback as a callback that receives nothing but the staging record. The
// memory allocator and its lock are therefore taken from the record itself, and both must outlive
// it.
void releaseReadbackStaging(void* scratch)
{
    auto* staging = static_cast<KRXVkReadbackStaging*>(scratch);
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(staging->allocationLock);
    destroyBuffer(staging->allocator, staging->buffer, staging->allocation);
    spinLock->unlock(staging->allocationLock);
    // Comes after the unlock, because it also wipes the lock pointer stored in the record.
    std::memset(staging, 0, sizeof(*staging));
}

void invalidateReadback(const KRXVulkanDevice& device, const KRXVkReadbackStaging& staging)
{
    const VkPhysicalDeviceMemoryProperties& memory = device.adapter->memoryProperties;
    // Host-coherent memory shows GPU writes to the CPU without help, so there is nothing to
    // invalidate.
    if (memory.memoryTypes[staging.memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
        return;
    // At least 1, so that the divisions below cannot divide by zero.
    const VkDeviceSize atom = std::max<VkDeviceSize>(device.adapter->deviceProperties().limits.nonCoherentAtomSize, 1);
    // Vulkan wants the range in whole atoms, so the start is rounded down and the end up. With an
    // atom of 64, offset 100 and size 50, the start is 64, the end is 213 / 64 * 64 = 192 and the
    // range is 128 bytes.
    const VkDeviceSize start = staging.offset / atom * atom;
    const VkDeviceSize end = (staging.offset + staging.size + atom - 1) / atom * atom;
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = staging.memory;
    range.offset = start;
    range.size = end - start;
    device.deviceTable.vkInvalidateMappedMemoryRanges(device.device, 1, &range);
}

// Hands the finished readbacks of a slot to their requests and then empties the slot. It does not
// check completion, so the caller must know that the submission is done.
void processReadbacks(void* record, uint32_t ticket)
{
    KRXVulkanDevice& device = deviceRecord(record);
    KRXSubmissionSlot& slot = device.slots[ticket];
    const IKRXReadbackDeviceInterface* readbacks = backendServices().readbacks;
    for (uint32_t i = 0; i < arrayCount(slot.readbacks); ++i) {
        const KRXVkReadbackEntry& entry = slot.readbacks[i];
        auto* staging = readbacks && readbacks->getReadbackScratch
                            ? static_cast<KRXVkReadbackStaging*>(readbacks->getReadbackScratch(
                                  entry.handle, sizeof(KRXVkReadbackStaging), device.rendererSlot))
                            : nullptr;
        // Covers both a missing service and a handle without scratch data. The entry is skipped
        // and the remaining ones are still completed.
        if (!staging) {
            logVulkan(KRX_LOG_ERROR, "Invalid readback request");
            continue;
        }
        // Has to happen before the mapped pointer is handed over, or the reader could see old
        // cache contents.
        invalidateReadback(device, *staging);
        const KRXVkReadbackInfo info{staging->mapped, {entry.values[0], entry.values[1]}, device.rendererSlot};
        // The staging buffer is not freed here. The request gets releaseReadbackStaging along with
        // the data, so that the memory can outlive this call.
        readbacks->completeReadback(entry.handle, &info, releaseReadbackStaging, device.rendererSlot);
    }
    // Must follow the loop, which still reads its entries from slot.readbacks.
    releaseSlotResources(&slot);
    slot.frameNumber = 0;
}

const KRXUploadAllocator* createDeviceUploadAllocator(void* record, KRXZoneAllocator* executionArena)
{
    KRXVulkanDevice& device = deviceRecord(record);
    // The arena's first four words are an allocator: {allocate, reallocate, release, user data}.
    auto* memory = reinterpret_cast<const KRXAllocator*>(executionArena);
    // Draws on two sources: the GPU memory allocator with its lock, and the execution arena for
    // the memory passed as `memory`. The device and the arena must therefore outlive the result.
    KRXVkUploadAllocator* allocator = createUploadAllocator(device.allocator, &device.allocationLock, memory);
    // Callers see just the table. deferUploadAllocators casts it back to the whole object, which
    // works only while the table is its first member.
    return allocator ? &allocator->table : nullptr;
}

} // namespace

namespace Zelk::KRX::Vulkan {

void fillRendererInterface(KRXVulkanDevice& device)
{
    // The values are matched to the members by position, so their order must follow the interface.
    // waitSubmission is cast because its member is an untyped pointer.
    device.rendererInterface = {attachToRenderer,
                                detachFromRenderer,
                                executeCommandLists,
                                isSubmissionComplete,
                                reinterpret_cast<void*>(waitSubmission),
                                processReadbacks,
                                createDeviceUploadAllocator,
                                &device};
}

// Sends the queue's open command buffer together with its collected waits and signals. The two
// semaphore arguments are optional, and null leaves them out. The caller looks at the result; the
// queue's one-time state is cleared either way.
VkResult submitQueue(KRXVulkanDevice& device, KRXQueueRecord& queue, VkSemaphore waitSemaphore,
                     VkSemaphore signalSemaphore)
{
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    // With no command buffer, the call is dropped only if there is also nothing to wait for or
    // signal and the queue has not been submitted since submitQueues last cleared the flag. Waits
    // without commands still go out as a submission of their own.
    if (queue.commandBuffer)
        vk.vkEndCommandBuffer(queue.commandBuffer);
    else if (!queue.submitted && !queue.waitCount && !queue.extraSignal && !waitSemaphore && !signalSemaphore)
        return VK_SUCCESS;
    queue.submitted = 1;

    // One place more than the queue can collect, for waitSemaphore. queue.waitCount must not
    // exceed KRX_VK_MAX_WAITS.
    VkSemaphore waits[KRX_VK_MAX_WAITS + 1];
    uint64_t waitValues[KRX_VK_MAX_WAITS + 1];
    VkPipelineStageFlags waitStages[KRX_VK_MAX_WAITS + 1];
    uint32_t waitCount = 0;
    for (; waitCount < queue.waitCount; ++waitCount) {
        waits[waitCount] = queue.waits[waitCount];
        waitValues[waitCount] = queue.waitValues[waitCount];
        waitStages[waitCount] = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }
    if (waitSemaphore) {
        waits[waitCount] = waitSemaphore;
        // Vulkan ignores the value of a binary semaphore, but the value array still needs an entry
        // at this position.
        waitValues[waitCount] = 1;
        waitStages[waitCount++] = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }
    // Room for the queue's timeline, the extra signal and signalSemaphore, which is the most this
    // function adds.
    VkSemaphore signals[3];
    uint64_t signalValues[3];
    uint32_t signalCount = 0;
    signals[signalCount] = queue.timeline;
    // Raised before use, because a timeline semaphore must be signalled with a value above its
    // current one: after 7 this submission signals 8, and submitQueues then reads 8 as the value
    // to wait for.
    signalValues[signalCount++] = ++queue.timelineValue;
    if (queue.extraSignal) {
        signals[signalCount] = queue.extraSignal;
        signalValues[signalCount++] = queue.extraSignalValue;
    }
    if (signalSemaphore) {
        signals[signalCount] = signalSemaphore;
        signalValues[signalCount++] = 1;
    }

    VkTimelineSemaphoreSubmitInfo timeline{};
    timeline.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
    // The value counts equal the semaphore counts in the submit info below, and index i of a value
    // array belongs to index i of its semaphore array.
    timeline.waitSemaphoreValueCount = waitCount;
    timeline.pWaitSemaphoreValues = waitCount ? waitValues : nullptr;
    timeline.signalSemaphoreValueCount = signalCount;
    timeline.pSignalSemaphoreValues = signalValues;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.pNext = &timeline;
    submit.waitSemaphoreCount = waitCount;
    submit.pWaitSemaphores = waitCount ? waits : nullptr;
    submit.pWaitDstStageMask = waitCount ? waitStages : nullptr;
    submit.commandBufferCount = queue.commandBuffer ? 1 : 0;
    submit.pCommandBuffers = queue.commandBuffer ? &queue.commandBuffer : nullptr;
    submit.signalSemaphoreCount = signalCount;
    submit.pSignalSemaphores = signals;
    // No fence is passed: completion is followed through the timeline value signalled above.
    const VkResult result = vk.vkQueueSubmit(queue.queue, 1, &submit, VK_NULL_HANDLE);
    // These belong to a single submission, so the next one starts empty. `submitted` and
    // timelineValue are kept, because submitQueues reads them afterwards.
    queue.commandBuffer = VK_NULL_HANDLE;
    queue.extraSignal = VK_NULL_HANDLE;
    queue.extraSignalValue = 0;
    queue.waitCount = 0;
    return result;
}

} // namespace Zelk::KRX::Vulkan
