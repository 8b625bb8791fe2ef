// Textures under memory pressure: swap-out from the texture pool into the eviction pool (host
// memory), promotion back when asked for or drawn on, and memory priorities ranked by recency
// of use where the driver takes them.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "krx/services/Logger.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/residency/SparseDefragmentation.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Moves textures between two memory pools and tells the driver which memory matters most.
// swapOutTextures fills the eviction pool and enters the handles in evictedTextures;
// promoteRequestedTextures and prepareRenderPassTargets bring textures back and take the handles
// out. Both directions share one sequence: make an image in the other pool, let relocateTextures
// record the copy, then replace the record's allocation. evictionLock guards evictedTextures and
// promotionRequests, except in freeEvictionState, which takes no lock. applyMemoryPressure drives
// the priorities and the return of pass targets once heap usage passes pressureRatio.
constexpr double pressureRatio = 0.6;
// Shortest time between two full rankings; the per-draw raising of priorities in
// applyMemoryPressure does not wait for it.
constexpr double priorityInterval = 5.0; // seconds
constexpr double priorityBudgetShare = 0.2;
constexpr uint32_t drawCommand = 1;
constexpr uint32_t drawIndexedCommand = 2;
constexpr uint32_t beginRenderPassCommand = 21;
// The last four bytes of this fixed part hold the binding count, so it is read at offset 28 here
// and at offset 32 for indexed draws.
constexpr uint32_t drawPayloadBytes = 32;        // the bindings follow
constexpr uint32_t drawIndexedPayloadBytes = 36;

// The handle arrays grow and are freed with this one heap; pushing with one heap and freeing with
// another would break them.
const KRXAllocator* evictionHeap()
{
    return backendServices().memory->heap;
}

// Index of `handle` in a handle array, or -1.
int32_t evictionIndexOf(const uint32_t* handles, uint32_t handle)
{
    for (uint32_t i = 0; i < arrayCount(handles); ++i)
        if (handles[i] == handle)
            return int32_t(i);
    return -1;
}

// Fills the gap with the last entry, so order is not kept: removing index 0 from {7, 8, 9} leaves
// {9, 8}. Removing the last entry is just the pop, as the index is then no longer below the count.
// The index must name an existing entry, because the pop comes before the index is looked at.
void evictionRemoveAt(uint32_t* handles, int32_t index)
{
    const uint32_t last = arrayPop(handles);
    if (uint32_t(index) < arrayCount(handles))
        handles[index] = last;
}

// Takes evictionLock itself, so it is meant for callers that do not hold it; code already inside
// the lock uses evictionIndexOf directly.
bool isTextureEvicted(KRXVulkanDevice& device, uint32_t texture)
{
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&device.evictionLock);
    const bool evicted = evictionIndexOf(device.evictedTextures, texture) >= 0;
    spinLock->unlock(&device.evictionLock);
    return evicted;
}

struct KRXVkLiveTexture {
    uint32_t handle;
    KRXVkTextureRecord* record;
};

// The device's textures, in table order (collected first: the table holds its lock while it
// visits).
std::vector<KRXVkLiveTexture> deviceLiveTextures(const KRXVulkanDevice& device)
{
    std::vector<KRXVkLiveTexture> textures;
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    // Without a table, or before the device has a renderer slot, the list is empty and the
    // callers' loops do nothing.
    if (!table || !table->forEachHandle || device.rendererSlot == KRX_VK_NO_RENDERER_SLOT)
        return textures;
    // The lambda captures nothing so that it can pass as a plain callback; the vector reaches it
    // through the context pointer.
    table->forEachHandle(
        KRX_LAYERED_TEXTURE, device.rendererSlot,
        [](uint32_t handle, void* layerData, void* context) {
            // A handle without data for this layer has no texture record to work on and is left
            // out.
            if (layerData)
                static_cast<std::vector<KRXVkLiveTexture>*>(context)->push_back(
                    {handle, static_cast<KRXVkTextureRecord*>(layerData)});
        },
        &textures);
    return textures;
}

