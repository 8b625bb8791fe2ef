#pragma once
// "IKRXRenderer": the engine's gateway to up to 8 devices, the pools of command lists and
// resource contexts, and 64 submission slots served by the "Vumo Render Thread".
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/renderer/RendererObjects.h"

struct KRXUploadAllocator;

using KRXSubmissionTicket = uint64_t;

enum KRXSubmissionState : uint32_t {
    KRX_SUBMISSION_NONE = 0,
    KRX_SUBMISSION_QUEUED = 1,
    KRX_SUBMISSION_EXECUTING = 2,
    KRX_SUBMISSION_EXECUTED = 3,
    KRX_SUBMISSION_COMPLETE = 4,
};

constexpr uint64_t KRX_DEVICE_RENDERER_ID = 0x8617340a762305c4ull;
constexpr uint32_t KRX_MAX_DEVICES = 8;
constexpr uint32_t KRX_SUBMISSION_SLOTS = 64;
constexpr uint32_t KRX_POOL_CAPACITY = 8192;

// The device-side table the renderer drives; every operation takes `userData` first.
struct KRXDeviceRenderer {
    void (*attach)(void* userData, uint32_t slot);
    void (*detach)(void* userData);
    void (*execute)(void* userData, uint32_t submission, uint32_t listCount, KRXCommandList* const* lists,
                    uint32_t contextCount, KRXResourceContext* const* contexts);
    int32_t (*isComplete)(void* userData, uint32_t submission);
    void* unused4;
    void (*retire)(void* userData, uint32_t submission);
    // Only device 0's is used; a resource context caches it until its recording is cleared.
    const KRXUploadAllocator* (*getUploadAllocator)(void* userData, KRXZoneAllocator* executionArena);
    void* userData;
};

struct KRXAllocator;
struct KRXPipelineCacheBlob;
struct KRXTileExtent;
struct KRXImageFormatLimits;
struct KRXFormatFeatures;

// The one description of a device object (96 bytes), made by a render back end and held by the
// renderer and every caller: twelve slots, each operation taking `userData` (the back end's
// device record) first. The renderer uses `queryInterface` alone.
struct KRXDevice {
    void* (*queryInterface)(void* userData, uint64_t interfaceId);
    void* (*createSwapchain)(void* userData, const void* window);
    void (*destroySwapchain)(void* userData, void* swapchain);
    const void* (*getBackend)(void* userData);
    void (*getPipelineCacheData)(void* userData, const KRXAllocator* allocator, KRXPipelineCacheBlob* out);
    void (*getSparseTileSize)(void* userData, uint32_t textureType, uint32_t pixelFormat, uint32_t samples,
                              KRXTileExtent* out);
    void (*waitSemaphore)(void* userData, uint32_t semaphore, uint64_t value);
    void (*signalSemaphore)(void* userData, uint32_t semaphore, uint64_t value);
    void* userData;
    int32_t (*getImageFormatLimits)(void* userData, uint32_t textureType, uint32_t pixelFormat, uint32_t usage,
                                    KRXImageFormatLimits* out);
    int32_t (*getFormatFeatures)(void* userData, uint32_t pixelFormat, KRXFormatFeatures* out);
    uint32_t (*getAdapterIndex)(void* userData);
};
static_assert(sizeof(KRXDevice) == 96);

struct KRXResourceLayoutDesc {
    uint32_t paramCount;
    const uint64_t* params;
};

struct IKRXRenderer {
    uint32_t (*getOrCreateResourceLayout)(const KRXResourceLayoutDesc* desc);
    void (*acquireCommandLists)(uint32_t count, KRXCommandList** out);
    void (*acquireResourceContexts)(uint32_t count, KRXResourceContext** out);
    void (*registerDevice)(uint32_t slot, KRXDevice* device);
    void (*unregisterDevice)(uint32_t slot);
    bool (*getReadbackResult)(uint32_t handle, uint32_t deviceSlot, void* out);
    void (*disposeReadback)(uint32_t handle, uint32_t deviceSlot);
    KRXDevice* (*getDevice)(uint32_t slot);
    KRXSubmissionTicket (*submitAndWait)(uint32_t contextCount, KRXResourceContext* const* contexts,
                                         uint32_t listCount, KRXCommandList* const* lists);
    void (*noop)();
    void (*waitIdle)();
    KRXSubmissionTicket (*submit)(uint32_t contextCount, KRXResourceContext* const* contexts, uint32_t listCount,
                                  KRXCommandList* const* lists);
    uint32_t (*getSubmissionState)(KRXSubmissionTicket ticket);
    void (*waitSubmission)(KRXSubmissionTicket ticket, uint32_t wanted);
    void (*getResourceLayout)(uint32_t index, uint32_t* paramCount, const uint64_t** params);
};
static_assert(sizeof(IKRXRenderer) == 120);

// A listener record under "IKRXDeviceUnregisterInterface".
struct KRXDeviceUnregisterListener {
    void* userData;
    void (*callback)(void* userData, uint32_t slot, KRXDevice* device);
};

void krxRendererModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {
// Committed elements of the two pools (sentinel included), for checks of their growth.
uint32_t committedCommandLists();
uint32_t committedResourceContexts();
} // namespace Zelk::KRX
