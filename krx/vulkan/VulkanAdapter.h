#pragma once
// One physical device as the Vulkan back end sees it: its entry points, queue families,
// extensions, memory, properties and features, gathered once and read by everything later.
#include <cstdint>

#include "krx/renderer/RenderBackend.h"
#include "krx/vulkan/devices/Extensions.h"
#include "krx/vulkan/VulkanAPI.h"

enum KRXVulkanQueueClass : uint32_t {
    KRX_VK_QUEUE_GRAPHICS = 0,
    KRX_VK_QUEUE_COMPUTE = 1,
    KRX_VK_QUEUE_TRANSFER = 2,
};

// `VkPhysicalDeviceProperties2` with the structures the back end chains behind it. Those left
// out of the chain (their extension is missing) stay zero.
struct KRXVulkanAdapterProperties {
    VkPhysicalDeviceProperties2 properties2;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rayTracingPipeline;
    VkPhysicalDeviceAccelerationStructurePropertiesKHR accelerationStructure;
    VkPhysicalDeviceMeshShaderPropertiesEXT meshShader;
    VkPhysicalDeviceTimelineSemaphoreProperties timelineSemaphore;
    VkPhysicalDeviceSubgroupProperties subgroup;
    VkPhysicalDeviceDriverProperties driver;
    VkPhysicalDeviceVulkan12Properties vulkan12;
    VkPhysicalDeviceIDProperties id;
    VkPhysicalDeviceVulkan13Properties vulkan13;
};

struct KRXVulkanAdapter {
    KRXVulkanLoaderTable loaderTable;
    KRXVulkanInstanceTable instanceTable; // physical-device queries and device creation
    VkPhysicalDevice physicalDevice;
    VkQueueFamilyProperties* queueFamilies; // growable arrays (krx/services/StretchyArray.h)
    VkExtensionProperties* extensions;      // as the driver lists them
    KRXVulkanDeviceExtensionFlags supported; // which of the 21 known extensions it offers
    uint32_t queueCounts[3];        // by KRXVulkanQueueClass; 0 = class absent
    uint32_t queueFamilyIndices[3];
    VkPhysicalDeviceMemoryProperties memoryProperties;
    uint32_t transientAttachmentsAllowed; // some memory type is lazily allocated
    KRXVulkanAdapterProperties properties;
    KRXVulkanFeatureBlock features;

    // Compared by `getAdapterIndex` of devices made from host objects.
    const uint8_t* deviceIdentity() const { return properties.id.deviceUUID; }
    const VkPhysicalDeviceProperties& deviceProperties() const { return properties.properties2.properties; }
};

namespace Zelk::KRX::Vulkan {

// Fills a zeroed adapter record for `physicalDevice`, resolving its tables through
// `getInstanceProcAddr` (null: the loader's own). Arrays come from the back end's memory service.
void gatherAdapter(KRXVulkanAdapter& adapter, VkInstance instance, VkPhysicalDevice physicalDevice,
                   PFN_vkGetInstanceProcAddr getInstanceProcAddr);
// Frees the adapter's arrays; the record itself stays the caller's.
void releaseAdapter(KRXVulkanAdapter& adapter);

// The queue families classified in index order, a later family replacing an earlier one of
// its class: graphics and compute together make the graphics family, else compute makes the
// compute family, else transfer the transfer family.
void classifyQueueFamilies(const VkQueueFamilyProperties* families, uint32_t familyCount, uint32_t counts[3],
                           uint32_t indices[3]);

// The names of the adapter's extensions that are among the 21 known ones, in the driver's
// order (`names` holds KRX_VULKAN_DEVICE_EXTENSION_COUNT); answers their count.
uint32_t knownAdapterExtensions(const KRXVulkanAdapter& adapter, const char** names);

// The entry `enumerateAdapters` reports for the adapter.
KRXAdapterDesc describeAdapter(const KRXVulkanAdapter& adapter);

// Writes the record of `kind` (KRXAdapterInfoType); 0, or -1 for a kind not supplied here
// (kind 19 zero-fills its 84 bytes first, kinds above 19 write nothing).
int32_t queryAdapterInfo(const KRXVulkanAdapter& adapter, uint32_t kind, void* out);

// `vkGetPhysicalDeviceImageFormatProperties2` for the create info's format, type, tiling,
// usage and flags; 0 on success, else -1. `out` may be null.
int32_t queryImageFormat(const KRXVulkanAdapter& adapter, const VkImageCreateInfo& info,
                         VkImageFormatProperties2* out);

} // namespace Zelk::KRX::Vulkan