// The texture moved back into the texture pool: copies recorded, its old allocation released
// with the slot. False when no image could be made there.
bool promoteTexture(KRXCommandContext& context, KRXVkTextureRecord& texture, KRXVkTextureRelocation* pair,
             KRXGpuAllocation** allocation)
{
    // Only makes the new image and fills the two outputs. The caller then has to run
    // relocateTextures and finishPromotion, in that order, before the texture really lives in the
    // texture pool.
    KRXVulkanDevice& device = *context.device;
    KRXVkRelocationImage image{};
    createRelocationImage(device, texture, device.texturePool, device.promotionMemoryType, &image);
    // On failure neither output is written and the texture stays where it is, still usable.
    if (image.result != VK_SUCCESS || !image.image)
        return false;
    *pair = {&texture, image.image};
    *allocation = image.allocation;
    return true;
}

// The recorded copy still reads the old memory when the GPU runs it, so that allocation is handed
// to the slot rather than freed here. It must be queued before the record is overwritten, or the
// pointer to it would be lost.
void finishPromotion(KRXCommandContext& context, KRXVkTextureRecord& texture, KRXGpuAllocation* allocation)
{
    deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, reinterpret_cast<uint64_t>(texture.allocation));
    texture.allocation = allocation;
}

// A monotonic clock keeps the ranking interval right when the wall clock is changed. 12 s and
// 500000000 ns give 12.5.
double evictionClockSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Both the loaded entry point and the feature are needed. setAllocationPriority calls the pointer
// without a test, so the paths leading to it check here first.
bool memoryPrioritiesSupported(const KRXVulkanDevice& device)
{
    return device.deviceTable.vkSetDeviceMemoryPriorityEXT &&
           device.features.pageableDeviceLocalMemory.pageableDeviceLocalMemory;
}

// Vulkan sets the priority on a whole VkDeviceMemory, so the other allocations in the same block
// get it too.
void setAllocationPriority(const KRXVulkanDevice& device, const KRXGpuAllocation* allocation, float priority)
{
    KRXGpuAllocationInfo info{};
    getAllocationInfo(device.allocator, allocation, &info);
    device.deviceTable.vkSetDeviceMemoryPriorityEXT(device.device, info.deviceMemory, priority);
}

// A record without an allocation has no device memory to rank and is passed over.
void setTexturePriority(const KRXVulkanDevice& device, const KRXVkTextureRecord& texture, float priority)
{
    if (texture.allocation)
        setAllocationPriority(device, texture.allocation, priority);
}

// Follows each binding of a draw from resource list to layout to elements, and gives the textures
// found there priority 1.0. Handles that no longer resolve are skipped at each stage, so a stale
// binding does not stop the others.
void raiseResourceListTexturePriorities(KRXVulkanDevice& device, uint32_t count, const uint8_t* bindings)
{
    if (!memoryPrioritiesSupported(device))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t handle = 0;
        // Entries are 12 bytes apart with the handle first, so the third one is read at byte 24.
        // memcpy puts no alignment demand on the payload.
        std::memcpy(&handle, bindings + 12ull * i, sizeof handle);
        if (!handle)
            continue;
        const auto* list = findRecord<KRXVkResourceListRecord>(device, handle, KRX_LAYERED_RESOURCE_LIST);
        if (!list || !list->elements)
            continue;
        // The list stores bare handles; only the layout tells which ranges of them are textures.
        const auto* layout =
            findRecord<KRXVkResourceListLayoutRecord>(device, list->layout, KRX_LAYERED_RESOURCE_LIST_LAYOUT);
        if (!layout)
            continue;
        for (uint32_t b = 0; b < layout->bindingCount; ++b) {
            const KRXVkBindingSlot& slot = layout->bindings[b];
            // Sampled, storage and combined image bindings (types 1 to 3) hold textures.
            if (slot.type < 1 || slot.type > 3)
                continue;
            // A slot covers consecutive elements: firstElement 4 with arraySize 3 reads elements
            // 4, 5 and 6.
            for (uint32_t e = 0; e < slot.arraySize; ++e) {
                const uint32_t texture = list->elements[slot.firstElement + e].handle;
                if (texture == 0 || texture == 0xFFFFFFFF)
                    continue;
                if (const auto* record = findRecord<KRXVkTextureRecord>(device, texture, KRX_LAYERED_TEXTURE))
                    setTexturePriority(device, *record, 1.0f);
            }
        }
    }
}

