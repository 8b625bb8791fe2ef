#pragma once
// The back end's GPU memory allocator: device memory is taken from Vulkan in blocks per memory
// type (or per pool) and handed out in aligned ranges; large requests get a block of their
// own. It keeps per-heap figures for budgets and statistics, and moves allocations together
// in defragmentation passes. Thread-safe.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>

#include "krx/renderer/Device.h"

struct KRXGpuAllocator;
struct KRXGpuPool;
struct KRXGpuAllocation;
struct KRXGpuDefragmentation;

// The Vulkan entry points the allocator calls; any may be null where stated.
struct KRXGpuAllocatorFunctions {
    PFN_vkAllocateMemory vkAllocateMemory;
    PFN_vkFreeMemory vkFreeMemory;
    PFN_vkMapMemory vkMapMemory;
    PFN_vkUnmapMemory vkUnmapMemory;
    PFN_vkCreateBuffer vkCreateBuffer;
    PFN_vkDestroyBuffer vkDestroyBuffer;
    PFN_vkGetBufferMemoryRequirements vkGetBufferMemoryRequirements;
    PFN_vkBindBufferMemory vkBindBufferMemory;
    PFN_vkGetPhysicalDeviceMemoryProperties2 vkGetPhysicalDeviceMemoryProperties2; // budgets; may be null
    PFN_vkCreateImage vkCreateImage;
    PFN_vkDestroyImage vkDestroyImage;
    PFN_vkGetImageMemoryRequirements vkGetImageMemoryRequirements;
    PFN_vkBindImageMemory vkBindImageMemory;
};

enum KRXGpuAllocatorFlags : uint32_t {
    KRX_GPU_ALLOCATOR_MEMORY_BUDGET = 1,         // heap figures from VK_EXT_memory_budget
    KRX_GPU_ALLOCATOR_BUFFER_DEVICE_ADDRESS = 2, // memory is allocated with the device-address flag
};

struct KRXGpuAllocatorDesc {
    uint32_t flags;
    uint32_t apiVersion;
    VkPhysicalDevice physicalDevice;
    VkDevice device;
    KRXGpuAllocatorFunctions functions;
    VkPhysicalDeviceMemoryProperties memoryProperties;
};

enum KRXGpuMemoryUsage : uint32_t {
    KRX_GPU_MEMORY_USAGE_AUTO = 7,
    KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE = 8,
    KRX_GPU_MEMORY_USAGE_AUTO_PREFER_HOST = 9,
};

enum KRXGpuAllocationFlags : uint32_t {
    KRX_GPU_ALLOCATION_DEDICATED = 0x1,
    KRX_GPU_ALLOCATION_MAPPED = 0x4,
    KRX_GPU_ALLOCATION_HOST_ACCESS_SEQUENTIAL_WRITE = 0x400,
    KRX_GPU_ALLOCATION_HOST_ACCESS_RANDOM = 0x800,
};

struct KRXGpuAllocationCreateInfo {
    uint32_t flags;
    uint32_t usage;
    KRXGpuPool* pool; // null: the allocator's own blocks of the chosen type
};

// Where an allocation lives; `mappedData` is set for mapped allocations.
struct KRXGpuAllocationInfo {
    uint32_t memoryType;
    VkDeviceMemory deviceMemory;
    VkDeviceSize offset;
    VkDeviceSize size;
    void* mappedData;
    void* userData;
    const char* name;
};

enum KRXGpuDefragmentationFlags : uint32_t {
    KRX_GPU_DEFRAGMENTATION_FAST = 0x1,     // only into earlier blocks
    KRX_GPU_DEFRAGMENTATION_BALANCED = 0x2, // also a block's last allocation to a lower offset
    KRX_GPU_DEFRAGMENTATION_FULL = 0x4,     // also any allocation to a lower offset of its block
};

struct KRXGpuDefragmentationInfo {
    uint32_t flags; // one algorithm; none means balanced
    KRXGpuPool* pool; // null: the allocator's own blocks of every type
    VkDeviceSize maxBytesPerPass; // 0: no limit
    uint32_t maxAllocationsPerPass; // 0: no limit
};

enum KRXGpuDefragmentationMoveOperation : uint32_t {
    KRX_GPU_DEFRAGMENTATION_MOVE_COPY = 0,   // the caller copied the contents to the destination
    KRX_GPU_DEFRAGMENTATION_MOVE_IGNORE = 1, // the allocation stays where it is
};

// One planned move: the source allocation and its reserved destination, whose info tells where
// to create and bind the new resource.
struct KRXGpuDefragmentationMove {
    uint32_t operation;
    KRXGpuAllocation* source;
    KRXGpuAllocation* destination;
};

struct KRXGpuDefragmentationPass {
    uint32_t moveCount;
    KRXGpuDefragmentationMove* moves; // owned by the defragmentation, valid until the pass ends
};

