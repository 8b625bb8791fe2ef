#pragma once
// A Vulkan render device: its record, its queues and the operations through which the back
// end's tables create, adopt and destroy it. The device object the engine holds is the
// record's `object` (krx/renderer/Device.h's `KRXDevice`, slot 8 pointing back at the record).
#include <cstdint>

#include "krx/renderer/Device.h"
#include "krx/renderer/RenderBackend.h"
#include "krx/vulkan/devices/Extensions.h"
#include "krx/vulkan/utilities/HashMap.h"
#include "krx/vulkan/memory/MemoryAllocator.h"
#include "krx/vulkan/submissions/ObjectPool.h"
#include "krx/vulkan/residency/SparsePagePool.h"
#include "krx/vulkan/submissions/SubmissionSlot.h"
#include "krx/vulkan/VulkanAdapter.h"
#include "krx/vulkan/VulkanBackendUtils.h"

constexpr uint32_t KRX_VK_QUEUES_PER_CLASS = 16;
constexpr uint32_t KRX_VK_MAX_WAITS = 8;
constexpr uint32_t KRX_VK_NO_RENDERER_SLOT = 0xFFFFFFFF;

// One queue of a class and what its next submission carries.
struct KRXQueueRecord {
    uint32_t submitted; // submitted during the current execution
    VkQueue queue;      // null when the queue does not exist
    VkCommandBuffer commandBuffer;
    uint32_t waitCount;
    VkSemaphore timeline;
    uint64_t timelineValue; // the last value signalled
    VkSemaphore waits[KRX_VK_MAX_WAITS];
    uint64_t waitValues[KRX_VK_MAX_WAITS];
    VkSemaphore extraSignal;
    uint64_t extraSignalValue;
    VkSemaphore sparseTimeline;
    uint64_t sparseTimelineValue;
};

struct KRXQueueClass {
    uint32_t count;
    uint32_t family;
    KRXQueueRecord queues[KRX_VK_QUEUES_PER_CLASS];
};

// A growable descriptor pool: the sets of one layout, taken from Vulkan pools made on demand,
// each twice the size of the one before (krx/vulkan/resources/DescriptorPools.h).
struct KRXVkDescriptorPoolRecord {
    VkDescriptorSetLayout layout;
    uint32_t maxSets; // of the next VkDescriptorPool
    uint32_t poolSizeCount;
    VkDescriptorPoolSize poolSizes[9];
    VkDescriptorPoolCreateFlags flags;
    int32_t lock;
    VkDescriptorPool* pools; // growable arrays (krx/vulkan/devices/DeviceArrays.h)
    VkDescriptorSet* freeSets;
    uint32_t remaining; // sets still to be had from the newest VkDescriptorPool
};

// The device's descriptor pools by handle, (generation << 24) | index; index 0 is never used.
// Records live apart from the array, so a record stays put while the array grows.
struct KRXVkDescriptorPoolTable {
    int32_t lock;
    KRXVkDescriptorPoolRecord** records; // growable arrays, parallel
    uint8_t* generations;
    uint32_t* freeHandles;
};

// The device's bookkeeping of one readback, kept in the readback manager's per-device scratch:
// the staging buffer the copy lands in and how to release it.
struct KRXVkReadbackStaging {
    VkBuffer buffer;
    KRXGpuAllocation* allocation;
    KRXGpuAllocator* allocator;
    int32_t* allocationLock;
    VkDeviceMemory memory;
    uint64_t offset; // of the data in the memory
    uint64_t size;
    void* mapped;
    uint32_t memoryType;
    uint32_t reserved[5];
};
static_assert(sizeof(KRXVkReadbackStaging) == 88);

// Per-execution counters: draws (6 kinds), dispatches (2), two unused, buffers and textures
// created and destroyed, pipelines created, resource lists created and destroyed.
enum KRXVkStatistic : uint32_t {
    KRX_VK_STAT_DRAWS = 0,
    KRX_VK_STAT_DRAWS_INDEXED = 1,
    KRX_VK_STAT_DISPATCHES = 6,
    KRX_VK_STAT_BUFFERS_CREATED = 10,
    KRX_VK_STAT_BUFFERS_DESTROYED = 11,
    KRX_VK_STAT_TEXTURES_CREATED = 12,
    KRX_VK_STAT_TEXTURES_DESTROYED = 13,
    KRX_VK_STAT_PIPELINES_CREATED = 14,
    KRX_VK_STAT_LISTS_CREATED = 15,
    KRX_VK_STAT_LISTS_DESTROYED = 16,
};
constexpr uint32_t KRX_VK_STATISTIC_COUNT = 17;

