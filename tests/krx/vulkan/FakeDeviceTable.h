/*
 * Stands in for a Vulkan device by pointing a dispatch table at plain functions that write to one
 * shared record. Code under test calls through the table, and the functions reach the record
 * through a global pointer, hand out handles, log text and return scripted results. The pointer
 * starts null and is dereferenced unchecked, so a record must be installed before the first call
 * and must outlive the last one. The record's mutex serialises the entry points, but its own
 * methods take no lock.
 */
#pragma once
// A scripted device-level entry-point table for the device's pool and slot code: handles are
// counters, and every creation, destruction, reset and query read is recorded.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "krx/vulkan/VulkanAPI.h"

struct KrxFakeDeviceCalls {
    std::mutex mutex;
    // Starting above zero keeps a new handle from equalling VK_NULL_HANDLE. One counter serves all
    // object types, so a handle identifies one object in `destroyed` whatever its type.
    uint64_t nextHandle = 0x1000;
    std::vector<std::string> calls;            // in call order, e.g. "createCommandPool family 1"
    std::map<uint64_t, int> destroyed;         // handle -> times destroyed or freed
    std::map<uint64_t, uint64_t> counters;     // timeline semaphore -> counter value
    std::map<uint64_t, VkResult> counterFails; // semaphore -> result of reading it
    int waits = 0;

    // Does not lock: the caller must already hold `mutex`, as the creation functions do.
    uint64_t handle()
    {
        return nextHandle++;
    }
    void call(std::string text)
    {
        calls.push_back(std::move(text));
    }
    // Counts texts that begin with `prefix`, not whole matches: "createCommandPool family 1" also
    // counts the transient pools of family 1, and those of family 10. It reads `calls` without
    // locking, so no other thread may be making device calls meanwhile.
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& text : calls)
            n += text.rfind(prefix, 0) == 0;
        return n;
    }
};

// Returns a reference so that a test can assign the pointer. The static of an inline function is
// one object across all translation units that include this header.
inline KrxFakeDeviceCalls*& krxFakeDeviceCalls()
{
    static KrxFakeDeviceCalls* calls = nullptr;
    return calls;
}