// Colour attachments of a pass about to begin: evicted ones come back first, all get the
// highest priority.
void prepareRenderPassTargets(KRXCommandContext& context, const KRXVkRenderPassDesc& pass)
{
    KRXVulkanDevice& device = *context.device;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    // The second test bounds the walk to eight slots, whatever count the pass carries.
    for (uint32_t i = 0; i < pass.colourCount && i < 8; ++i) {
        const uint32_t handle = pass.slots[i].texture;
        if (!handle)
            continue;
        auto* texture = findRecord<KRXVkTextureRecord>(device, handle, KRX_LAYERED_TEXTURE);
        if (!texture)
            continue;
        // Held from the lookup to the removal, so the index found stays valid while the texture is
        // moved.
        spinLock->lock(&device.evictionLock);
        const int32_t evicted = evictionIndexOf(device.evictedTextures, handle);
        if (evicted >= 0) {
            logVulkan(KRX_LOG_INFO, "Drawing on evicted texture %u", handle);
            KRXVkTextureRelocation pair{};
            KRXGpuAllocation* allocation = nullptr;
            if (promoteTexture(context, *texture, &pair, &allocation)) {
                // relocateTextures switches the record to the new image while its allocation field
                // still names the old memory; finishPromotion then retires that memory and stores
                // the new one.
                relocateTextures(context, 1, &pair);
                finishPromotion(context, *texture, allocation);
                evictionRemoveAt(device.evictedTextures, evicted);
                // Descriptors written earlier still refer to the image that was just replaced.
                rebuildResourceListDescriptors(context);
            } else {
                // The texture keeps its handle in evictedTextures and is drawn on in its present
                // memory; a later pass tries again.
                logVulkan(KRX_LOG_ERROR, "Failed to relocate evicted texture in Device Memory");
            }
        }
        spinLock->unlock(&device.evictionLock);
        // Comes after the promotion so that the priority lands on the new allocation.
        setTexturePriority(device, *texture, 1.0f);
    }
}

// Only queues the handle; promoteRequestedTextures does the move later, with a command context at
// hand. Handles that are not evicted or already queued are ignored, so repeated requests do not
// cause repeated moves.
void requestPromotion(void* record, uint32_t texture)
{
    KRXVulkanDevice& device = deviceRecord(record);
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&device.evictionLock);
    if (evictionIndexOf(device.evictedTextures, texture) >= 0 && evictionIndexOf(device.promotionRequests, texture) < 0)
        arrayPush(evictionHeap(), device.promotionRequests, texture);
    spinLock->unlock(&device.evictionLock);
}

// With null handles it reports how many there are. Otherwise *count is the room in the array: with
// room for 3 and 5 evicted, 3 handles are copied and *count becomes 5, which tells the caller to
// come back with more room.
void getEvictedTextures(void* record, uint64_t* count, uint32_t* handles)
{
    KRXVulkanDevice& device = deviceRecord(record);
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&device.evictionLock);
    const uint32_t evicted = arrayCount(device.evictedTextures);
    if (!handles) {
        *count = evicted;
    } else {
        const uint64_t copied = std::min<uint64_t>(*count, evicted);
        std::copy_n(device.evictedTextures, copied, handles);
        if (*count < evicted)
            *count = evicted;
    }
    spinLock->unlock(&device.evictionLock);
}

