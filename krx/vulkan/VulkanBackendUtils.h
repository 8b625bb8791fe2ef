#pragma once
// "IKRXVulkanBackendUtils" and "IKRXMoltenVKUtils": what the Vulkan back end offers hosts that
// bring their own Vulkan objects, and the records they exchange.
#include <cstdint>

#include "krx/renderer/Renderer.h"
#include "krx/vulkan/VulkanAPI.h"

// Host objects a device is made from (`createDeviceFromVulkanHandles`), and what
// `getVulkanDeviceInfo` reports of a device (80 bytes, one layout).
struct KRXVulkanDeviceDesc {
    PFN_vkGetInstanceProcAddr getInstanceProcAddr;
    uint32_t apiVersion; // the info always reports 1.3
    VkInstance instance;
    VkPhysicalDevice physicalDevice;
    VkDevice device;
    void* reserved;
    VkQueue graphicsQueue; // the first queue of each class, null where the class has none
    VkQueue computeQueue;
    VkQueue transferQueue;
    VkPipelineCache pipelineCache;
};
using KRXVulkanDeviceInfo = KRXVulkanDeviceDesc;
static_assert(sizeof(KRXVulkanDeviceInfo) == 80);

// Host objects with the create infos they were made with (`createDeviceFromVulkanDesc`).
struct KRXVulkanDeviceDesc2 {
    uint64_t header[2]; // not read
    PFN_vkGetInstanceProcAddr getInstanceProcAddr;
    const VkInstanceCreateInfo* instanceCreateInfo; // its application info must be present
    VkInstance instance;
    const VkDeviceCreateInfo* deviceCreateInfo;
    VkDevice device;
    VkPhysicalDevice physicalDevice;
    VkQueue graphicsQueue; // at most one queue per class; null when absent
    VkQueue computeQueue;
    VkQueue transferQueue;
    VkPipelineCache pipelineCache; // null: the back end creates an empty one
};

// Validation features a host wants chained into instance creation.
struct KRXVulkanValidationFeatureLists {
    uint32_t enabledCount;
    const VkValidationFeatureEnableEXT* enabled;
    uint32_t disabledCount;
    const VkValidationFeatureDisableEXT* disabled;
};

// Input of `setInstanceConfig`; taken only before the instance exists.
struct KRXVulkanInstanceConfig {
    uint64_t reserved[2];                  // kept, never read
    const uint32_t* messengerMasks;        // message severities, then types; may be null
    const KRXVulkanValidationFeatureLists* validationFeatures; // may be null
};

struct IKRXVulkanBackendUtils {
    void (*createDeviceFromVulkanHandles)(const KRXVulkanDeviceDesc* desc, KRXDevice** out);
    void (*getVulkanDeviceInfo)(KRXDevice* device, KRXVulkanDeviceInfo* out);
    // out: the VkBuffer and 0.
    void (*getVkBuffer)(KRXDevice* device, uint32_t buffer, uint64_t out[2]);
    void (*getVkImage)(KRXDevice* device, uint32_t texture, VkImage* out);
    void (*createDeviceFromVulkanDesc)(const KRXVulkanDeviceDesc2* desc, KRXDevice** out);
    void (*setInstanceConfig)(const KRXVulkanInstanceConfig* config);
};
static_assert(sizeof(IKRXVulkanBackendUtils) == 48);

// There is no MoltenVK on this platform: the native handle is always 0.
struct IKRXMoltenVKUtils {
    void (*getNativeHandle)(const void* object, uint64_t* out);
};
static_assert(sizeof(IKRXMoltenVKUtils) == 8);

namespace Zelk::KRX::Vulkan {

const IKRXVulkanBackendUtils& backendUtilsTable();
const IKRXMoltenVKUtils& moltenVKUtilsTable();

} // namespace Zelk::KRX::Vulkan
