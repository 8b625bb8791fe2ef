#pragma once
// State contexts: recorders of pipeline-based work into one command list. Callers set the
// effect, pass key, shader options, render states, vertex input, bindings, data providers and
// push constants; each command first commits what changed (pipeline request, resource lists,
// input assembly) and then records with the pipeline's handle, lists and constants. The
// immediate context applies each setting at once; the streamed context takes, with every
// command, state streams that it replays after a reset. "IKRXStateContext" (module 26) makes
// both kinds and the stream recorders.
#include <cstdint>

#include "krx/resources/Bindless.h"
#include "krx/ComponentManager.h"
#include "krx/services/Logger.h"
#include "krx/states/RenderState.h"
#include "krx/states/RenderStateBlock.h"
#include "krx/resources/ResourceContext.h"
#include "krx/shaders/ShaderConfig.h"
#include "krx/states/StateRegistry.h"

struct KRXEffect;
struct KRXRenderPipeline;
struct KRXResourceListLayoutRecord;

// One binding (set, binding point, array element) of a context; zero when added.
struct KRXBindingSlot {
    uint32_t kind; // 0 none, 1 buffer, 2 texture, 3 sampler, 4 texture with sampler, 5 acceleration structure
    uint64_t uid;  // written only by the resource writer
    uint32_t element;
    uint32_t handle;
    union {
        KRXBufferView buffer;
        struct {
            KRXTextureView view;
            uint64_t access; // written only by the resource writer
        } texture;
        uint8_t bytes[40];
    } view;
    uint64_t samplerUid;
    uint32_t samplerElement;
    uint32_t sampler;
    uint64_t provider;   // the semantic's callback or a constant buffer's constants hash; 0 for explicit binds
    uint64_t inputs[4];  // the provider values the slot was last produced from
};
static_assert(sizeof(KRXBindingSlot) == 120);

// One set's bindings: an open-addressing table (at most 70 % full) from
// (element << 32 | binding point) to the slot's index; slots are never removed.
struct KRXBindingTable {
    uint64_t* keys;    // all ones marks an empty entry
    int64_t* indices;  // shares the keys' block
    uint32_t capacity; // 0 or a power of two
    uint32_t count;
    KRXBindingSlot* slots; // a growable array, in order of first use
};

// What a resource semantic's callback writes through; the entries act on `context`'s current
// set and binding and mark nothing dirty.
struct KRXResourceWriter {
    void* (*allocateConstants)(void* context, uint32_t size, uint32_t* buffer, uint32_t* offset);
    void (*writeBuffer)(void* context, const KRXBufferBinding* binding);
    void (*writeTexture)(void* context, const KRXTextureBinding* binding);
    void (*writeSampler)(void* context, const KRXSamplerBinding* binding);
    void (*writeTextureSampler)(void* context, const KRXTextureBinding* texture, const KRXSamplerBinding* sampler);
    void (*writeAccelerationStructure)(void* context, const KRXAccelerationStructureBinding* binding);
    void* context;
};
static_assert(sizeof(KRXResourceWriter) == 56);

constexpr uint32_t KRX_STATE_SETS = 8;
constexpr uint32_t KRX_MAX_PENDING_OPTIONS = 256;
constexpr uint32_t KRX_STATE_CONSTANT_BYTES = 128;
constexpr uint32_t KRX_STATE_CONTEXT_SLOTS = 41;
constexpr uint32_t KRX_IMMEDIATE_SELF_SLOT = 29;
constexpr uint32_t KRX_STREAMED_SELF_SLOT = 8;

// Dirty bits of a context.
constexpr uint32_t KRX_DIRTY_PIPELINE = 1u << 0;
constexpr uint32_t KRX_DIRTY_INPUT_ASSEMBLY = 1u << 1;
constexpr uint32_t KRX_DIRTY_RENDER_STATES = 1u << 2;
constexpr uint32_t krxDirtySet(uint32_t set) { return 1u << (3 + set); }