// Holds one pending request, copied from the caller's struct; a second one made before the first
// is picked up replaces it. It has its own lock, separate from the eviction lists.
void requestDefragmentation(void* record, const KRXDefragmentationRequest* request)
{
    KRXVulkanDevice& device = deviceRecord(record);
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&device.requestLock);
    device.pendingDefragmentation = *request;
    spinLock->unlock(&device.requestLock);
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Works in a fixed order: make the images, record the copies, list the handles as evicted, wait
// for the GPU, then free the old memory. It submits and waits, so it is costly;
// allocateUnderPressure falls back on it last.
void swapOutTextures(KRXCommandContext& context)
{
    KRXVulkanDevice& device = *context.device;
    logVulkan(4, "Texture swap out");
    const VkPhysicalDeviceMemoryProperties& memory = device.adapter->memoryProperties;
    // A quarter of the heap behind the promotion memory type: 2 GiB for a heap of 8 GiB.
    const uint64_t target = memory.memoryHeaps[memory.memoryTypes[device.promotionMemoryType].heapIndex].size >> 2;
    uint64_t moved = 0;
    struct Move {
        uint32_t handle;
        KRXVkTextureRecord* texture;
        KRXGpuAllocation* allocation;
    };
    std::vector<Move> moves;
    std::vector<KRXVkTextureRelocation> copies;
    for (const KRXVkLiveTexture& live : deviceLiveTextures(device)) {
        // Tested before each texture, so the last one taken may carry the total past the target.
        if (moved > target)
            break;
        KRXVkTextureRecord& texture = *live.record;
        if (!texture.allocation || !texture.image || isTextureEvicted(device, live.handle))
            continue;
        KRXGpuAllocationInfo info{};
        getAllocationInfo(device.allocator, texture.allocation, &info);
        // Mapped memory has an address someone may be using, and memory of another type would not
        // relieve this heap.
        if (info.mappedData || info.memoryType != device.promotionMemoryType)
            continue;
        VkMemoryRequirements requirements{};
        device.deviceTable.vkGetImageMemoryRequirements(device.device, texture.image, &requirements);
        // The shift binds before the mask, so this tests one bit: with type bits 1010 and eviction
        // type 3, the result is 1 and the texture may move.
        if (!(requirements.memoryTypeBits >> device.evictionMemoryType & 1u))
            continue;
        KRXVkRelocationImage image{};
        createRelocationImage(device, texture, device.evictionPool, device.evictionMemoryType, &image);
        // One texture that cannot be placed does not end the run; smaller ones may still fit.
        if (image.result != VK_SUCCESS || !image.image)
            continue;
        moved += image.info.size;
        // The new allocation is kept aside here; the record goes on naming the old one until the
        // copy is known to be done.
        moves.push_back({live.handle, &texture, image.allocation});
        copies.push_back({&texture, image.image});
    }
    relocateTextures(context, uint32_t(copies.size()), copies.data());
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&device.evictionLock);
    for (const Move& move : moves)
        arrayPush(evictionHeap(), device.evictedTextures, move.handle);
    spinLock->unlock(&device.evictionLock);
    const bool completed = flushAndWait(context);
    if (!copies.empty())
        rebuildResourceListDescriptors(context);
    // Releases what the slot has gathered, including the old images from relocateTextures, before
    // the memory beneath them is freed below.
    releaseSlotResources(context.slot);
    if (!completed || device.lost)
        return; // both copies stay allocated; the device-lost path recovers
    for (const Move& move : moves) {
        // Freed at once, unlike in finishPromotion, because flushAndWait has already seen the
        // copies finish.
        freeMemory(device.allocator, move.texture->allocation);
        move.texture->allocation = move.allocation;
    }
    // The freed textures leave holes in the pool; compacting it lets larger requests fit or
    // empties whole blocks.
    defragment(context, {4, 0, 0}, device.texturePool);
}

