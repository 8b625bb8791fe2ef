#pragma once
// "IKRXVulkanAPI": the Vulkan loader opened at run time (never linked) and the three tables of
// entry points through which the back end makes every Vulkan call: global commands, one
// instance table per VkInstance, one device table per VkDevice. A member holds what the loader
// answers for the command of its name, or null; callers test optional members before use.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/vulkan/VulkanCommands.h"

#define KRX_VK_TABLE_MEMBER(name) PFN_##name name;
#define KRX_VK_GENERIC_MEMBER(name) PFN_vkVoidFunction name;

struct KRXVulkanLoaderTable {
    KRX_VK_LOADER_COMMANDS(KRX_VK_TABLE_MEMBER)
};
struct KRXVulkanInstanceTable {
    KRX_VK_INSTANCE_COMMANDS(KRX_VK_TABLE_MEMBER, KRX_VK_GENERIC_MEMBER)
};
struct KRXVulkanDeviceTable {
    KRX_VK_DEVICE_COMMANDS(KRX_VK_TABLE_MEMBER, KRX_VK_GENERIC_MEMBER)
};

#undef KRX_VK_TABLE_MEMBER
#undef KRX_VK_GENERIC_MEMBER

static_assert(sizeof(KRXVulkanLoaderTable) == 5 * sizeof(void*));
static_assert(sizeof(KRXVulkanInstanceTable) == 91 * sizeof(void*));
static_assert(sizeof(KRXVulkanDeviceTable) == 508 * sizeof(void*));

struct IKRXVulkanAPI {
    // VK_SUCCESS once the loader's vkGetInstanceProcAddr is known (the library is opened once
    // and never closed); VK_ERROR_INITIALIZATION_FAILED, silently, without a loader.
    int32_t (*initialize)();
    // A null function stands for the loader's own; without either every table stays null.
    void (*loadLoaderTable)(PFN_vkGetInstanceProcAddr getInstanceProcAddr, KRXVulkanLoaderTable* out);
    void (*loadInstanceTable)(PFN_vkGetInstanceProcAddr getInstanceProcAddr, VkInstance instance,
                              KRXVulkanInstanceTable* out);
    // No fallback here: a null function or device leaves the table null.
    void (*loadDeviceTable)(PFN_vkGetDeviceProcAddr getDeviceProcAddr, VkDevice device, KRXVulkanDeviceTable* out);
};
static_assert(sizeof(IKRXVulkanAPI) == 32);

// Registers "IKRXVulkanAPI" in phase 0 and withdraws it in phase 1 (the back end's sub-module).
void publishVulkanAPI(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX::Vulkan {

// The table itself, for code of the back end that runs before or without the manager.
const IKRXVulkanAPI& vulkanAPI();

// The loader libraries tried in order are "libvulkan.so.1", then "libvulkan.so". A test names
// its own library here (null restores the default) and forgets the loader found before, so
// the next `initialize` opens the named one.
void setVulkanLoaderLibraryForTesting(const char* path);

} // namespace Zelk::KRX::Vulkan
