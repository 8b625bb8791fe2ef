#pragma once
// "IKRXPushContext" (module 27): what one frame records outside the render graph's own objects.
// A push context holds a resource context and a command list (acquired on first use), the views
// the frame's passes declare for culling, and a cache of the resource lists it last built for a
// material's render pipelines; it draws full-screen triangles and dispatches compute grids per
// pipeline, with constants in 64 KiB upload buffers cut at 256-byte steps.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/resources/ResourceContext.h"

struct KRXRenderCamera;
struct KRXRenderPipeline;
struct KRXResourceListLayoutRecord;
struct KRXStateContextRecord;
struct KRXMaterial;
struct KRXPushContext;

// A view a pass declares; the culling camera, when set, stands in for the camera's matrices.
struct KRXPushView {
    KRXRenderCamera* camera;
    KRXRenderCamera* cullingCamera;
    uint32_t reserved;
    uint32_t requiredMask;
    uint32_t anyMask;
    uint32_t excludeMask;
    uint8_t extra[72]; // kept unchanged for the view's producer
};
static_assert(sizeof(KRXPushView) == 104);

struct KRXPushViewList {
    uint32_t count;
    KRXPushView* views;
    void** userData;
};

struct KRXBindingCacheEntry {
    uint32_t list;
    uint32_t unused[2];
};

struct KRXBindingCache {
    KRXBindingCacheEntry lists[8];
    const KRXResourceListLayoutRecord* layouts[8];
    uint64_t providers[64];
};

struct KRXProviderUpdate {
    uint32_t index; // below 64
    uint64_t value;
};

// Nodes carry the binding followed by the next node; new nodes go to the front.
struct KRXResourceBindingLists {
    void* textures;
    void* buffers;
    void* samplers;
    void* accelerationStructures;
};

struct KRXPushContext {
    KRXResourceContext* (*getResourceContext)(KRXPushContext* self);
    KRXCommandList* (*getCommandList)(KRXPushContext* self);
    KRXStateContextRecord* (*createImmediateStateContext)(KRXPushContext* self);
    KRXStateContextRecord* (*createStreamedStateContext)(KRXPushContext* self);
    KRXBindingCache* (*addView)(KRXPushContext* self, const KRXPushView* view, void* userData);
    void (*getViews)(KRXPushContext* self, KRXPushViewList* out);
    void (*drawFullscreen)(KRXPushContext* self, KRXMaterial* material, uint32_t updateCount,
                           const KRXProviderUpdate* updates, uint64_t sortKey);
    void (*dispatchCompute)(KRXPushContext* self, uint32_t x, uint32_t y, uint32_t z, KRXMaterial* material,
                            uint32_t updateCount, const KRXProviderUpdate* updates, uint64_t sortKey);
    KRXPushContext* instance;
    KRXResourceContext* resourceContext;
    KRXCommandList* commandList;
    const KRXRenderPipeline* currentPipeline;
    uint32_t uploadBuffer;
    uint8_t* uploadData;
    uint32_t uploadCapacity;
    uint32_t uploadOffset;
    KRXResourceBindingLists bindingLists;
    KRXBindingCache bindingCache;
    KRXPushView* views;           // growable arrays, parallel
    void** viewUserData;
    KRXBindingCache* viewCaches;
};

struct IKRXPushContext {
    KRXPushContext* (*createPushContext)();
    void (*destroyPushContext)(KRXPushContext* context);
};
static_assert(sizeof(IKRXPushContext) == 16);

constexpr uint32_t KRX_UPLOAD_BUFFER_BYTES = 65536;

void krxPushContextModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
