#pragma once
// A scripted Vulkan loader for the back end's tests: a library exporting vkGetInstanceProcAddr
// and the few commands instance creation and adapter enumeration use. The test describes the
// machine (instance result, physical devices), the library records what the back end asked.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>

constexpr uint32_t KRX_FAKE_MAX_DEVICES = 12;
constexpr uint32_t KRX_FAKE_MAX_NAMES = 8;

struct KrxFakePhysicalDevice {
    const char* name;
    uint32_t vendorID;
    uint32_t deviceID;
    uint32_t driverVersion;
    VkPhysicalDeviceType deviceType;
    uint32_t familyCount;
    VkQueueFamilyProperties families[4];
    uint32_t extensionCount;
    const char* extensions[KRX_FAKE_MAX_NAMES];
    uint32_t memoryTypeCount;
    VkMemoryPropertyFlags memoryTypeFlags[4];
    uint32_t heapCount;
    VkMemoryHeap heaps[2];
    VkPhysicalDeviceFeatures features;
    VkBool32 rayTracingPipeline; // answered when its structure is chained
    uint32_t maxRayRecursionDepth;
    // Acceleration structures and buffer device addresses (features); with ray-tracing
    // pipelines, group handles of 32 bytes aligned to 32, bases aligned to 64.
    VkBool32 accelerationStructure;
    VkBool32 bufferDeviceAddress;
    VkBool32 drawIndirectCount; // Vulkan 1.2 feature
    uint32_t subgroupSize;
    VkDriverId driverID;
    const char* driverName;
    uint8_t deviceUUID[VK_UUID_SIZE];
    float timestampPeriod;
    // Sparse residency: what vkGetPhysicalDeviceSparseImageFormatProperties answers for any
    // format (none by default).
    uint32_t sparsePropertyCount;
    VkSparseImageFormatProperties sparseProperties[6];
};

struct KrxFakeVulkanConfig {
    VkResult createInstanceResult;
    VkResult enumerateResult; // of vkEnumeratePhysicalDevices
    uint32_t deviceCount;
    KrxFakePhysicalDevice devices[KRX_FAKE_MAX_DEVICES];
    uint32_t instanceExtensionCount;
    const char* instanceExtensions[KRX_FAKE_MAX_NAMES];
    uint32_t layerCount;
    const char* layers[2];
};

// What the back end did through the library since the last configuration.
struct KrxFakeVulkanRecord {
    uint32_t createInstanceCalls;
    uint32_t destroyInstanceCalls;
    uint32_t enumeratePhysicalDevicesCalls;
    // Each of these makes a real loader read the layer manifests again.
    uint32_t enumerateLayersCalls;
    uint32_t enumerateInstanceExtensionsCalls;
    char applicationName[32];
    uint32_t applicationVersion;
    uint32_t apiVersion;
    VkInstanceCreateFlags instanceFlags;
    uint32_t enabledLayerCount;
    char enabledLayers[2][VK_MAX_EXTENSION_NAME_SIZE];
    uint32_t enabledExtensionCount;
    char enabledExtensions[KRX_FAKE_MAX_NAMES][VK_MAX_EXTENSION_NAME_SIZE];
    uint32_t validationFeaturesChained;
    uint32_t validationEnabledCount;
    uint32_t messengersCreated;
    uint32_t messengersDestroyed;
    uint32_t messengerSeverities;
    uint32_t messengerTypes;
    uint32_t messengerDestroyedBeforeInstance;
    uint32_t vulkan12FeaturesQueried;
    // Sparse image format queries: how many, and the arguments of the last.
    uint32_t sparseQueries;
    VkFormat sparseFormat;
    VkImageType sparseType;
    VkSampleCountFlagBits sparseSamples;
    VkImageUsageFlags sparseUsage;
    VkImageTiling sparseTiling;
};

extern "C" {
// Replaces the machine and clears the record.
void krxFakeVulkanConfigure(const KrxFakeVulkanConfig* config);
const KrxFakeVulkanRecord* krxFakeVulkanRecord();
// Sends one message through the debug messenger the back end created (false without one).
bool krxFakeVulkanEmitMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, const char* idName, int32_t id,
                              const char* text);
}

// Devices for the memory code (FakeVulkanMemory.cpp): device creation, queues, memory, buffers,
// images, command buffers, copies, barriers and memory priorities, each call recorded as a line
// ("vkAllocateMemory <memory> type <t> size <bytes>", "vkCmdCopyImage <from> <to> regions <n>",
// "vkSetDeviceMemoryPriorityEXT <memory> <priority>", ...), and the ray-tracing calls: structure
// sizes, creation and builds, shader modules, pipeline layouts, ray-tracing pipelines and their
// group handles, and traces. Buffers read at their handle × 0x10000.
struct KrxFakeMemoryConfig {
    uint32_t memoryTypeHeaps[VK_MAX_MEMORY_TYPES]; // the heap of each memory type of every adapter
    VkBool32 pageableDeviceLocalMemory;            // with memory priorities, when their structures are chained
    uint32_t imageMemoryTypeBits;                  // what images may use; 0: every type
};

// Hooks of the instance level into the memory devices.
PFN_vkVoidFunction krxFakeMemoryInstanceCommand(const char* name);
void krxFakeMemoryProperties(VkPhysicalDeviceMemoryProperties* memory);
void krxFakeMemoryFeatures(VkPhysicalDeviceFeatures2* features);

extern "C" {
// Replaces the memory configuration and clears the recorded calls.
void krxFakeVulkanConfigureMemory(const KrxFakeMemoryConfig* config);
uint32_t krxFakeVulkanMemoryCallCount();
const char* krxFakeVulkanMemoryCall(uint32_t index);
}
