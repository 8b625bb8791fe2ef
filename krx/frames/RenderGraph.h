#pragma once
// "IKRXRenderGraph" (module 30): one frame of GPU work described as passes over textures and
// buffers. A graph lives for one frame on a resource pool that lives across frames; executing it
// orders the passes, gives every declared resource a device object (pooled, imported or kept in
// a history of versions), records the state transitions, render passes and the passes' own
// commands into a push context's command list, and ages the pool.
#include <cstdint>

#include "krx/resources/Bindless.h"
#include "krx/ComponentManager.h"
#include "krx/scenes/CullingSystem.h"
#include "krx/resources/ResourceContext.h"

struct KRXRenderGraph;
struct KRXResourcePool;
struct KRXGraphPass;
struct KRXGraphDataTable;
struct KRXPushContext;
struct KRXRenderCamera;

// A texture whose extent follows a size mode: 0 absolute, 1 relative to the graph's size,
// 2 computed by the callback from the graph's size.
struct KRXGraphTextureDesc {
    uint32_t sizeMode;
    uint32_t width;
    uint32_t height;
    float scaleX;
    float scaleY;
    void (*sizeCallback)(uint32_t graphWidth, uint32_t graphHeight, uint32_t* width, uint32_t* height);
    uint32_t arraySize;
    uint32_t mipCount;
    uint32_t generateMips;
    uint32_t sampleCount;
    uint32_t format;
    uint32_t usage;
};

struct KRXGraphBufferDesc {
    uint64_t size;
    uint32_t usage;
};

// States are `KRXResourceState` masks; a final state of 0 leaves the resource as the graph used it.
struct KRXImportedTexture {
    uint32_t texture;
    uint64_t initialState;
    uint64_t finalState;
};

struct KRXImportedBuffer {
    uint32_t buffer;
    uint64_t initialState;
    uint64_t finalState;
};

// Layers count cube faces: a cube texture has layers × 6.
struct KRXSubresourceRangeStates {
    uint32_t baseMip;
    uint32_t mipCount;
    uint32_t baseLayer;
    uint32_t layerCount;
    uint64_t initialState;
    uint64_t finalState;
};

struct KRXImportedTextureStates {
    uint32_t texture;
    KRXTextureDesc desc;
    uint64_t defaultInitialState;
    uint64_t defaultFinalState;
    const KRXSubresourceRangeStates* ranges;
    uint32_t rangeCount;
};

struct KRXPassHandle {
    uint32_t index; // 1-based
    uint32_t reserved;
    KRXRenderGraph* graph;
};

// What a pass's execute callback receives; one object for the whole execution.
struct KRXPassContext {
    KRXPushContext* pushContext;
    uint64_t sortKey; // the pass's command phase
    uint64_t user[2]; // 0 before the first pass; callbacks may keep values here
    KRXGraphDataTable* graphData;
    KRXGraphPass* pass;
};

// An object the graph holds for the frame.
struct KRXHeldObject {
    void (*release)(KRXHeldObject* object);
    int32_t refCount;
};

// ---- Command records the graph writes ----

struct KRXTextureBarrier {
    uint32_t texture;
    uint32_t baseMip;
    uint32_t mipCount;
    uint32_t baseLayer;
    uint32_t layerCount;
    uint64_t oldState;
    uint64_t newState;
};
static_assert(sizeof(KRXTextureBarrier) == 40);

struct KRXBufferBarrier {
    uint32_t buffer;
    uint64_t offset;
    uint64_t size;
    uint64_t oldState;
    uint64_t newState;
};
static_assert(sizeof(KRXBufferBarrier) == 40);

struct KRXRenderPassAttachment {
    uint32_t texture;
    KRXTextureView view;
    uint32_t flags;
    uint8_t clear[16];
    uint64_t reserved[2];
};
static_assert(sizeof(KRXRenderPassAttachment) == 72);

struct KRXRenderPassBegin {
    uint32_t colourCount;
    uint32_t reserved;
    KRXRenderPassAttachment colour[8];
    KRXRenderPassAttachment resolve[8];
    KRXRenderPassAttachment depthStencil;
};
static_assert(sizeof(KRXRenderPassBegin) == 1232);

struct KRXDebugMarker {
    const char* name;
    void* reserved0[2];
    const char* file;
    const char* function;
    void* reserved1;
    uint32_t line;
};
static_assert(sizeof(KRXDebugMarker) == 56);

// Attachment flags the graph sets or reads; the others travel to the render pass unchanged.
constexpr uint32_t KRX_ATTACHMENT_CLEAR = 0x1;
constexpr uint32_t KRX_ATTACHMENT_CLEAR_STENCIL = 0x8;
constexpr uint32_t KRX_ATTACHMENT_READ_ONLY_DEPTH = 0x80;

// States the graph writes itself.
constexpr uint64_t KRX_GRAPH_STATE_UNDEFINED = 0x1;
constexpr uint64_t KRX_GRAPH_STATE_COLOR_ATTACHMENT = 0x1000000;
constexpr uint64_t KRX_GRAPH_STATE_DEPTH_WRITE = 0x2000000;
constexpr uint64_t KRX_GRAPH_STATE_DEPTH_READ = 0x4005ff0;

using KRXPassExecuteFn = void (*)(void* data, KRXPassContext* context);
using KRXPassSetupFn = void (*)(void* data, KRXPassHandle* pass);