// Records the copies without submitting them and leaves descriptor rebuilding to its caller, who
// learns from the result whether textures moved.
bool promoteRequestedTextures(KRXCommandContext& context)
{
    KRXVulkanDevice& device = *context.device;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    std::vector<KRXVkTextureRelocation> copies;
    std::vector<KRXGpuAllocation*> allocations;
    // Held to the end so that no request can slip in between the walk and the clearing, where it
    // would be lost.
    spinLock->lock(&device.evictionLock);
    for (uint32_t i = 0; i < arrayCount(device.promotionRequests); ++i) {
        const uint32_t handle = device.promotionRequests[i];
        logVulkan(KRX_LOG_INFO, "Promoting evicted texture %u", handle);
        auto* texture = findRecord<KRXVkTextureRecord>(device, handle, KRX_LAYERED_TEXTURE);
        KRXVkTextureRelocation pair{};
        KRXGpuAllocation* allocation = nullptr;
        // A request that fails is dropped with the rest when the queue is cleared; the texture
        // stays evicted and can be asked for again.
        if (!texture || !promoteTexture(context, *texture, &pair, &allocation))
            continue;
        copies.push_back(pair);
        allocations.push_back(allocation);
        evictionRemoveAt(device.evictedTextures, evictionIndexOf(device.evictedTextures, handle));
    }
    relocateTextures(context, uint32_t(copies.size()), copies.data());
    // copies and allocations were filled together, so the same index names the same texture in
    // both.
    for (size_t i = 0; i < copies.size(); ++i)
        finishPromotion(context, *copies[i].texture, allocations[i]);
    arrayClear(device.promotionRequests);
    spinLock->unlock(&device.evictionLock);
    return !copies.empty();
}

// Takes entries in the order given and adds up block sizes until the budget is reached; the entry
// that crosses it still gets 1.0. Four blocks of 100 under a budget of 150 give 1.0, 1.0, 0.5 and
// 0.25.
void rankMemoryPriorities(uint32_t count, const uint64_t* blockBytes, uint64_t budget, float* priorities)
{
    uint64_t sum = 0;
    uint32_t walked = 0;
    for (; walked < count && sum < budget; ++walked) {
        priorities[walked] = 1.0f;
        sum += blockBytes[walked];
    }
    const uint32_t rest = count - walked;
    // With nothing left over the loop does not run, so there is no division by zero. The last
    // entry gets 0.5 / rest, which stays above zero.
    for (uint32_t i = 0; i < rest; ++i)
        priorities[walked + i] = 0.5f - float(i) * 0.5f / float(rest);
}

void setMemoryPriorities(KRXCommandContext& context, uint32_t memoryType, uint64_t budget)
{
    KRXVulkanDevice& device = *context.device;
    if (!memoryPrioritiesSupported(device))
        return;
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    // One entry per allocation, stamped with the latest access of its textures.
    std::unordered_map<const KRXGpuAllocation*, uint64_t> stamps;
    for (const KRXVkLiveTexture& live : deviceLiveTextures(device)) {
        if (!live.record->allocation)
            continue;
        KRXGpuAllocationInfo info{};
        getAllocationInfo(device.allocator, live.record->allocation, &info);
        if (info.memoryType != memoryType)
            continue;
        // The table cannot be null here: without one, deviceLiveTextures returns an empty list.
        const uint64_t stamp = table->getLastAccessTime(live.handle, KRX_LAYERED_TEXTURE);
        // emplace leaves an existing entry alone, so a second texture on the same allocation is
        // merged below: stamps 10 and 40 become 40.
        auto [entry, added] = stamps.emplace(live.record->allocation, stamp);
        if (!added)
            entry->second = std::max(entry->second, stamp);
    }
    std::vector<std::pair<uint64_t, const KRXGpuAllocation*>> sorted;
    for (const auto& [allocation, stamp] : stamps)
        sorted.emplace_back(stamp, allocation);
    // Oldest access first, the order rankMemoryPriorities expects.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint64_t> blocks;
    // Sizes of whole blocks, because the driver ranks a VkDeviceMemory and not a range within it.
    for (const auto& entry : sorted)
        blocks.push_back(allocationBlockSize(entry.second));
    std::vector<float> priorities(sorted.size());
    rankMemoryPriorities(uint32_t(sorted.size()), blocks.data(), budget, priorities.data());
    for (size_t i = 0; i < sorted.size(); ++i)
        setAllocationPriority(device, sorted[i].second, priorities[i]);
}

