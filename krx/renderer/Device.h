#pragma once
// What a render device hands out beside its renderer table: the typed view of the device
// object's twelve slots, and the sub-interfaces and records `queryInterface` answers by id.
#include <cstdint>

#include "krx/services/Memory.h"
#include "krx/renderer/Renderer.h"

constexpr uint64_t KRX_DEVICE_MEMORY_STATS_ID = 0x2002d177dd28494bull;
constexpr uint64_t KRX_DEVICE_EXTENSION_QUERY_ID = 0x25aec55fa856cad8ull;
constexpr uint64_t KRX_SPARSE_POOL_USAGE_ID = 0x57a974f7adcce5c7ull;
constexpr uint64_t KRX_TEXTURE_EVICTION_ID = 0x62fad0ff1f901ad4ull;
constexpr uint64_t KRX_DEFRAGMENTATION_ID = 0xbb86b6e430ed62b3ull;
constexpr uint64_t KRX_DEVICE_CAPABILITIES_ID = 0xf3b00206438e0da0ull;

// Eleven capability words, in this order.
struct KRXDeviceCapabilities {
    uint32_t rayTracingPipeline;
    uint32_t rayQuery;
    uint32_t reserved2;
    uint32_t geometryShader;
    uint32_t tessellationShader;
    uint32_t meshShader;
    uint32_t taskShader;
    uint32_t sparseResidency2D;
    uint32_t sparseResidency3D;
    uint32_t reserved9;
    uint32_t transientAttachments;
};
static_assert(sizeof(KRXDeviceCapabilities) == 44);

struct KRXImageFormatLimits {
    uint32_t maxWidth;
    uint32_t maxHeight;
    uint32_t maxDepth;
    uint32_t maxMipLevels;
    uint32_t maxArrayLayers;
    uint32_t sampleCounts; // bits 1, 2, 4, 8, 16
    uint64_t maxResourceSize;
};

struct KRXFormatFeatures {
    uint32_t linearTiling;
    uint32_t optimalTiling;
    uint32_t buffer;
};

// `KRXSparsePoolUsage`: one record per block of the device's sparse page pool.
struct KRXSparseBlockUsage {
    uint64_t blockBytes;
    uint64_t usedBytes;
};
struct KRXSparsePoolUsage {
    const KRXSparseBlockUsage* blocks;
    uint32_t count;
};

struct KRXTileExtent {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

// `getPipelineCacheData`'s result: header fields, then the buffer holding header and data.
struct KRXPipelineCacheBlob {
    uint32_t vendorID;
    uint32_t deviceID;
    uint32_t driverVersion;
    uint32_t zero;
    uint64_t totalSize; // data + 32, or 0 without data
    void* data;
};
static_assert(sizeof(KRXPipelineCacheBlob) == 32);

// Statistics of GPU memory, per memory type, per heap and in total.
struct KRXGpuStatistics {
    uint32_t blockCount;
    uint32_t allocationCount;
    uint64_t blockBytes;
    uint64_t allocationBytes;
};

struct KRXGpuDetailedStatistics {
    KRXGpuStatistics statistics;
    uint32_t unusedRangeCount;
    uint64_t allocationSizeMin; // all ones without allocations
    uint64_t allocationSizeMax;
    uint64_t unusedRangeSizeMin; // all ones without unused ranges
    uint64_t unusedRangeSizeMax;
};

struct KRXGpuTotalStatistics {
    KRXGpuDetailedStatistics memoryType[32];
    KRXGpuDetailedStatistics memoryHeap[16];
    KRXGpuDetailedStatistics total;
};

// One heap's figures: what this device holds there, its usage and the budget for it.
struct KRXGpuHeapBudget {
    KRXGpuStatistics statistics;
    uint64_t usage;
    uint64_t budget;
};

struct IKRXDeviceMemoryStats {
    void* device;
    // One record per memory heap of the device.
    void (*getHeapBudgets)(void* device, KRXGpuHeapBudget* budgets);
    void (*calculateStatistics)(void* device, KRXGpuTotalStatistics* statistics);
};

// A defragmentation request: algorithm 0 none, 1 fast, 3 full, any other value balanced.
struct KRXDefragmentationRequest {
    uint32_t algorithm;
    uint32_t maxAllocationsPerPass; // 0: no limit
    uint64_t maxBytesPerPass;       // 0: no limit
};
static_assert(sizeof(KRXDefragmentationRequest) == 16);

// Defragmentation and sparse page defragmentation requests, taken by the next execution; a
// later request replaces one not yet taken. Any thread.
struct IKRXDefragmentation {
    void* device;
    void (*requestDefragmentation)(void* device, const KRXDefragmentationRequest* request);
    void (*requestSparseDefragmentation)(void* device, const uint32_t* request); // non-zero: run
};

// Textures moved to host memory under memory pressure. Any thread.
struct IKRXTextureEviction {
    void* device;
    // An evicted texture is moved back at the next execution; others are ignored.
    void (*requestPromotion)(void* device, uint32_t texture);
    // Without `handles`, `*count` becomes the number of evicted textures; with them, up to
    // `*count` handles are copied and a smaller `*count` is raised to that number.
    void (*getEvictedTextures)(void* device, uint64_t* count, uint32_t* handles);
};

struct IKRXDeviceExtensionQuery {
    void* device;
    uint32_t (*isExtensionEnabled)(void* device, const char* name);
};

// A record under "IKRXDeviceLostInterface"; called once per device, when it is first reported lost.
struct KRXDeviceLostEvent {
    void* device; // the back end's device record
    uint32_t rendererSlot;
    uint64_t reserved; // 0
};
struct KRXDeviceLostListener {
    void* userData;
    void (*callback)(void* userData, const KRXDeviceLostEvent* event);
};


