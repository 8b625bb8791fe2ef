/*
 * Holds the back end's one state block and one services block, and implements the render back
 * end's name, validation, adapter listing and adapter query operations. The first listing makes
 * sure of an instance, enumerates the physical devices and gathers a record for each; later
 * listings and queries read those records. The memory service must be in place before that, as the
 * records' arrays come from its heap. `releaseBackendState` returns the state to zero, from which
 * a listing starts afresh.
 */
#include "krx/vulkan/VulkanBackend.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/StretchyArray.h"
#include "krx/vulkan/devices/VulkanDevice.h"

namespace Zelk::KRX::Vulkan {

namespace {

KRXVulkanBackendState backendStateBlock;
KRXVulkanBackendServices backendServiceBlock;

const char* vulkanBackendName()
{
    return "Vulkan";
}

void setBackendValidation(uint32_t enabled)
{
    // Repeating the current setting returns before the check below, so it draws no warning even
    // after enumeration.
    if (enabled == backendStateBlock.validationRequested)
        return;
    if (backendStateBlock.adapterCount != 0) {
        logVulkan(KRX_LOG_WARNING, "%s", "This function must be called before enumerating or creating devices");
        return;
    }
    backendStateBlock.validationRequested = enabled;
}

void enumerateVulkanPhysicalDevices()
{
    const KRXVulkanInstanceTable& vk = backendStateBlock.instanceTable;
    if (!vk.vkEnumeratePhysicalDevices)
        return;
    uint32_t count = 0;
    VkResult result = vk.vkEnumeratePhysicalDevices(backendStateBlock.instance, &count, nullptr);
    if (result < 0) {
        logVulkan(KRX_LOG_ERROR, "vkEnumeratePhysicalDevices failed with error code %u", static_cast<uint32_t>(result));
        return;
    }
    if (count >= KRX_MAX_ADAPTERS) {
        logVulkan(KRX_LOG_ERROR, "Maximum GPU count is limited to %u, found %u", KRX_MAX_ADAPTERS, count);
        count = KRX_MAX_ADAPTERS;
    }
    if (count == 0)
        return;
    // Asking for fewer handles than exist answers VK_INCOMPLETE with the first ones.
    std::vector<VkPhysicalDevice> devices(count);
    result = vk.vkEnumeratePhysicalDevices(backendStateBlock.instance, &count, devices.data());
    // Errors are negative in Vulkan. VK_INCOMPLETE is positive and passes this test.
    if (result < 0) {
        logVulkan(KRX_LOG_ERROR, "vkEnumeratePhysicalDevices failed with error code %u", static_cast<uint32_t>(result));
        return;
    }
    // Arrays are released before the memset wipes their pointers, and `gatherAdapter` expects a
    // zeroed record. Both wait until the handles are in hand, so a failed query leaves the old
    // records alone.
    for (KRXVulkanAdapter& adapter : backendStateBlock.adapters) {
        releaseAdapter(adapter);
        std::memset(&adapter, 0, sizeof(adapter));
    }
    // The second query rewrote `count` with the number of handles it delivered, so a device that
    // vanished between the two calls is not gathered.
    backendStateBlock.adapterCount = count;
    for (uint32_t i = 0; i < count; ++i)
        gatherAdapter(backendStateBlock.adapters[i], backendStateBlock.instance, devices[i], backendStateBlock.loaderTable.vkGetInstanceProcAddr);
}

// No capacity is passed in, so `adapters` must have room for KRX_MAX_ADAPTERS entries.
void enumerateVulkanAdapters(uint32_t* count, KRXAdapterDesc* adapters)
{
    *count = 0;
    if (!ensureInstance())
        return;
    // A count of zero means not enumerated yet, so a listing that found no device or failed is
    // tried again on the next call.
    if (backendStateBlock.adapterCount == 0)
        enumerateVulkanPhysicalDevices();
    *count = backendStateBlock.adapterCount;
    for (uint32_t i = 0; i < backendStateBlock.adapterCount; ++i)
        adapters[i] = describeAdapter(backendStateBlock.adapters[i]);
}

int32_t getVulkanAdapterInfo(uint32_t adapterIndex, uint32_t kind, void* out)
{
    // Compared with the table's size, not the count: an index past the count reads a zeroed record.
    if (adapterIndex >= KRX_MAX_ADAPTERS) {
        logVulkan(KRX_LOG_ERROR, "%s", "Invalid adapter");
        return -2;
    }
    return queryAdapterInfo(backendStateBlock.adapters[adapterIndex], kind, out);
}

constexpr IKRXRenderBackend vulkanBackendTable = {vulkanBackendName,    setBackendValidation, enumerateVulkanAdapters,
                                                 getVulkanAdapterInfo, createDevices,        destroyDevices,
                                                 createDevice};

// Takes the pointer by reference so that the state's own member becomes null. `sizeof(T)` gives
// `stretchyFree` the element size.
template <typename T>
void freeStateArray(T*& array)
{
    if (array && backendServiceBlock.memory && backendServiceBlock.memory->heap)
        stretchyFree(backendServiceBlock.memory->heap, array, sizeof(T));
    array = nullptr;
}

} // namespace

KRXVulkanBackendState& backendState()
{
    return backendStateBlock;
}

KRXVulkanBackendServices& backendServices()
{
    return backendServiceBlock;
}

const KRXAllocator* backendHeap()
{
    return backendServiceBlock.memory->heap;
}

const IKRXRenderBackend& renderBackendTable()
{
    return vulkanBackendTable;
}

// The text is formatted here because a va_list cannot be handed on through the logger's `...`.
// Messages are cut at 1023 characters.
void logVulkan(uint32_t level, const char* format, ...)
{
    if (!backendServiceBlock.logger || !backendServiceBlock.logger->log)
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // Passed as an argument to "%s", so a percent sign in the finished text is not read as a
    // format.
    backendServiceBlock.logger->log(level, "Vulkan", "%s", text);
}

// Devices made from the instance must be destroyed before this runs, as Vulkan requires.
void releaseBackendState()
{
    if (backendStateBlock.instance) {
        // The messenger is a child of the instance and has to go first.
        if (backendStateBlock.debugMessenger && backendStateBlock.instanceTable.vkDestroyDebugUtilsMessengerEXT)
            backendStateBlock.instanceTable.vkDestroyDebugUtilsMessengerEXT(backendStateBlock.instance, backendStateBlock.debugMessenger, nullptr);
        if (backendStateBlock.instanceTable.vkDestroyInstance)
            backendStateBlock.instanceTable.vkDestroyInstance(backendStateBlock.instance, nullptr);
        backendStateBlock.instance = VK_NULL_HANDLE;
    }
    for (KRXVulkanAdapter& adapter : backendStateBlock.adapters)
        releaseAdapter(adapter);
    freeStateArray(backendStateBlock.instanceExtensions);
    freeStateArray(backendStateBlock.instanceLayers);
    freeStateArray(backendStateBlock.commandSortBuffer);
    releaseInstanceConfig();
    // Comes last because the steps above still need the handles, function pointers and arrays held
    // here. It also clears the validation setting.
    std::memset(&backendStateBlock, 0, sizeof(backendStateBlock));
}

} // namespace Zelk::KRX::Vulkan