// The record of an immediate or a streamed context (only their operation tables differ).
struct KRXStateContextRecord {
    void* operations[KRX_STATE_CONTEXT_SLOTS]; // the self pointer in slot 29 (immediate) or 8 (streamed)
    KRXResourceContext* resourceContext;
    KRXCommandList* commandList;
    uint32_t dirty;
    KRXEffect* effect;
    uint64_t passKey;
    KRXBindingTable tables[KRX_STATE_SETS];
    KRXInputAssemblyDesc inputAssemblyDesc;
    uint64_t stateKey;
    uint32_t shaderConfig;
    uint32_t pipelineCount;
    KRXRenderPipeline** pipeline; // the effect's cached array; null until a request succeeds
    uint32_t usedSets;            // dirty-bit positions of the sets the pipeline uses
    const KRXResourceListLayoutRecord* lastLayout[KRX_STATE_SETS];
    uint32_t resourceLists[KRX_STATE_SETS];
    uint32_t userListMask;
    uint64_t providers[64];
    uint32_t inputAssembly;
    uint32_t uploadBuffer;
    uint8_t* uploadPointer;
    uint32_t uploadCapacity;
    uint32_t uploadOffset;
    uint32_t currentSet;
    uint32_t currentBinding;
    uint32_t pendingCount;
    KRXShaderOptionValue pending[KRX_MAX_PENDING_OPTIONS];
    KRXRenderStateBlock block;
    uint8_t constants[KRX_STATE_CONSTANT_BYTES];
};

// A recorded stream of state settings (slot 23 the recorder's own address).
struct KRXStateStream {
    void* operations[23];
    KRXStateStream* self;
    void* bindBufferView;
    const KRXAllocator* allocator;
    uint8_t* stream; // a growable array of bytes
    uint32_t failed; // set when the allocator could not grow the stream: nothing more is recorded
};

struct IKRXStateContext {
    KRXStateContextRecord* (*createImmediate)(KRXResourceContext* resourceContext, KRXCommandList* commandList);
    KRXStateContextRecord* (*createStreamed)(KRXResourceContext* resourceContext, KRXCommandList* commandList);
    // A null allocator means the heap.
    KRXStateStream* (*createStateStream)(const KRXAllocator* allocator);
};
static_assert(sizeof(IKRXStateContext) == 24);

// Runs the registry and the state contexts (module 26): registers "IKRXStateContext" and
// "IKRXStateRegistry".
void krxStateModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {

// The services the state contexts use; set by the module entry.
struct StateContextServices {
    IKRXLogger* logger = nullptr;
    IKRXMemory* memory = nullptr;
    IKRXHasher* hasher = nullptr;
    IKRXShaderConfig* shaderConfig = nullptr;
    IKRXStateRegistry* registry = nullptr;
};
StateContextServices& stateContextServices();

// Bindings (one concept: the per-set tables, explicit binds, the writer, semantics, lists).
KRXBindingSlot* findOrAddBindingSlot(KRXBindingTable& table, uint32_t binding, uint32_t element);
void releaseBindingTable(KRXBindingTable& table);
void bindBufferView(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element, uint32_t buffer,
                    const KRXBufferView* view);
void bindBuffer(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element, uint32_t buffer,
                uint64_t offset, uint64_t size);
void bindTexture(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element, uint32_t texture);
void bindTextureView(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element,
                     uint32_t texture, const KRXTextureView* view);
void bindSampler(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element, uint32_t sampler);
void bindTextureSampler(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element,
                        uint32_t texture, uint32_t sampler);
void bindTextureViewSampler(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element,
                            uint32_t texture, const KRXTextureView* view, uint32_t sampler);
void bindAccelerationStructure(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element,
                               uint32_t handle);
KRXResourceWriter resourceWriterFor(KRXStateContextRecord* context);
void runSemantics(KRXStateContextRecord* context, const KRXResourceListLayoutRecord* layout,
                  const KRXResourceWriter* writer);
uint32_t buildResourceList(KRXStateContextRecord* context, KRXResourceContext* resourceContext,
                           const KRXResourceListLayoutRecord* layout);

// The immediate context's setters, commit and commands, shared with the streamed context.
void* allocateConstants(KRXStateContextRecord* context, uint32_t size, uint32_t* buffer, uint32_t* offset);
// Copies into the 128-byte constant block; a range beyond it is ignored.
void writeStateConstants(KRXStateContextRecord* context, uint64_t offset, uint64_t size, const void* data);
void resetStateContext(KRXStateContextRecord* context, uint32_t flags);
void commitStateContext(KRXStateContextRecord* context);
KRXStateContextRecord* createStateContext(KRXResourceContext* resourceContext, KRXCommandList* commandList,
                                          void* const* operations, uint32_t selfSlot);
void destroyStateContext(KRXStateContextRecord* context);
// The immediate table, in slot order; streamed replay calls these.
void* const* immediateOperations();
// The streamed context's table and the recorder's.
void* const* streamedOperations();
KRXStateStream* createStateStream(const KRXAllocator* allocator);
// Applies a recorded stream to a context; a null recorder or an empty stream does nothing.
void applyStateStream(KRXStateContextRecord* context, const KRXStateStream* stream);

} // namespace Zelk::KRX