struct KRXVulkanDevice {
    KRXDevice object; // what the engine holds; `object.userData` is this record
    KRXVulkanInstanceTable instanceTable;
    KRXVulkanDeviceTable deviceTable;
    uint32_t rendererSlot; // KRX_VK_NO_RENDERER_SLOT while not attached; also the resource layer
    KRXVulkanDeviceExtensionFlags extensions;
    KRXVulkanFeatureBlock features;
    uint32_t lost;
    uint32_t external; // made from host objects: owns its adapter, not the VkDevice or the cache
    uint32_t adapterIndex;
    VkInstance instance;
    VkDevice device;
    KRXGpuAllocator* allocator;
    VkPipelineCache pipelineCache;
    uint32_t ownsPipelineCache; // made here: destroyed with the device, adopted or not
    KRXVulkanAdapter* adapter;
    KRXVulkanObjectPool* objectPool;
    KRXQueueClass queueClasses[3]; // graphics, compute, transfer
    uint32_t familyCount;
    uint32_t families[3]; // distinct families in use, in class order
    VkSampler defaultSampler;
    VkDescriptorSetLayout emptySetLayout;
    VkDescriptorSetLayout constantBufferSetLayout;
    KRXVkDescriptorPoolTable descriptorPools;
    uint32_t defaultDescriptorPoolHandle; // the constant-buffer sets' pool
    KRXSubmissionSlot slots[KRX_SUBMISSION_SLOTS];
    // Sub-interfaces handed out by `queryInterface`, refilled on every query.
    KRXDeviceRenderer rendererInterface;
    IKRXDeviceMemoryStats memoryStatsInterface;
    IKRXDeviceExtensionQuery extensionQueryInterface;
    IKRXTextureEviction textureEvictionInterface;
    IKRXDefragmentation defragmentationInterface;
    KRXDeviceCapabilities capabilities;
    int32_t requestLock;
    KRXDefragmentationRequest pendingDefragmentation;
    uint32_t pendingSparseDefragmentation;
    int32_t allocationLock;
    int32_t deferredCreationLock;
    uint32_t statistics[KRX_VK_STATISTIC_COUNT];
    uint64_t ignoredStateBits;
    uint32_t frameCounter;
    KRXGpuPool* texturePool;
    uint32_t promotionMemoryType;
    KRXGpuPool* evictionPool;
    uint32_t evictionMemoryType;
    KRXGpuPool* exportablePool;
    VkExportMemoryAllocateInfo exportAllocateInfo;
    // Textures moved to the eviction pool, and those of them whose promotion was requested
    // (growable arrays of handles, under `evictionLock`).
    int32_t evictionLock;
    uint32_t* evictedTextures;
    uint32_t* promotionRequests;
    // Vertex-input layouts of input assemblies, found by hash, kept while the device lives.
    uint64_t* vertexLayoutHashes; // growable arrays (krx/vulkan/devices/DeviceArrays.h), parallel
    struct KRXVkVertexLayout* vertexLayouts;
    // Render passes by the hash of their attachments (and, for the passes commands begin, their
    // load and store operations), kept while the device lives.
    uint64_t* renderPassKeys; // growable arrays, parallel
    VkRenderPass* renderPasses;
    // Graphics pipeline variants: the map gives a variant key's index into `pipelines`. Each
    // execution publishes the variants it made when it ends; a variant stays until its pipeline
    // handle is destroyed. Pipeline records take their ids from `nextPipelineId`, never reused.
    KRXHashMap pipelineMap;
    struct KRXVkPipelineVariant* pipelines; // growable array
    uint32_t nextPipelineId;
    // Back buffers acquired since the last execution, whose textures it creates first (under
    // `deferredCreationLock`).
    struct KRXBackBuffer** pendingBackBuffers;
    // Sparse residency: the page pool, what a block without memory tries first (steps of the
    // memory-pressure code, null while the device has none) and the usage record of its query.
    KRXSparsePagePool sparsePool;
    KRXSparseMemoryRetry sparseMemoryRetry;
    KRXSparseBlockUsage* sparseUsage; // growable array
    KRXSparsePoolUsage sparseUsageRecord;
};

namespace Zelk::KRX::Vulkan {

// `IKRXRenderBackend` slots 4 to 6.
void createDevices(uint32_t count, const KRXDeviceDesc* descs, KRXDevice** out);
void destroyDevices(uint32_t count, KRXDevice* const* devices);
KRXDevice* createDevice(const KRXDeviceDesc* desc);

// `IKRXVulkanBackendUtils`: devices over the host's Vulkan objects, and what a device holds.
void createDeviceFromVulkanHandles(const KRXVulkanDeviceDesc* desc, KRXDevice** out);
void createDeviceFromVulkanDesc(const KRXVulkanDeviceDesc2* desc, KRXDevice** out);
void getVulkanDeviceInfo(KRXDevice* device, KRXVulkanDeviceInfo* out);

// The record behind a device object.
KRXVulkanDevice* vulkanDevice(KRXDevice* device);

// Marks the device lost once and tells the "IKRXDeviceLostInterface" listeners.
void reportDeviceLost(void* device);

} // namespace Zelk::KRX::Vulkan
