#pragma once
// "IKRXRenderDeviceHelper": finds a render back end by name, lists and inspects its adapters
// through the adapter and device visitors, and creates or destroys devices at renderer slots.
// Part of the renderer module, whose entry runs `krxRenderDeviceHelperModuleEntry`.
#include <cstddef>
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/renderer/RenderBackend.h"
#include "krx/renderer/Renderer.h"

// One property request (or extension-chain entry) handed to the visitors: the visitor that
// knows `typeId` fills the caller's record at `data`, never more than `size` bytes.
struct KRXChainEntry {
    uint64_t typeId;
    uint64_t size;
    void* data;
};
static_assert(sizeof(KRXChainEntry) == 24);
// The graphics layer's name for the same item.
using KRXAdapterQuery = KRXChainEntry;

constexpr uint64_t KRX_ADAPTER_TYPE_ID = 0xD8991BDD3EB9139Aull;

// Adapter properties as the renderer's visitors fill them (944 bytes); the first 48 bytes are
// the description of a device on this adapter, as `createDevice` takes it.
struct KRXAdapter {
    KRXDeviceDesc device;        // adapter index; one graphics queue; compute and transfer when present
    KRXAdapterDesc desc;         // the back end's enumeration entry: name, vendor, queue counts
    uint32_t deviceType;         // adapter query 6 (KRXAdapterType)
    KRXAdapterDriver driver;     // adapter query 7
    KRXAdapterFeatures features; // adapter query 0
    KRXAdapterSubgroup subgroup; // adapter query 5
    uint32_t reserved660;
    KRXAdapterHeaps heaps;       // adapter query 2
    uint64_t sparseTileSize;     // adapter query 4
    float timestampPeriod;       // adapter query 1
    uint32_t maxRayRecursionDepth; // adapter query 3
};
static_assert(sizeof(KRXAdapter) == 944);
static_assert(offsetof(KRXAdapter, desc) == 48 && offsetof(KRXAdapter, driver) == 84);
static_assert(offsetof(KRXAdapter, features) == 600 && offsetof(KRXAdapter, heaps) == 664);
static_assert(offsetof(KRXAdapter, sparseTileSize) == 928 && offsetof(KRXAdapter, maxRayRecursionDepth) == 940);

// Listener records under "KRXAdapterVisitor" and "KRXDeviceVisitor" (16 bytes each). A visitor
// fills the requests whose type id it knows and leaves the others alone.
struct KRXAdapterVisitor {
    void* userData;
    int32_t (*visit)(void* userData, const IKRXRenderBackend* backend, uint32_t adapterIndex, uint32_t count,
                     const KRXChainEntry* requests);
};
struct KRXDeviceVisitor {
    void* userData;
    int32_t (*visit)(void* userData, KRXDevice* device, uint32_t count, const KRXChainEntry* requests);
};

enum KRXBackendKind : uint32_t {
    KRX_BACKEND_DEFAULT = 0,
    KRX_BACKEND_VULKAN = 1,
    KRX_BACKEND_METAL = 2,
    KRX_BACKEND_WEBGPU = 3,
};

// `selectAdapter` preferences; 4 to 11 name the adapter of index preference - 4.
enum KRXAdapterPreference : uint32_t {
    KRX_PREFER_DEFAULT = 0, // a discrete GPU
    KRX_PREFER_INTEGRATED = 1,
    KRX_PREFER_DISCRETE = 2,
    KRX_PREFER_PROCESSOR = 3,
    KRX_PREFER_ADAPTER_0 = 4,
};

struct IKRXRenderDeviceHelper {
    const IKRXRenderBackend* (*getRenderBackend)(uint32_t kind);
    uint32_t (*getAdapterCount)(const IKRXRenderBackend* backend);
    uint32_t (*selectAdapter)(const IKRXRenderBackend* backend, uint32_t preference);
    // Its callers also know it as `queryAdapter` and `visitAdapter`.
    int32_t (*forEachAdapter)(const IKRXRenderBackend* backend, uint32_t adapterIndex, uint32_t count,
                              const KRXChainEntry* requests);
    // Also known as `visitDevice`.
    int32_t (*forEachDevice)(uint32_t slot, uint32_t count, const KRXChainEntry* requests);
    KRXDevice* (*createDevice)(uint32_t slot, const IKRXRenderBackend* backend, const KRXDeviceDesc* desc);
    // Also known as `destroyDevice`: takes a mask of renderer slots.
    void (*destroyDevices)(uint32_t slotMask);
};
static_assert(sizeof(IKRXRenderDeviceHelper) == 56);

// Registers "IKRXRenderDeviceHelper" and the renderer's two visitors (phase 0), withdraws them
// (phase 1); run by the renderer module's entry.
void krxRenderDeviceHelperModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