// Runs over an execution's records in two parts: a full ranking at most once per priorityInterval,
// then, on each call under pressure, a raise for the textures the commands are about to use.
void applyMemoryPressure(KRXCommandContext& context, uint32_t count, const KRXCommandRecord* records)
{
    KRXVulkanDevice& device = *context.device;
    if (!memoryPrioritiesSupported(device))
        return;
    KRXGpuHeapBudget budgets[VK_MAX_MEMORY_HEAPS]{};
    getHeapBudgets(device.allocator, budgets);
    const uint32_t heapIndex = device.adapter->memoryProperties.memoryTypes[device.promotionMemoryType].heapIndex;
    const KRXGpuHeapBudget& budget = budgets[heapIndex];
    // The first test guards the division when no budget is known. With a budget of 10 GiB, 5 GiB
    // in use ends here and 7 GiB goes on.
    if (!budget.budget || double(budget.usage) / double(budget.budget) <= pressureRatio)
        return;
    // Starts at -6.0, so the first call under pressure ranks at once, even if the clock is near
    // zero.
    static double lastRanking = -priorityInterval - 1.0;
    const double now = evictionClockSeconds();
    if (now - lastRanking > priorityInterval) {
        lastRanking = now;
        // A fifth of the heap's budget: 2 GiB out of 10 GiB.
        setMemoryPriorities(context, device.promotionMemoryType, uint64_t(priorityBudgetShare * double(budget.budget)));
    }
    for (uint32_t i = 0; i < count; ++i) {
        const auto* payload = static_cast<const uint8_t*>(records[i].payload);
        if (records[i].type == drawCommand || records[i].type == drawIndexedCommand) {
            // The two draw kinds differ in the length of their fixed part; the count ends it and
            // the bindings start right after it.
            const uint32_t bytes = records[i].type == drawCommand ? drawPayloadBytes : drawIndexedPayloadBytes;
            uint32_t bindingCount = 0;
            std::memcpy(&bindingCount, payload + bytes - sizeof bindingCount, sizeof bindingCount);
            raiseResourceListTexturePriorities(device, bindingCount, payload + bytes);
        } else if (records[i].type == beginRenderPassCommand) {
            prepareRenderPassTargets(context, *reinterpret_cast<const KRXVkRenderPassDesc*>(payload));
        }
    }
}

// Clears the handle from both arrays under one lock. An index is valid in its own array only,
// hence the two lookups.
void forgetEvictedTexture(KRXVulkanDevice& device, uint32_t texture)
{
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&device.evictionLock);
    if (const int32_t index = evictionIndexOf(device.evictedTextures, texture); index >= 0)
        evictionRemoveAt(device.evictedTextures, index);
    if (const int32_t index = evictionIndexOf(device.promotionRequests, texture); index >= 0)
        evictionRemoveAt(device.promotionRequests, index);
    spinLock->unlock(&device.evictionLock);
}

// The device pointer comes back as the `record` argument of these functions, so the device must
// stay at this address while the interface is in use.
void fillTextureEvictionInterface(KRXVulkanDevice& device)
{
    device.textureEvictionInterface = {&device, requestPromotion, getEvictedTextures};
}

void fillDefragmentationInterface(KRXVulkanDevice& device)
{
    device.defragmentationInterface = {&device, requestDefragmentation, requestSparseDefragmentation};
}

// Takes no lock, so no other thread may still use the eviction functions of this device.
void freeEvictionState(KRXVulkanDevice& device)
{
    arrayFree(evictionHeap(), device.evictedTextures);
    arrayFree(evictionHeap(), device.promotionRequests);
}

} // namespace Zelk::KRX::Vulkan
