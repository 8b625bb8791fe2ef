#pragma once
// The back end's GPU memory allocator: device memory is taken from Vulkan in blocks per memory
// type (or per pool) and handed out in aligned ranges; large requests get a block of their
// own. It keeps per-heap figures for budgets and statistics. Thread-safe.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>

#include "krx/Device.h"

struct KRXGpuAllocator;
struct KRXGpuPool;
struct KRXGpuAllocation;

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

void getAllocationInfo(const KRXGpuAllocator* allocator, const KRXGpuAllocation* allocation,
                       KRXGpuAllocationInfo* info);

void setCurrentFrameIndex(KRXGpuAllocator* allocator, uint32_t frameIndex);
uint32_t currentFrameIndex(const KRXGpuAllocator* allocator);

// One record per heap. Without the budget extension the budget is 80 % of the heap's size
// and the usage is the bytes of this allocator's blocks on the heap.
void getHeapBudgets(KRXGpuAllocator* allocator, KRXGpuHeapBudget* budgets);
void calculateStatistics(KRXGpuAllocator* allocator, KRXGpuTotalStatistics* statistics);

} // namespace Zelk::KRX::Vulkan
