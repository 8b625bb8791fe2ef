// Pending sparse binds: entries laid out as Vulkan's bind infos, so the arrays go to
// vkQueueBindSparse as they are; each entry's bind count is the count of its array.
#include "krx/vulkan/residency/SparseBinds.h"

#include <algorithm>

#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/devices/DeviceOperations.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Collects sparse binds in two growable arrays on the context, one of image binds and one of
// opaque mip-tail binds, each with a single entry per image. The add functions find or append the
// image's entry through the shared templates addOne and addMany. bindPendingSparse then hands both
// arrays to one vkQueueBindSparse call, ordered between queue submissions by timeline semaphores,
// and frees them. The outer arrays and the bind arrays inside them come from the heap returned
// here, so they must be freed through it too.
const KRXAllocator* bindHeap()
{
    return backendServices().memory->heap;
}

template <typename Entry>
Entry* findEntry(Entry* entries, VkImage image)
{
    for (uint32_t i = 0; i < arrayCount(entries); ++i)
        if (entries[i].image == image)
            return &entries[i];
    return nullptr;
}

// The bind arrays are allocated here as mutable ones; Vulkan's info structs merely expose them as
// const, so the cast is needed to grow or free them.
template <typename Bind>
Bind* mutableBinds(const Bind* binds)
{
    return const_cast<Bind*>(binds);
}

template <typename Entry, typename Bind>
void addOne(Entry*& entries, VkImage image, const Bind& bind)
{
    Entry* entry = findEntry(entries, image);
    if (!entry) {
        if (!arrayPush(bindHeap(), entries, Entry{image, 0, nullptr}))
            return;
        entry = &entries[arrayCount(entries) - 1];
    }
    Bind* binds = mutableBinds(entry->pBinds);
    if (arrayPush(bindHeap(), binds, bind)) {
        // Growing may move the array, so the entry gets the pointer back along with the new count.
        entry->pBinds = binds;
        entry->bindCount = arrayCount(binds);
    }
}

// Takes ownership of `binds` on every path: freed when empty, copied and freed when the image has
// an entry, otherwise adopted by a new entry. With 3 binds pending and 2 added, the entry ends
// with bindCount 5.
template <typename Entry, typename Bind>
void addMany(Entry*& entries, VkImage image, Bind* binds, uint32_t count)
{
    if (!count) {
        arrayFree(bindHeap(), binds);
        return;
    }
    if (Entry* entry = findEntry(entries, image)) {
        Bind* kept = mutableBinds(entry->pBinds);
        for (uint32_t i = 0; i < count; ++i)
            arrayPush(bindHeap(), kept, binds[i]);
        arrayFree(bindHeap(), binds);
        entry->pBinds = kept;
        entry->bindCount = arrayCount(kept);
        return;
    }
    if (!arrayPush(bindHeap(), entries, Entry{image, count, binds}))
        arrayFree(bindHeap(), binds);
}

template <typename Entry>
void freeEntries(Entry*& entries)
{
    for (uint32_t i = 0; i < arrayCount(entries); ++i) {
        // Inner arrays go first, since only the entries point to them.
        auto* binds = mutableBinds(entries[i].pBinds);
        arrayFree(bindHeap(), binds);
    }
    arrayFree(bindHeap(), entries);
}

} // namespace

namespace Zelk::KRX::Vulkan {

VkSparseImageMemoryBindInfo* findImageBindEntry(KRXCommandContext& context, VkImage image)
{
    return findEntry(context.pendingImageBinds, image);
}

VkSparseImageOpaqueMemoryBindInfo* findOpaqueBindEntry(KRXCommandContext& context, VkImage image)
{
    return findEntry(context.pendingOpaqueBinds, image);
}

void addImageBind(KRXCommandContext& context, VkImage image, const VkSparseImageMemoryBind& bind)
{
    addOne(context.pendingImageBinds, image, bind);
}

void addOpaqueBind(KRXCommandContext& context, VkImage image, const VkSparseMemoryBind& bind)
{
    addOne(context.pendingOpaqueBinds, image, bind);
}

void addImageBinds(KRXCommandContext& context, VkImage image, VkSparseImageMemoryBind* binds, uint32_t count)
{
    addMany(context.pendingImageBinds, image, binds, count);
}

void addOpaqueBinds(KRXCommandContext& context, VkImage image, VkSparseMemoryBind* binds, uint32_t count)
{
    addMany(context.pendingOpaqueBinds, image, binds, count);
}

void bindPendingSparse(KRXCommandContext& context, KRXQueueRecord& queue)
{
    const uint32_t imageCount = arrayCount(context.pendingImageBinds);
    const uint32_t opaqueCount = arrayCount(context.pendingOpaqueBinds);
    if (!imageCount && !opaqueCount)
        return;
    KRXVulkanDevice& device = *context.device;
    // At most eight waits can be pending: a ninth submits the queue first.
    if (queue.waitCount == KRX_VK_MAX_WAITS &&
        submitQueue(device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE) == VK_ERROR_DEVICE_LOST)
        reportDeviceLost(&device);
    // Each batch signals the next value of the queue's sparse timeline: after value 6, this one
    // signals 7 and the next submission waits for 7.
    const uint64_t signalValue = ++queue.sparseTimelineValue;
    VkTimelineSemaphoreSubmitInfo timeline{};
    timeline.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
    timeline.waitSemaphoreValueCount = 1;
    // Waiting for the timeline value of the latest submission keeps the rebind behind work already
    // handed to the queue.
    timeline.pWaitSemaphoreValues = &queue.timelineValue;
    timeline.signalSemaphoreValueCount = 1;
    timeline.pSignalSemaphoreValues = &signalValue;
    VkBindSparseInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BIND_SPARSE_INFO;
    info.pNext = &timeline;
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &queue.timeline;
    info.imageOpaqueBindCount = opaqueCount;
    info.pImageOpaqueBinds = context.pendingOpaqueBinds;
    info.imageBindCount = imageCount;
    info.pImageBinds = context.pendingImageBinds;
    info.signalSemaphoreCount = 1;
    info.pSignalSemaphores = &queue.sparseTimeline;
    // The queue's next submission picks up this wait, so it sees the new pages.
    queue.waits[queue.waitCount] = queue.sparseTimeline;
    queue.waitValues[queue.waitCount++] = signalValue;
    device.deviceTable.vkQueueBindSparse(queue.queue, 1, &info, VK_NULL_HANDLE);
    freePendingSparse(context);
}

void freePendingSparse(KRXCommandContext& context)
{
    freeEntries(context.pendingImageBinds);
    freeEntries(context.pendingOpaqueBinds);
}

} // namespace Zelk::KRX::Vulkan
