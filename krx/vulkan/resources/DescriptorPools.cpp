// The device's table of growable descriptor pools and the taking and returning of their sets.
#include "krx/vulkan/resources/DescriptorPools.h"

#include <algorithm>
#include <iterator>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// A handle holds the slot index in its low 24 bits and the slot's generation in the top 8. For
// example, 0x02000005 is slot 5 in generation 2.
constexpr uint32_t indexMask = 0xFFFFFF;

// The record of a live handle, looked up under the table's lock; null otherwise.
KRXVkDescriptorPoolRecord* findPool(KRXVkDescriptorPoolTable& pools, uint32_t handle)
{
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&pools.lock);
    const uint32_t index = handle & indexMask;
    KRXVkDescriptorPoolRecord* record = nullptr;
    // Index 0 is refused first, so the null handle never matches a slot. The generation test turns
    // away handles kept after a destroy: once slot 5 has gone from generation 0 to 1, the old
    // handle 5 fails and only 0x01000005 finds the new record.
    if (index && index < arrayCount(pools.records) && pools.generations[index] == handle >> 24)
        record = pools.records[index];
    spinLock->unlock(&pools.lock);
    return record;
}

// The flag is shared by checkDescriptorPool, takeDescriptorSet and destroyDescriptorPool on every
// device, so the first bad handle seen by one of them silences the later ones.
KRXVkDescriptorPoolRecord* findReportedPool(KRXVulkanDevice& device, uint32_t handle)
{
    KRXVkDescriptorPoolRecord* record = findPool(device.descriptorPools, handle);
    static bool reported = false;
    if (!record && !reported) {
        reported = true;
        logVulkan(KRX_LOG_ERROR, "Access to an invalid %s handle", "descriptor pool");
    }
    return record;
}

// A new Vulkan pool of the record's next size; the one after it is twice as large.
bool growPool(const KRXVulkanDevice& device, KRXVkDescriptorPoolRecord& pool)
{
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.flags = pool.flags;
    info.maxSets = pool.maxSets;
    info.poolSizeCount = pool.poolSizeCount;
    info.pPoolSizes = pool.poolSizes;
    VkDescriptorPool created = VK_NULL_HANDLE;
    if (device.deviceTable.vkCreateDescriptorPool(device.device, &info, nullptr, &created) != VK_SUCCESS)
        return false;
    // If the handle cannot be stored, nothing would remember the new pool, so it is destroyed on
    // the spot.
    if (!arrayPush(backendHeap(), pool.pools, created)) {
        device.deviceTable.vkDestroyDescriptorPool(device.device, created, nullptr);
        return false;
    }
    // The sizes double only after full success, so a failed call leaves the record as it was and
    // the next attempt asks for the same size. With maxSets 64, this pool holds 64 sets, remaining
    // becomes 64 and the next pool is made for 128, with the descriptor counts doubled to match.
    pool.remaining = pool.maxSets;
    pool.maxSets *= 2;
    for (uint32_t i = 0; i < pool.poolSizeCount; ++i)
        pool.poolSizes[i].descriptorCount *= 2;
    return true;
}

// Appends an empty record slot with generation 0; false (table unchanged) when no memory.
bool appendSlot(KRXVkDescriptorPoolTable& pools)
{
    // The generations and records arrays must keep the same length, because findPool checks the
    // index against one and then reads both. That is why a failed second push takes back the
    // first.
    if (!arrayPush(backendHeap(), pools.generations, uint8_t(0)))
        return false;
    if (arrayPush(backendHeap(), pools.records, static_cast<KRXVkDescriptorPoolRecord*>(nullptr)))
        return true;
    arrayPop(pools.generations);
    return false;
}