namespace krx_fake_device {

// Call with the record's mutex held; `handle()` changes the counter unguarded.
template <typename T>
T next()
{
    return reinterpret_cast<T>(krxFakeDeviceCalls()->handle());
}
// Takes the mutex itself, and std::mutex is not recursive, so a caller holding it would deadlock.
// A count above 1 for a handle means it was destroyed twice. A null handle is recorded too, under
// key 0.
inline void destroyed(uint64_t handle, const char* what)
{
    KrxFakeDeviceCalls& calls = *krxFakeDeviceCalls();
    std::lock_guard lock(calls.mutex);
    ++calls.destroyed[handle];
    calls.call(std::string(what) + " " + std::to_string(handle));
}

inline VkResult VKAPI_CALL createCommandPool(VkDevice, const VkCommandPoolCreateInfo* info, const VkAllocationCallbacks*,
                                             VkCommandPool* out)
{
    std::lock_guard lock(krxFakeDeviceCalls()->mutex);
    *out = next<VkCommandPool>();
    krxFakeDeviceCalls()->call("createCommandPool family " + std::to_string(info->queueFamilyIndex) +
                               (info->flags & VK_COMMAND_POOL_CREATE_TRANSIENT_BIT ? " transient" : ""));
    return VK_SUCCESS;
}
inline void VKAPI_CALL destroyCommandPool(VkDevice, VkCommandPool pool, const VkAllocationCallbacks*)
{
    destroyed(uint64_t(pool), "destroyCommandPool");
}
inline VkResult VKAPI_CALL resetCommandPool(VkDevice, VkCommandPool pool, VkCommandPoolResetFlags)
{
    std::lock_guard lock(krxFakeDeviceCalls()->mutex);
    krxFakeDeviceCalls()->call("resetCommandPool " + std::to_string(uint64_t(pool)));
    return VK_SUCCESS;
}
// Writes a single handle whatever the allocate info asks for, so it suits requests for one buffer.
inline VkResult VKAPI_CALL allocateCommandBuffers(VkDevice, const VkCommandBufferAllocateInfo*, VkCommandBuffer* out)
{
    std::lock_guard lock(krxFakeDeviceCalls()->mutex);
    *out = next<VkCommandBuffer>();
    krxFakeDeviceCalls()->call("allocateCommandBuffers");
    return VK_SUCCESS;
}
inline void VKAPI_CALL freeCommandBuffers(VkDevice, VkCommandPool, uint32_t count, const VkCommandBuffer* buffers)
{
    // Locks and logs once per buffer, so freeing two buffers adds two texts, and a count of 0 adds
    // none.
    for (uint32_t i = 0; i < count; ++i)
        destroyed(uint64_t(buffers[i]), "freeCommandBuffer");
}
inline VkResult VKAPI_CALL createFence(VkDevice, const VkFenceCreateInfo*, const VkAllocationCallbacks*, VkFence* out)
{
    std::lock_guard lock(krxFakeDeviceCalls()->mutex);
    *out = next<VkFence>();
    krxFakeDeviceCalls()->call("createFence");
    return VK_SUCCESS;
}
inline void VKAPI_CALL destroyFence(VkDevice, VkFence fence, const VkAllocationCallbacks*)
{
    destroyed(uint64_t(fence), "destroyFence");
}
inline VkResult VKAPI_CALL resetFences(VkDevice, uint32_t count, const VkFence*)
{
    std::lock_guard lock(krxFakeDeviceCalls()->mutex);
    krxFakeDeviceCalls()->call("resetFences " + std::to_string(count));
    return VK_SUCCESS;
}
inline VkResult VKAPI_CALL createQueryPool(VkDevice, const VkQueryPoolCreateInfo* info, const VkAllocationCallbacks*,
                                           VkQueryPool* out)
{
    std::lock_guard lock(krxFakeDeviceCalls()->mutex);
    *out = next<VkQueryPool>();
    krxFakeDeviceCalls()->call("createQueryPool " + std::to_string(info->queryCount));
    return VK_SUCCESS;
}
inline void VKAPI_CALL destroyQueryPool(VkDevice, VkQueryPool pool, const VkAllocationCallbacks*)
{
    destroyed(uint64_t(pool), "destroyQueryPool");
}
inline void VKAPI_CALL resetQueryPool(VkDevice, VkQueryPool pool, uint32_t first, uint32_t count)
{
    std::lock_guard lock(krxFakeDeviceCalls()->mutex);
    krxFakeDeviceCalls()->call("resetQueryPool " + std::to_string(uint64_t(pool)) + " " + std::to_string(first) + " " +
                               std::to_string(count));
}
// Query i of a pool reads as pool handle * 1000 + i.
inline VkResult VKAPI_CALL getQueryPoolResults(VkDevice, VkQueryPool pool, uint32_t first, uint32_t count, size_t,
                                               void* data, VkDeviceSize stride, VkQueryResultFlags)
{
    std::lock_guard lock(krxFakeDeviceCalls()->mutex);
    krxFakeDeviceCalls()->call("getQueryPoolResults " + std::to_string(uint64_t(pool)));
    // Results are 64-bit whatever the flags say, and `data` must have room for them. With pool
    // 4096, first 2, count 2 and stride 8, 4096002 lands at offset 0 and 4096003 at offset 8.
    for (uint32_t i = 0; i < count; ++i)
        *reinterpret_cast<uint64_t*>(static_cast<char*>(data) + i * stride) = uint64_t(pool) * 1000 + first + i;
    return VK_SUCCESS;
}
inline void VKAPI_CALL destroySampler(VkDevice, VkSampler sampler, const VkAllocationCallbacks*)
{
    destroyed(uint64_t(sampler), "destroySampler");
}
inline void VKAPI_CALL destroySemaphore(VkDevice, VkSemaphore semaphore, const VkAllocationCallbacks*)
{
    destroyed(uint64_t(semaphore), "destroySemaphore");
}
inline VkResult VKAPI_CALL getSemaphoreCounterValue(VkDevice, VkSemaphore semaphore, uint64_t* value)
{
    KrxFakeDeviceCalls& calls = *krxFakeDeviceCalls();
    std::lock_guard lock(calls.mutex);
    calls.call("getSemaphoreCounterValue");
    // An entry's presence decides, not its value: the scripted result is returned and `*value`
    // stays untouched. Otherwise a semaphore with no counter set reads as 0, because the map
    // lookup inserts a zero.
    if (auto it = calls.counterFails.find(uint64_t(semaphore)); it != calls.counterFails.end())
        return it->second;
    *value = calls.counters[uint64_t(semaphore)];
    return VK_SUCCESS;
}
// Returns at once without blocking or advancing a counter; a test that needs progress sets
// `counters` itself. Waits show up in `waits`, not in `calls`.
inline VkResult VKAPI_CALL waitSemaphores(VkDevice, const VkSemaphoreWaitInfo*, uint64_t)
{
    std::lock_guard lock(krxFakeDeviceCalls()->mutex);
    ++krxFakeDeviceCalls()->waits;
    return VK_SUCCESS;
}

} // namespace krx_fake_device

inline KRXVulkanDeviceTable krxFakeDeviceTable()
{
    using namespace krx_fake_device;
    // Value-initialised, so an entry point not assigned below is null; code that starts using
    // another one needs a fake added here.
    KRXVulkanDeviceTable table{};
    table.vkCreateCommandPool = createCommandPool;
    table.vkDestroyCommandPool = destroyCommandPool;
    table.vkResetCommandPool = resetCommandPool;
    table.vkAllocateCommandBuffers = allocateCommandBuffers;
    table.vkFreeCommandBuffers = freeCommandBuffers;
    table.vkCreateFence = createFence;
    table.vkDestroyFence = destroyFence;
    table.vkResetFences = resetFences;
    table.vkCreateQueryPool = createQueryPool;
    table.vkDestroyQueryPool = destroyQueryPool;
    table.vkResetQueryPool = resetQueryPool;
    table.vkGetQueryPoolResults = getQueryPoolResults;
    table.vkDestroySampler = destroySampler;
    table.vkDestroySemaphore = destroySemaphore;
    table.vkGetSemaphoreCounterValue = getSemaphoreCounterValue;
    table.vkWaitSemaphores = waitSemaphores;
    return table;
}
