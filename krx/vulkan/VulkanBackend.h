#pragma once
// The Vulkan back end's process-wide state: the one instance, its tables, the enumerated
// adapters and the engine services the module requested at load. Nothing here locks: the
// back end is set up from one thread before devices render.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/renderer/RenderBackend.h"
#include "krx/services/Memory.h"
#include "krx/vulkan/VulkanAdapter.h"

struct IKRXLogger;
struct IKRXSpinLock;
struct IKRXMemory;
struct IKRXHasher;
struct IKRXPixelFormatHelpers;
struct IKRXReadbackDeviceInterface;
struct IKRXCommandSorter;
struct IKRXResourceContextHelper;
struct IKRXLayeredResourceTable;
struct IKRXRenderer;
struct IKRXParallel;
struct IKRXFileSystemUtils;
struct IKRXThreadUtils;
struct IKRXShaderReflection;

// The validation features chained into instance creation: owned copies of the caller's lists.
struct KRXVulkanValidationFeatures {
    uint32_t enabledCount;
    VkValidationFeatureEnableEXT* enabled;
    uint32_t disabledCount;
    VkValidationFeatureDisableEXT* disabled;
};

// The blocks the module requested at load, in the order requested. A block of a module that
// is not loaded reads zero: callers test an operation before calling it.
struct KRXVulkanBackendServices {
    const IKRXComponentManager* manager;
    IKRXLogger* logger;
    IKRXSpinLock* spinLock;
    IKRXMemory* memory;
    IKRXHasher* hasher;
    IKRXPixelFormatHelpers* pixelFormats;
    IKRXReadbackDeviceInterface* readbacks;
    IKRXCommandSorter* commandSorter;
    IKRXResourceContextHelper* resourceContexts;
    IKRXLayeredResourceTable* resourceTable;
    IKRXRenderer* renderer;
    IKRXVulkanAPI* vulkanAPI;
    IKRXParallel* parallel;
    IKRXFileSystemUtils* fileSystem;
    void* pipelineCacheConfig; // `KRXPipelineCacheConfig`, the device side's
    void* aftermath;           // requested only
    IKRXThreadUtils* threadUtils;
    IKRXShaderReflection* reflection; // the stages' resources, checked against the pipeline layout
    uint32_t* disableViewportFlip;
    uint64_t* swapchainTimeout;
};

struct KRXVulkanBackendState {
    uint32_t validationRequested;
    VkInstance instance; // made by the first enumeration or device creation
    KRXVulkanLoaderTable loaderTable;
    KRXVulkanInstanceTable instanceTable;
    VkDebugUtilsMessengerEXT debugMessenger;
    uint64_t configReserved[2];                 // kept, never read
    uint32_t* messengerMasks;                   // severities, types; null: 0x1100 and 7
    KRXVulkanValidationFeatures* validationFeatures;
    VkExtensionProperties* instanceExtensions;  // growable arrays (krx/services/StretchyArray.h)
    VkLayerProperties* instanceLayers;
    uint8_t* commandSortBuffer;                 // grown by execution, never shrunk
    uint32_t adapterCount;
    KRXVulkanAdapter adapters[KRX_MAX_ADAPTERS];
};

namespace Zelk::KRX::Vulkan {

KRXVulkanBackendState& backendState();
KRXVulkanBackendServices& backendServices();
// The services' heap, which the backend's own records and arrays come from.
const KRXAllocator* backendHeap();

// Creates the instance when there is none; false when there is still none (no loader, or
// "Vulkan instance creation failed").
bool ensureInstance();

// The published `IKRXRenderBackend` table; device creation and destruction are the device
// side's (krx/vulkan/devices/VulkanDevice.h).
const IKRXRenderBackend& renderBackendTable();

// Logs on category "Vulkan" when the logger module is loaded.
void logVulkan(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Frees the copies `setInstanceConfig` made.
void releaseInstanceConfig();

// Releases what the state owns (instance, messenger, adapters, arrays) and zero-fills it.
void releaseBackendState();

} // namespace Zelk::KRX::Vulkan