// Frees host memory only. The Vulkan pools must already be destroyed or queued for it, as their
// handles are lost here; the sets in the free list need no call of their own, since they go with
// their pools.
void freePoolRecord(KRXVkDescriptorPoolRecord* record)
{
    arrayFree(backendHeap(), record->pools);
    arrayFree(backendHeap(), record->freeSets);
    backendHeap()->release(backendHeap()->userData, record);
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Vulkan requires this flag on a pool that serves a layout made for update after bind, so a single
// enabled kind is enough to ask for it.
VkDescriptorPoolCreateFlags updateAfterBindPoolFlags(const KRXVulkanDevice& device)
{
    const VkPhysicalDeviceVulkan12Features& indexing = device.features.vulkan12;
    const bool any = indexing.descriptorBindingUniformBufferUpdateAfterBind ||
                     indexing.descriptorBindingSampledImageUpdateAfterBind ||
                     indexing.descriptorBindingStorageImageUpdateAfterBind ||
                     indexing.descriptorBindingStorageBufferUpdateAfterBind ||
                     indexing.descriptorBindingUniformTexelBufferUpdateAfterBind ||
                     indexing.descriptorBindingStorageTexelBufferUpdateAfterBind;
    return any ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : 0;
}

uint32_t createDescriptorPool(KRXVulkanDevice& device, VkDescriptorSetLayout layout, uint32_t sizeCount,
                              const VkDescriptorPoolSize* sizes, uint32_t maxSets, VkDescriptorPoolCreateFlags flags)
{
    // Zeroed memory makes the pools and freeSets arrays start out empty, which freePoolRecord and
    // takeDescriptorSet rely on.
    auto* record = static_cast<KRXVkDescriptorPoolRecord*>(
        allocateZeroed(*backendServices().memory, sizeof(KRXVkDescriptorPoolRecord)));
    if (!record)
        return 0;
    record->layout = layout;
    record->maxSets = maxSets;
    // The count is cut to the length of the record's fixed array, so the copy below stays inside
    // it. No Vulkan pool is made here; the first takeDescriptorSet does that through growPool.
    record->poolSizeCount = std::min<uint32_t>(sizeCount, std::size(record->poolSizes));
    std::copy(sizes, sizes + record->poolSizeCount, record->poolSizes);
    record->flags = flags;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->init(&record->lock);

    KRXVkDescriptorPoolTable& pools = device.descriptorPools;
    spinLock->lock(&pools.lock);
    uint32_t handle = 0;
    // A recycled handle already carries the generation raised by destroyDescriptorPool, so it is
    // used as it is and only its slot is filled.
    if (arrayCount(pools.freeHandles)) {
        handle = arrayPop(pools.freeHandles);
        pools.records[handle & indexMask] = record;
    } else if ((arrayCount(pools.records) || appendSlot(pools)) && appendSlot(pools)) {
        // New slots start in generation 0, so the bare index is the whole handle. On an empty
        // table two slots are appended, the count is 2 and the handle is 1.
        handle = arrayCount(pools.records) - 1; // the first pool of a device appends index 0 unused
        pools.records[handle] = record;
    }
    spinLock->unlock(&pools.lock);
    // A zero handle means that no slot could be added. The record is in no table then, so it is
    // freed here.
    if (!handle)
        freePoolRecord(record);
    return handle;
}

bool checkDescriptorPool(KRXVulkanDevice& device, uint32_t pool)
{
    return findReportedPool(device, pool) != nullptr;
}

VkDescriptorSet takeDescriptorSet(KRXVulkanDevice& device, uint32_t handle)
{
    KRXVkDescriptorPoolRecord* pool = findReportedPool(device, handle);
    if (!pool)
        return VK_NULL_HANDLE;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&pool->lock);
    // A failed allocation (a fragmented pool, or one size used up before the set count) is
    // tried once more in a new Vulkan pool.
    bool failed = false;
    // The loop is skipped when a returned set is waiting. Otherwise the first pass grows only if
    // there is no Vulkan pool or the newest is used up, and the second pass runs after a failure
    // and always grows. With a first pool of 4 sets, all still in use, the fifth take finds
    // remaining at 0 and makes a pool for 8.
    for (uint32_t attempt = 0; attempt < 2 && arrayCount(pool->freeSets) == 0; ++attempt) {
        if ((!arrayCount(pool->pools) || pool->remaining == 0 || failed) && !growPool(device, *pool))
            break;
        VkDescriptorSetAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        // Only the newest Vulkan pool is asked: growth happens when the one before it is used up
        // or has refused an allocation.
        allocate.descriptorPool = pool->pools[arrayCount(pool->pools) - 1];
        allocate.descriptorSetCount = 1;
        allocate.pSetLayouts = &pool->layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        failed = device.deviceTable.vkAllocateDescriptorSets(device.device, &allocate, &set) != VK_SUCCESS;
        // A new set goes through the free list too, which ends the loop and lets the single pop
        // below serve new and reused sets alike.
        if (!failed && arrayPush(backendHeap(), pool->freeSets, set))
            --pool->remaining;
    }
    const VkDescriptorSet set = arrayCount(pool->freeSets) ? arrayPop(pool->freeSets) : VK_NULL_HANDLE;
    spinLock->unlock(&pool->lock);
    static bool reported = false;
    if (!set && !reported) {
        reported = true;
        logVulkan(KRX_LOG_ERROR, "Error while allocating descriptor set");
    }
    return set;
}