struct IKRXRenderGraph {
    KRXRenderGraph* (*createGraph)(KRXResourcePool* pool);
    void (*destroyGraph)(KRXRenderGraph* graph);
    KRXResourcePool* (*createResourcePool)(int32_t lifetime);
    void (*destroyResourcePool)(KRXResourcePool* pool, KRXResourceContext* context);
    uint32_t (*createPersistentTexture)(KRXRenderGraph* graph, const KRXGraphTextureDesc* desc, uint64_t key,
                                        uint32_t versions);
    uint32_t (*createPersistentBuffer)(KRXRenderGraph* graph, const KRXGraphBufferDesc* desc, uint64_t key,
                                       uint32_t versions);
    KRXZoneAllocator* (*getAllocator)(KRXRenderGraph* graph);
    KRXRenderCamera* (*createCamera)(KRXRenderGraph* graph);
    KRXResourceContext* (*getResourceContext)(KRXRenderGraph* graph);
    KRXCommandList* (*getCommandList)(KRXRenderGraph* graph);
    void (*setSize)(KRXRenderGraph* graph, uint32_t width, uint32_t height);
    KRXRenderCamera* (*getCamera)(KRXRenderGraph* graph);
    void (*updateCamera)(KRXRenderGraph* graph);
    uint32_t (*createBuffer)(KRXRenderGraph* graph, const KRXGraphBufferDesc* desc);
    uint32_t (*importBuffer)(KRXRenderGraph* graph, const KRXImportedBuffer* buffer);
    uint32_t (*createSizedTexture)(KRXRenderGraph* graph, const KRXGraphTextureDesc* desc);
    uint32_t (*importTexture)(KRXRenderGraph* graph, const KRXImportedTexture* texture);
    uint32_t (*getPersistentTexture)(KRXRenderGraph* graph, uint64_t key, uint32_t version);
    uint32_t (*getPersistentBuffer)(KRXRenderGraph* graph, uint64_t key, uint32_t version);
    void (*insertPassGroup)(KRXRenderGraph* graph, uint64_t key);
    bool (*hasPassGroup)(KRXRenderGraph* graph, uint64_t key);
    KRXPassHandle* (*addPass)(KRXRenderGraph* graph);
    KRXPassHandle* (*addGroupPass)(KRXRenderGraph* graph, uint64_t key);
    void (*setData)(KRXRenderGraph* graph, uint64_t key, uint64_t size, const void* data);
    int32_t (*getData)(KRXRenderGraph* graph, uint64_t key, uint64_t size, void* destination);
    int32_t (*findData)(KRXRenderGraph* graph, uint64_t key, uint64_t size, void** out);
    void (*holdObject)(KRXRenderGraph* graph, KRXHeldObject* object);
    void (*addDestroyCallback)(KRXRenderGraph* graph, void (*function)(void* argument), void* argument);
    void (*execute)(KRXRenderGraph* graph, KRXPushContext* pushContext);
    uint32_t (*checkTextureHandle)(KRXGraphPass* pass, uint32_t texture);
    uint32_t (*checkBufferHandle)(KRXGraphPass* pass, uint32_t buffer);
    void* (*getDataPtr)(KRXGraphPass* pass, uint64_t key, uint64_t size);
    void* (*getTableDataPtr)(KRXGraphDataTable* table, uint64_t key, uint64_t size);
    void (*setPassExecute)(KRXPassHandle* pass, KRXPassExecuteFn function, uint64_t size, void* data, int32_t copy);
    void (*setPassSetup)(KRXPassHandle* pass, KRXPassSetupFn function, uint64_t size, void* data, int32_t copy);
    void (*setColorAttachment)(KRXPassHandle* pass, uint32_t texture, uint32_t slot, uint32_t flags);
    void (*setColorAttachmentView)(KRXPassHandle* pass, uint32_t texture, uint32_t slot, uint32_t flags,
                                   const KRXTextureView* view);
    void (*setDepthAttachment)(KRXPassHandle* pass, uint32_t texture, uint32_t flags);
    void (*setDepthAttachmentView)(KRXPassHandle* pass, uint32_t texture, uint32_t flags, const KRXTextureView* view);
    void (*setClearColor)(KRXPassHandle* pass, uint32_t slot, float red, float green, float blue, float alpha);
    void (*setClearDepth)(KRXPassHandle* pass, float depth);
    void (*setClearStencil)(KRXPassHandle* pass, uint32_t stencil);
    void (*setClearDepthStencil)(KRXPassHandle* pass, float depth, uint32_t stencil);
    void (*useTexture)(KRXPassHandle* pass, uint32_t texture, uint64_t state);
    void (*useTextureView)(KRXPassHandle* pass, uint32_t texture, const KRXTextureView* view, uint64_t state);
    void (*useBuffer)(KRXPassHandle* pass, uint32_t buffer, uint64_t state);
    void (*setPassData)(KRXPassHandle* pass, uint64_t key, uint64_t size, const void* data);
    uint32_t (*importTextureStates)(KRXRenderGraph* graph, const KRXImportedTextureStates* texture);
    uint32_t (*createTexture)(KRXRenderGraph* graph, const KRXTextureDesc* desc);
    uint32_t (*createPersistentTextureFromDesc)(KRXRenderGraph* graph, const KRXTextureDesc* desc, uint64_t key,
                                                uint32_t versions);
    void (*setCamera)(KRXRenderGraph* graph, KRXRenderCamera* camera, uint32_t a, uint32_t b, uint32_t c);
    void (*setCameraParams)(KRXRenderGraph* graph, uint32_t a, uint32_t b, uint32_t c);
    // The main view as the culler reads it: view matrix, planes, eye and the three values of
    // `setCamera` as masks.
    const KRXCullingView* (*getCameraData)(KRXRenderGraph* graph);
    void (*setPassMarker)(KRXPassHandle* pass, const char* name, const char* file, uint32_t line,
                          const char* function);
    void (*setName)(KRXRenderGraph* graph, const char* name);
};
static_assert(sizeof(IKRXRenderGraph) == 440);

void krxRenderGraphModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
