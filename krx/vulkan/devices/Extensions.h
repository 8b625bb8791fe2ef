#pragma once
// The 21 optional device extensions the Vulkan back end knows, the per-device flag record
// that stands for them after creation, and the block of feature structures chained into
// device creation.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>

constexpr uint32_t KRX_VULKAN_DEVICE_EXTENSION_COUNT = 21;

// Indices into `KRXVulkanDeviceExtensionFlags::flags` and `krxVulkanDeviceExtensionNames`.
enum KRXVulkanDeviceExtension : uint32_t {
    KRX_VK_EXT_SWAPCHAIN = 0,
    KRX_VK_EXT_SWAPCHAIN_MUTABLE_FORMAT = 1,
    KRX_VK_EXT_PORTABILITY_SUBSET = 2,
    KRX_VK_EXT_ACCELERATION_STRUCTURE = 3,
    KRX_VK_EXT_RAY_TRACING_PIPELINE = 4,
    KRX_VK_EXT_INVOCATION_REORDER = 5,
    KRX_VK_EXT_PIPELINE_LIBRARY = 6,
    KRX_VK_EXT_DEFERRED_HOST_OPERATIONS = 7,
    KRX_VK_EXT_RAY_QUERY = 8,
    KRX_VK_EXT_MESH_SHADER = 9,
    KRX_VK_EXT_ROBUSTNESS2 = 10,
    KRX_VK_EXT_MEMORY_OVERALLOCATION = 11,
    KRX_VK_EXT_MEMORY_BUDGET = 12,
    KRX_VK_EXT_SHADER_CLOCK = 13,
    KRX_VK_EXT_CALIBRATED_TIMESTAMPS = 14,
    KRX_VK_EXT_FRAGMENT_SHADER_INTERLOCK = 15,
    KRX_VK_EXT_MEMORY_PRIORITY = 16,
    KRX_VK_EXT_PAGEABLE_DEVICE_LOCAL_MEMORY = 17,
    KRX_VK_EXT_SHADER_ATOMIC_FLOAT = 18,
    KRX_VK_EXT_EXTERNAL_MEMORY = 19,
    KRX_VK_EXT_EXTERNAL_SEMAPHORE = 20,
};

// The names in flag order; the interop slots 19 and 20 carry the file-descriptor forms.
extern const char* const krxVulkanDeviceExtensionNames[KRX_VULKAN_DEVICE_EXTENSION_COUNT];

struct KRXVulkanDeviceExtensionFlags {
    uint32_t flags[KRX_VULKAN_DEVICE_EXTENSION_COUNT];
};

// One copy of every feature structure the back end chains into device creation, in slot order.
struct KRXVulkanFeatureBlock {
    VkPhysicalDeviceFeatures2 features2;
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rayTracingPipeline;
    VkPhysicalDeviceRayTracingInvocationReorderFeaturesNV invocationReorder;
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationStructure;
    VkPhysicalDeviceRayQueryFeaturesKHR rayQuery;
    VkPhysicalDeviceMeshShaderFeaturesEXT meshShader;
    VkPhysicalDeviceRobustness2FeaturesEXT robustness2;
    VkPhysicalDeviceShaderClockFeaturesKHR shaderClock;
    VkPhysicalDeviceFragmentShaderInterlockFeaturesEXT fragmentShaderInterlock;
    VkDeviceMemoryOverallocationCreateInfoAMD overallocation;
    VkPhysicalDeviceMemoryPriorityFeaturesEXT memoryPriority;
    VkPhysicalDevicePageableDeviceLocalMemoryFeaturesEXT pageableDeviceLocalMemory;
    VkPhysicalDeviceShaderAtomicFloatFeaturesEXT shaderAtomicFloat;
    VkPhysicalDeviceVulkan12Features vulkan12;
    VkPhysicalDeviceVulkan13Features vulkan13;
};

namespace Zelk::KRX::Vulkan {

// Every slot gets its structure type, a null pNext and zero members.
void resetFeatureBlock(KRXVulkanFeatureBlock& block);

// Links the block into a pNext chain headed by `features2`: slots 1 to 12 only when their
// extension flag is set, the Vulkan 1.2 and 1.3 structures only with "VK_KHR_swapchain".
// Returns the head.
VkPhysicalDeviceFeatures2* linkFeatureChain(KRXVulkanFeatureBlock& block, const KRXVulkanDeviceExtensionFlags& flags);

// Clears all flags, then sets the flag of every name that equals a known name exactly.
// A null `names` leaves all flags zero.
void parseDeviceExtensionNames(const char* const* names, uint32_t count, KRXVulkanDeviceExtensionFlags& flags);

// Resets the block, then copies every structure of `chain` whose type has a slot over that
// slot (sType and pNext included); the later of two equal types wins; other types are skipped.
void copyFeatureChain(const void* chain, KRXVulkanFeatureBlock& block);

// The flag of `name` when it is one of the 21 (exact comparison), else 0.
uint32_t isExtensionEnabled(const KRXVulkanDeviceExtensionFlags& flags, const char* name);

// True when `name` is one of the 21.
bool isKnownDeviceExtension(const char* name);

} // namespace Zelk::KRX::Vulkan