void deferDescriptorSetReturn(KRXCommandContext& context, uint32_t pool, VkDescriptorSet set)
{
    // The entry carries the pool's handle rather than its record, because the pool may be
    // destroyed and its record freed before the slot finishes.
    if (set)
        deferDescriptorSetReturn(context.slot, {&context.device->descriptorPools, pool, set});
}

void returnDescriptorSetToPool(KRXVkDescriptorPoolTable& pools, uint32_t handle, VkDescriptorSet set)
{
    // This uses the lookup that reports nothing, since a pool destroyed while a return was waiting
    // is an ordinary case: its sets go with its Vulkan pools.
    KRXVkDescriptorPoolRecord* pool = findPool(pools, handle);
    if (!pool)
        return;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&pool->lock);
    arrayPush(backendHeap(), pool->freeSets, set);
    spinLock->unlock(&pool->lock);
}

void destroyDescriptorPool(KRXCommandContext& context, uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    KRXVkDescriptorPoolRecord* pool = findReportedPool(device, handle);
    if (!pool)
        return;
    KRXVkDescriptorPoolTable& pools = device.descriptorPools;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&pools.lock);
    const uint32_t index = handle & indexMask;
    // Raising the generation makes every copy of the old handle fail in findPool, and the recycled
    // handle is built from the new value. Destroying handle 5 for the first time puts 0x01000005
    // in the free list.
    const uint8_t generation = uint8_t(++pools.generations[index]);
    pools.records[index] = nullptr;
    arrayPush(backendHeap(), pools.freeHandles, uint32_t(generation) << 24 | index);
    spinLock->unlock(&pools.lock);
    spinLock->lock(&pool->lock);
    // The Vulkan pools wait for the slot, but the record can go right after the loop, as the queue
    // takes the handles by value.
    for (uint32_t i = 0; i < arrayCount(pool->pools); ++i)
        deferDestroy(context.slot, KRX_DEFERRED_DESCRIPTOR_POOL, uint64_t(pool->pools[i]));
    spinLock->unlock(&pool->lock);
    freePoolRecord(pool);
}

// Destroys at once and takes no locks, so no other thread may be using the table and no submitted
// work may still need a set.
void destroyDescriptorPools(KRXVulkanDevice& device)
{
    KRXVkDescriptorPoolTable& pools = device.descriptorPools;
    for (uint32_t index = 0; index < arrayCount(pools.records); ++index) {
        KRXVkDescriptorPoolRecord* pool = pools.records[index];
        if (!pool)
            continue;
        for (uint32_t i = 0; i < arrayCount(pool->pools); ++i)
            device.deviceTable.vkDestroyDescriptorPool(device.device, pool->pools[i], nullptr);
        freePoolRecord(pool);
    }
    arrayFree(backendHeap(), pools.records);
    arrayFree(backendHeap(), pools.generations);
    arrayFree(backendHeap(), pools.freeHandles);
}

} // namespace Zelk::KRX::Vulkan
