#pragma once
// "IKRXRenderBackend": the table of a render back end. Every back end adds it as a listener
// record under that name; the first one loaded is also the registered default. With it come
// the records of adapter enumeration and adapter queries, and the description of a device.
// The 944-byte adapter record and the query items are the device helper's
// (krx/renderer/RenderDeviceHelper.h).
#include <cstddef>
#include <cstdint>

struct KRXDevice; // krx/renderer/Renderer.h

constexpr uint32_t KRX_MAX_ADAPTERS = 8;

// One entry of `enumerateAdapters` (32 bytes); the name lives in the back end's adapter record
// and stays valid while the back end is loaded.
struct KRXAdapterDesc {
    const char* name;
    uint32_t vendorID;
    uint32_t deviceID;
    uint32_t driverVersion;
    uint32_t graphicsQueueCount; // each clamped to 16
    uint32_t computeQueueCount;
    uint32_t transferQueueCount;
};
static_assert(sizeof(KRXAdapterDesc) == 32);

// The `kind` argument of `getAdapterInfo` and the record each kind writes.
enum KRXAdapterInfoType : uint32_t {
    KRX_ADAPTER_INFO_FEATURES = 0,          // KRXAdapterFeatures
    KRX_ADAPTER_INFO_TIMESTAMP_PERIOD = 1,  // float
    KRX_ADAPTER_INFO_MEMORY_HEAPS = 2,      // KRXAdapterHeaps
    KRX_ADAPTER_INFO_MAX_RAY_RECURSION = 3, // u32
    KRX_ADAPTER_INFO_SPARSE_TILE_BYTES = 4, // u64
    KRX_ADAPTER_INFO_SUBGROUP = 5,          // KRXAdapterSubgroup
    KRX_ADAPTER_INFO_TYPE = 6,              // u32, KRXAdapterType
    KRX_ADAPTER_INFO_DRIVER = 7,            // KRXAdapterDriver
    KRX_ADAPTER_INFO_INT64_ATOMICS = 8,     // 2 × u32
    KRX_ADAPTER_INFO_SHADER_INTERLOCK = 9,  // 3 × u32
    KRX_ADAPTER_INFO_PAGEABLE_MEMORY = 10,  // u32
    KRX_ADAPTER_INFO_LIMITS = 11,           // VkPhysicalDeviceLimits
    KRX_ADAPTER_INFO_MAX_RAY_DISPATCH = 12, // u32
    KRX_ADAPTER_INFO_WIDE_LINES = 13,       // u32
    KRX_ADAPTER_INFO_INDIRECT = 14,         // KRXAdapterIndirect
    KRX_ADAPTER_INFO_LUID = 15,             // u64
    KRX_ADAPTER_INFO_UUID = 16,             // 16 bytes
    KRX_ADAPTER_INFO_VULKAN12_FEATURES = 17, // 47 × u32
    KRX_ADAPTER_INFO_VULKAN13_FEATURES = 18, // 15 × u32
    KRX_ADAPTER_INFO_UNSUPPORTED = 19,       // 84 bytes zero-filled, answer -1
};

enum KRXAdapterType : uint32_t {
    KRX_ADAPTER_OTHER = 0,
    KRX_ADAPTER_INTEGRATED = 1,
    KRX_ADAPTER_DISCRETE = 2,
    KRX_ADAPTER_VIRTUAL = 3,
    KRX_ADAPTER_CPU = 4,
};

// Kind 0: eleven flags, 0 or 1.
struct KRXAdapterFeatures {
    uint32_t rayTracingPipeline;
    uint32_t rayQuery;
    uint32_t conservativeRasterization;
    uint32_t geometryShader;
    uint32_t tessellationShader;
    uint32_t meshShader;
    uint32_t taskShader;
    uint32_t sparseTextures2D;
    uint32_t sparseTextures3D;
    uint32_t transformFeedback;
    uint32_t transientTextures;
};
static_assert(sizeof(KRXAdapterFeatures) == 44);

// Kind 5.
struct KRXAdapterSubgroup {
    uint32_t size;
    uint32_t supportedStages;
    uint32_t supportedOperations;
    uint32_t quadOperationsInAllStages;
};

// Kind 2: the memory heaps (at most 16).
struct KRXAdapterHeap {
    uint64_t size;
    uint32_t deviceLocal;
};
struct KRXAdapterHeaps {
    uint32_t count;
    KRXAdapterHeap heaps[16];
};
static_assert(sizeof(KRXAdapterHeaps) == 264);

// Kind 7.
struct KRXAdapterDriver {
    uint32_t driverID;
    char name[256];
    char info[256];
};
static_assert(sizeof(KRXAdapterDriver) == 516);

// Kind 14.
struct KRXAdapterIndirect {
    uint32_t one;
    uint32_t drawIndirectCount;
    uint64_t reserved[2];
    uint32_t alsoOne;
};

// The argument of `createDevice` (48 bytes), also the first part of the 944-byte adapter record
// the renderer's visitors fill (`KRXAdapter`, krx/renderer/RenderDeviceHelper.h).
// Pipeline cache data shorter than 32 bytes counts as none (the cache file is read instead).
struct KRXDeviceDesc {
    uint64_t reserved;
    uint32_t adapterIndex;
    uint32_t reserved2;
    uint64_t initialPipelineCacheSize;
    const void* initialPipelineCacheData;
    uint32_t graphicsQueueCount;
    uint32_t computeQueueCount;
    uint32_t transferQueueCount;
    uint32_t reserved3;
};
static_assert(sizeof(KRXDeviceDesc) == 48);

struct IKRXRenderBackend {
    const char* (*getName)();
    void (*setValidationEnabled)(uint32_t enabled);
    // `adapters` has room for KRX_MAX_ADAPTERS entries.
    void (*enumerateAdapters)(uint32_t* count, KRXAdapterDesc* adapters);
    // 0 success, -1 a kind this back end does not supply, -2 an adapter index of 8 or more.
    int32_t (*getAdapterInfo)(uint32_t adapterIndex, uint32_t kind, void* out);
    void (*createDevices)(uint32_t count, const KRXDeviceDesc* descs, KRXDevice** out);
    void (*destroyDevices)(uint32_t count, KRXDevice* const* devices);
    KRXDevice* (*createDevice)(const KRXDeviceDesc* desc);
};
static_assert(sizeof(IKRXRenderBackend) == 56);