struct KRXGpuDefragmentationStats {
    VkDeviceSize bytesMoved;
    VkDeviceSize bytesFreed;
    uint32_t allocationsMoved;
    uint32_t deviceMemoryBlocksFreed;
};

namespace Zelk::KRX::Vulkan {

KRXGpuAllocator* createGpuAllocator(const KRXGpuAllocatorDesc& desc);
// Frees every block that is still held.
void destroyGpuAllocator(KRXGpuAllocator* allocator);

// A pool of its own blocks on one memory type; `allocateNext` (kept by address) is chained
// into every vkAllocateMemory of the pool, e.g. an export record. Null when the type is invalid.
KRXGpuPool* createGpuPool(KRXGpuAllocator* allocator, uint32_t memoryType, const void* allocateNext);
void destroyGpuPool(KRXGpuAllocator* allocator, KRXGpuPool* pool);

// The best memory type among `typeBits` for the usage and flags; VK_ERROR_FEATURE_NOT_PRESENT
// when none has the required properties.
VkResult findMemoryTypeIndex(const KRXGpuAllocator* allocator, uint32_t typeBits,
                             const KRXGpuAllocationCreateInfo& info, uint32_t* memoryType);

VkResult allocateMemory(KRXGpuAllocator* allocator, const VkMemoryRequirements& requirements,
                        const KRXGpuAllocationCreateInfo& info, KRXGpuAllocation** allocation,
                        KRXGpuAllocationInfo* allocationInfo);
void freeMemory(KRXGpuAllocator* allocator, KRXGpuAllocation* allocation);

// A buffer with its memory, bound; `minAlignment` raises the memory alignment.
VkResult createBuffer(KRXGpuAllocator* allocator, const VkBufferCreateInfo& bufferInfo,
                      const KRXGpuAllocationCreateInfo& info, VkDeviceSize minAlignment, VkBuffer* buffer,
                      KRXGpuAllocation** allocation, KRXGpuAllocationInfo* allocationInfo);
void destroyBuffer(KRXGpuAllocator* allocator, VkBuffer buffer, KRXGpuAllocation* allocation);

// An image with its memory, bound.
VkResult createImage(KRXGpuAllocator* allocator, const VkImageCreateInfo& imageInfo,
                     const KRXGpuAllocationCreateInfo& info, VkImage* image, KRXGpuAllocation** allocation,
                     KRXGpuAllocationInfo* allocationInfo);
VkResult bindBufferMemory(KRXGpuAllocator* allocator, const KRXGpuAllocation* allocation, VkBuffer buffer);
VkResult bindImageMemory(KRXGpuAllocator* allocator, const KRXGpuAllocation* allocation, VkImage image);

void getAllocationInfo(const KRXGpuAllocator* allocator, const KRXGpuAllocation* allocation,
                       KRXGpuAllocationInfo* info);
void setAllocationUserData(KRXGpuAllocator* allocator, KRXGpuAllocation* allocation, void* userData);
// The size of the device memory block that holds the allocation.
VkDeviceSize allocationBlockSize(const KRXGpuAllocation* allocation);

// Allocations of the pool fail with VK_ERROR_OUT_OF_DEVICE_MEMORY once its allocations would
// exceed `bytes` (0: no limit), so tests can drive memory pressure on any device.
void setGpuPoolLimitForTesting(KRXGpuAllocator* allocator, KRXGpuPool* pool, VkDeviceSize bytes);

// Defragmentation: begin, then passes until a pass begins with nothing to move (VK_SUCCESS) or
// ends reporting completion (VK_SUCCESS); VK_INCOMPLETE means another pass may move more.
// Moves are carried out by the caller between the begin and the end of their pass.
VkResult beginDefragmentation(KRXGpuAllocator* allocator, const KRXGpuDefragmentationInfo& info,
                              KRXGpuDefragmentation** defragmentation);
VkResult beginDefragmentationPass(KRXGpuDefragmentation* defragmentation, KRXGpuDefragmentationPass* pass);
VkResult endDefragmentationPass(KRXGpuDefragmentation* defragmentation, KRXGpuDefragmentationPass* pass);
void endDefragmentation(KRXGpuDefragmentation* defragmentation, KRXGpuDefragmentationStats* stats);

void setCurrentFrameIndex(KRXGpuAllocator* allocator, uint32_t frameIndex);
uint32_t currentFrameIndex(const KRXGpuAllocator* allocator);

// One record per heap. Without the budget extension the budget is 80 % of the heap's size
// and the usage is the bytes of this allocator's blocks on the heap.
void getHeapBudgets(KRXGpuAllocator* allocator, KRXGpuHeapBudget* budgets);
void calculateStatistics(KRXGpuAllocator* allocator, KRXGpuTotalStatistics* statistics);

} // namespace Zelk::KRX::Vulkan
