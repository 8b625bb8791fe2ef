/*
 * Finds `vkGetInstanceProcAddr` in a Vulkan library opened at run time and resolves entry points
 * by name into three tables. The pointer it finds is file-wide state: the loader and instance
 * fills fall back on it when the caller passes null, so `initialize` must have succeeded before
 * such a call. The device fill depends on its arguments alone. The four operations are published
 * as one constant table, through the component manager or directly.
 */
#include "krx/vulkan/VulkanAPI.h"

#include <cstring>

#include "krx/platform/DynamicLibrary.h"

namespace {

// Written without a lock: only instance creation calls `initialize`.
PFN_vkGetInstanceProcAddr loaderGetInstanceProcAddr = nullptr;
const char* loaderLibraryOverride = nullptr;

// A failed attempt stores no pointer, so the next call tries again. With an override set, the
// default names are not tried.
int32_t initializeVulkanLoader()
{
    if (loaderGetInstanceProcAddr)
        return VK_SUCCESS;
    void* library = nullptr;
    if (loaderLibraryOverride) {
        library = Zelk::KRX::Platform::openLibrary(loaderLibraryOverride);
    } else {
        library = Zelk::KRX::Platform::openLibrary("libvulkan.so.1");
        if (!library)
            library = Zelk::KRX::Platform::openLibrary("libvulkan.so");
    }
    if (!library)
        return VK_ERROR_INITIALIZATION_FAILED;
    // The library stays open for the life of the process: the pointers taken from it do too.
    loaderGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(
        Zelk::KRX::Platform::librarySymbol(library, "vkGetInstanceProcAddr"));
    return loaderGetInstanceProcAddr ? VK_SUCCESS : VK_ERROR_INITIALIZATION_FAILED;
}

void fillLoaderTable(PFN_vkGetInstanceProcAddr getInstanceProcAddr, KRXVulkanLoaderTable* out)
{
    std::memset(out, 0, sizeof(*out));
    if (!getInstanceProcAddr)
        getInstanceProcAddr = loaderGetInstanceProcAddr;
    if (!getInstanceProcAddr)
        return;
    out->vkGetInstanceProcAddr = getInstanceProcAddr;
    // Vulkan answers global commands such as these for a null instance, so this table can be
    // filled before an instance exists.
    out->vkCreateInstance =
        reinterpret_cast<PFN_vkCreateInstance>(getInstanceProcAddr(nullptr, "vkCreateInstance"));
    out->vkEnumerateInstanceExtensionProperties = reinterpret_cast<PFN_vkEnumerateInstanceExtensionProperties>(
        getInstanceProcAddr(nullptr, "vkEnumerateInstanceExtensionProperties"));
    out->vkEnumerateInstanceLayerProperties = reinterpret_cast<PFN_vkEnumerateInstanceLayerProperties>(
        getInstanceProcAddr(nullptr, "vkEnumerateInstanceLayerProperties"));
    out->vkEnumerateInstanceVersion = reinterpret_cast<PFN_vkEnumerateInstanceVersion>(
        getInstanceProcAddr(nullptr, "vkEnumerateInstanceVersion"));
}

// Relies on locals named `lookup` and `handle` in the function that expands it. For
// vkDestroyInstance it stores `lookup(handle, "vkDestroyInstance")`, cast to
// PFN_vkDestroyInstance, in `out->vkDestroyInstance`.
#define KRX_VK_LOOKUP(name) out->name = reinterpret_cast<PFN_##name>(lookup(handle, #name));
// Expands to nothing, so members listed under it keep the null that the memset gave them.
#define KRX_VK_NO_LOOKUP(name)

void fillInstanceTable(PFN_vkGetInstanceProcAddr getInstanceProcAddr, VkInstance instance,
                       KRXVulkanInstanceTable* out)
{
    std::memset(out, 0, sizeof(*out));
    PFN_vkGetInstanceProcAddr lookup = getInstanceProcAddr ? getInstanceProcAddr : loaderGetInstanceProcAddr;
    if (!lookup)
        return;
    VkInstance handle = instance;
    KRX_VK_INSTANCE_COMMANDS(KRX_VK_LOOKUP, KRX_VK_NO_LOOKUP)
}

// Pointers from `vkGetDeviceProcAddr` belong to the device they were asked for, so a filled table
// must not serve another VkDevice.
void fillDeviceTable(PFN_vkGetDeviceProcAddr getDeviceProcAddr, VkDevice device, KRXVulkanDeviceTable* out)
{
    std::memset(out, 0, sizeof(*out));
    if (!getDeviceProcAddr || !device)
        return;
    PFN_vkGetDeviceProcAddr lookup = getDeviceProcAddr;
    VkDevice handle = device;
    KRX_VK_DEVICE_COMMANDS(KRX_VK_LOOKUP, KRX_VK_NO_LOOKUP)
}

#undef KRX_VK_LOOKUP
#undef KRX_VK_NO_LOOKUP

constexpr IKRXVulkanAPI vulkanAPITable = {initializeVulkanLoader, fillLoaderTable, fillInstanceTable, fillDeviceTable};

} // namespace

void publishVulkanAPI(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        manager->registerInterface("IKRXVulkanAPI", sizeof(IKRXVulkanAPI), &vulkanAPITable);
    else if (phase == 1)
        manager->unregisterInterface("IKRXVulkanAPI", sizeof(IKRXVulkanAPI));
}

namespace Zelk::KRX::Vulkan {

const IKRXVulkanAPI& vulkanAPI()
{
    return vulkanAPITable;
}

void setVulkanLoaderLibraryForTesting(const char* path)
{
    // The pointer is kept, not the text, so the string must live until `initialize` has opened the
    // library.
    loaderLibraryOverride = path;
    loaderGetInstanceProcAddr = nullptr;
}

} // namespace Zelk::KRX::Vulkan
