// "IKRXPushContext": the frame's recording objects, its declared views, and full-screen draws and
// compute dispatches per render pipeline of a material, with resource lists rebuilt only when
// their layout or one of the providers they read changed.
#include "krx/frames/PushContext.h"

#include <cstring>

#include "krx/renderer/CommandList.h"
#include "krx/services/CoreServices.h"
#include "krx/services/Logger.h"
#include "krx/effects/Material.h"
#include "krx/services/Memory.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/renderer/Renderer.h"
#include "krx/states/StateContext.h"
#include "krx/services/StretchyArray.h"

namespace {

// Filled in phase 0 of the module entry at the end. Apart from pushError, the functions use these
// tables without testing them, so they may run only after that phase.
struct PushContextServices {
    IKRXLogger* logger = nullptr;
    IKRXMemory* memory = nullptr;
    IKRXHasher* hasher = nullptr;
    IKRXRenderer* renderer = nullptr;
    IKRXStateContext* stateContext = nullptr;
};

// A static local gives a single instance, built on first use and shared by all the functions here.
PushContextServices& services()
{
    static PushContextServices tables;
    return tables;
}

// Without a logger, as before phase 0 or after phase 1, the message is dropped. `format` must
// consume exactly one unsigned value.
void pushError(const char* format, uint32_t value)
{
    IKRXLogger* logger = services().logger;
    if (logger && logger->log)
        logger->log(KRX_LOG_ERROR, "PushContext", format, value);
}

// The context keeps its state in one slot of its own operation array; the operations called in
// this code take that state, not the context, as their first argument.
KRXResourceContextState* resourceState(KRXResourceContext* context)
{
    return static_cast<KRXResourceContextState*>(context->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
}

KRXResourceContext* getResourceContext(KRXPushContext* self)
{
    // Acquired on first use and kept, so everything recorded through one push context goes to the
    // same resource context. The command list below works the same way.
    if (!self->resourceContext)
        services().renderer->acquireResourceContexts(1, &self->resourceContext);
    return self->resourceContext;
}

KRXCommandList* getCommandList(KRXPushContext* self)
{
    if (!self->commandList)
        services().renderer->acquireCommandLists(1, &self->commandList);
    return self->commandList;
}

KRXStateContextRecord* createImmediateStateContext(KRXPushContext* self)
{
    // Fetched in its own statement because the order in which call arguments are evaluated is not
    // fixed; this way the command list is acquired before the resource context.
    KRXCommandList* list = getCommandList(self);
    return services().stateContext->createImmediate(getResourceContext(self), list);
}

KRXStateContextRecord* createStreamedStateContext(KRXPushContext* self)
{
    KRXCommandList* list = getCommandList(self);
    return services().stateContext->createStreamed(getResourceContext(self), list);
}

// Growing may move the array, so the caller's pointer is replaced through the reference. On
// failure it keeps its old value and the existing elements remain usable.
template <typename T>
bool append(T*& array, const T& element)
{
    void* grown = Zelk::KRX::stretchyAppend(services().memory->heap, array, sizeof(T), &element);
    if (grown)
        array = static_cast<T*>(grown);
    return grown != nullptr;
}

KRXBindingCache* addView(KRXPushContext* self, const KRXPushView* view, void* userData)
{
    const KRXBindingCache cache{};
    // The view, its user data and its cache live in three arrays that belong together by index, so
    // each view adds one element to all of them.
    if (!append(self->views, *view) || !append(self->viewUserData, userData) || !append(self->viewCaches, cache))
        return nullptr;
    // Points into an array that a later addView may move, so the pointer holds only until the next
    // view is added.
    return &self->viewCaches[Zelk::KRX::stretchyCount(self->viewCaches) - 1];
}

// Hands out the arrays themselves, not copies: the result must be read before another view is
// added or the context is destroyed.
void getViews(KRXPushContext* self, KRXPushViewList* out)
{
    *out = {Zelk::KRX::stretchyCount(self->views), self->views, self->viewUserData};
}

// ---- Upload space ----

void* reserveConstants(KRXPushContext* self, uint32_t size, uint32_t* buffer, uint32_t* offset)
{
    // A request larger than a whole buffer would not fit even a new one, so it is refused here,
    // with handle and offset set to 0.
    if (size > KRX_UPLOAD_BUFFER_BYTES) {
        pushError("A constant request of %u bytes exceeds the 65536-byte upload buffer", size);
        *buffer = 0;
        *offset = 0;
        return nullptr;
    }
    KRXResourceContext* context = getResourceContext(self);
    // The sum is made in 64 bits so that it cannot wrap. Capacity starts at 0, so the first
    // request that is not empty creates the buffer; later, a request that does not fit abandons
    // the rest of the old one.
    if (uint64_t(self->uploadOffset) + size > self->uploadCapacity) {
        using namespace KRXResourceContextOps;
        const KRXBufferDesc desc{4, 0, KRX_UPLOAD_BUFFER_BYTES, nullptr};
        uint32_t handle = 0;
        void* data = reinterpret_cast<CreateUploadBuffer>(context->operations[6])(
            resourceState(context), &desc, reinterpret_cast<void*>(uintptr_t(0x23F0)), &handle);
        // The handle goes to the destroy operation right after its creation and is still used for
        // the requests that follow, so this relies on that operation taking effect later. It is
        // also why a replaced buffer needs no release.
        reinterpret_cast<Destroy>(context->operations[7])(resourceState(context), handle);
        self->uploadBuffer = handle;
        self->uploadData = static_cast<uint8_t*>(data);
        self->uploadCapacity = KRX_UPLOAD_BUFFER_BYTES;
        self->uploadOffset = 0;
    }
    *buffer = self->uploadBuffer;
    *offset = self->uploadOffset;
    void* result = self->uploadData ? self->uploadData + self->uploadOffset : nullptr;
    // Keeps each reservation starting at a multiple of 256: 100 bytes at offset 0 move the offset
    // to 256, and 300 more move it to 768. A full buffer ends at 65536, where the next request
    // fails the capacity test.
    self->uploadOffset = (self->uploadOffset + size + 255) / 256 * 256;
    return result;
}

// ---- The resource writer: bindings pushed to the front of the four lists ----

template <typename Binding>
void* pushNode(KRXPushContext* self, void*& head, const Binding& binding)
{
    KRXResourceContext* context = getResourceContext(self);
    // A node is the binding padded to a multiple of 8 bytes with the link to the next node behind
    // it: with 8-byte pointers, a binding of 20 bytes takes 24 + 8 = 32.
    constexpr uint64_t bytes = (sizeof(Binding) + 7) / 8 * 8 + sizeof(void*);
    auto* node = static_cast<uint8_t*>(reinterpret_cast<KRXResourceContextOps::Allocate>(context->operations[2])(
        resourceState(context), bytes, 16));
    // A failed allocation drops this binding and leaves the list as it was.
    if (!node)
        return nullptr;
    std::memcpy(node, &binding, sizeof binding);
    // The old head must be stored in the node before `head` is replaced, or the rest of the list
    // is lost. Pushing at the front leaves the bindings in reverse order.
    std::memcpy(node + bytes - sizeof(void*), &head, sizeof(void*));
    head = node;
    return node;
}

// `context` is the last member of the writer that buildList fills in: the push context itself,
// passed through the callbacks as an untyped pointer.
KRXPushContext* writerSelf(void* context)
{
    return static_cast<KRXPushContext*>(context);
}

void* writerAllocateConstants(void* context, uint32_t size, uint32_t* buffer, uint32_t* offset)
{
    return reserveConstants(writerSelf(context), size, buffer, offset);
}

void writerBuffer(void* context, const KRXBufferBinding* binding)
{
    KRXPushContext* self = writerSelf(context);
    pushNode(self, self->bindingLists.buffers, *binding);
}

void writerTexture(void* context, const KRXTextureBinding* binding)
{
    KRXPushContext* self = writerSelf(context);
    pushNode(self, self->bindingLists.textures, *binding);
}

void writerSampler(void* context, const KRXSamplerBinding* binding)
{
    KRXPushContext* self = writerSelf(context);
    pushNode(self, self->bindingLists.samplers, *binding);
}

void writerTextureSampler(void* context, const KRXTextureBinding* texture, const KRXSamplerBinding* sampler)
{
    // The two are not kept as a pair: each goes into the list of its own kind.
    writerTexture(context, texture);
    writerSampler(context, sampler);
}

void writerAccelerationStructure(void* context, const KRXAccelerationStructureBinding* binding)
{
    KRXPushContext* self = writerSelf(context);
    pushNode(self, self->bindingLists.accelerationStructures, *binding);
}

// ---- Binding a pipeline's resource lists ----

// Provider index bytes of 255 name no provider: their argument stays 0.
void gatherArguments(const KRXBindingCache& cache, uint32_t count, const uint8_t* indices, uint64_t* values)
{
    // `values` must have room for four and be zeroed by the caller, since entries past `count` are
    // not written. The indices 2 and 255 give the value of provider 2 and then 0.
    for (uint32_t j = 0; j < count && j < 4; ++j)
        values[j] = indices[j] < KRX_DATA_PROVIDER_COUNT ? cache.providers[indices[j]] : 0;
}

// Creates a resource list for the layout, lets the layout's callbacks collect bindings in the four
// lists of the push context, and fills the resource list from them in a single update at the end.
uint32_t buildList(KRXPushContext* self, const KRXBindingCache& cache, const KRXResourceListLayoutRecord& layout)
{
    KRXResourceContext* context = getResourceContext(self);
    using namespace KRXResourceContextOps;
    uint32_t list = 0;
    const KRXResourceListDesc desc{layout.layoutHandle, nullptr};
    reinterpret_cast<CreateResourceList>(context->operations[13])(resourceState(context), &desc, &list);
    reinterpret_cast<Destroy>(context->operations[14])(resourceState(context), list);

    // The heads are shared by all builds of this context, so they are emptied first; otherwise the
    // bindings of the previous list would be carried into this one.
    self->bindingLists = {};
    const KRXResourceWriter writer{writerAllocateConstants, writerBuffer, writerTexture, writerSampler,
                                   writerTextureSampler, writerAccelerationStructure, self};
    for (uint32_t i = 0; i < layout.resourceBindingCount; ++i) {
        const KRXResourceSemanticBinding& binding = layout.resourceBindings[i];
        uint64_t values[4] = {};
        gatherArguments(cache, binding.providerCount, binding.providers, values);
        // The callback returns nothing here: what it binds arrives through the writer, which adds
        // to the lists just emptied.
        binding.callback(layout.resources[binding.resourceIndex].uid, &writer, values[0], values[1], values[2],
                         values[3]);
    }
    for (uint32_t b = 0; b < layout.constantBufferCount; ++b) {
        const KRXConstantBufferRecord& buffer = layout.constantBuffers[b];
        // A constant buffer without semantic bindings takes no upload space and gets no binding
        // from this loop.
        if (buffer.bindingCount == 0)
            continue;
        uint32_t handle = 0;
        uint32_t offset = 0;
        auto* data = static_cast<uint8_t*>(reserveConstants(self, buffer.size, &handle, &offset));
        // A buffer over the limit was given no handle, so it is left unbound. If only the mapped
        // memory is missing, the callbacks are skipped but the handle and offset are still bound.
        if (!data && buffer.size > KRX_UPLOAD_BUFFER_BYTES)
            continue;
        for (uint32_t c = 0; c < buffer.bindingCount && data; ++c) {
            const KRXConstantSemanticBinding& binding = buffer.bindings[c];
            const KRXConstantRecord& constant = buffer.constants[binding.constantIndex];
            uint64_t values[4] = {};
            gatherArguments(cache, binding.providerCount, binding.providers, values);
            // The callback writes straight into upload memory at the constant's own offset, so it
            // must stay within `totalSize` bytes.
            binding.callback(constant.identity, constant.totalSize, data + constant.offset, values[0], values[1],
                             values[2], values[3]);
        }
        const KRXBufferBinding written{buffer.identity, 0, handle, {offset, buffer.size, 0, 0}};
        writerBuffer(self, &written);
    }
    KRXResourceListFromLists lists{};
    static_assert(sizeof lists == sizeof self->bindingLists);
    // The two structures are distinct types with the same four heads, so the bytes are copied; the
    // assertion above stops the build if their sizes drift apart.
    std::memcpy(&lists, &self->bindingLists, sizeof lists);
    reinterpret_cast<UpdateResourceListFromLists>(context->operations[29])(resourceState(context), list, &lists);
    return list;
}

void bindPipeline(KRXPushContext* self, const KRXRenderPipeline& pipeline, KRXBindingCache& cache, uint32_t updateCount,
                  const KRXProviderUpdate* updates, KRXBindingCacheEntry* entries)
{
    self->currentPipeline = &pipeline;
    uint64_t changed = 0;
    for (uint32_t u = 0; u < updateCount; ++u) {
        const KRXProviderUpdate& update = updates[u];
        // Values equal to the cached ones are not counted as changes, which is what saves the
        // rebuilds. The range test also protects the shift below, which needs indices under 64.
        if (update.index >= KRX_DATA_PROVIDER_COUNT || cache.providers[update.index] == update.value)
            continue;
        cache.providers[update.index] = update.value;
        changed |= 1ull << update.index;
    }
    for (uint32_t i = 0; i < pipeline.resourceListCount2 && i < KRX_MAX_RESOURCE_LISTS; ++i) {
        const KRXResourceListLayoutRecord* layout = pipeline.layouts[i];
        // A slot is rebuilt when it last held another layout, compared by address, or when its
        // layout reads a changed provider. If only provider 3 changed, the mask is 0x8: a layout
        // with mask 0x18 is rebuilt, one with 0x6 keeps its list.
        if (layout && (cache.layouts[i] != layout || (layout->providerMask & changed))) {
            cache.lists[i].list = buildList(self, cache, *layout);
            cache.layouts[i] = layout;
        }
        // Two counts apply: lists are prepared for `resourceListCount2` slots, but the command has
        // entries only for the first `resourceListCount`. A slot without a layout gets 0, and
        // without entries only the cache is updated.
        if (entries && i < pipeline.resourceListCount)
            entries[i].list = layout ? cache.lists[i].list : 0;
    }
}

// Both headers must begin with `pipeline`, because recordPerPipeline overwrites the first four
// bytes of the payload with the handle of each pipeline.
struct DrawHeader {
    uint32_t pipeline, zero, inputAssembly, vertexCount, instanceCount, firstVertex, firstInstance;
};
struct DispatchHeader {
    uint32_t pipeline, x, y, z;
};

// One command per render pipeline of the material: slot 5 draws, slot 7 dispatches.
void recordPerPipeline(KRXPushContext* self, KRXMaterial* material, uint32_t updateCount,
                       const KRXProviderUpdate* updates, uint64_t sortKey, uint32_t slot, const void* header,
                       uint32_t headerBytes)
{
    if (!material)
        return;
    KRXResourceContext* resources = getResourceContext(self);
    KRXCommandList* list = getCommandList(self);
    KRXEffect* effect = material->getEffect(material->reference.owner);
    if (!effect)
        return;
    const uint32_t config = material->getShaderConfig(material->reference.owner);
    uint32_t count = 0;
    KRXRenderPipeline** pipelines = nullptr;
    effect->getPipeline(effect->reference.owner, config, resources, &count, &pipelines);
    auto* listContext = static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
    for (uint32_t p = 0; p < count && pipelines; ++p) {
        const KRXRenderPipeline* pipeline = pipelines[p];
        if (!pipeline)
            continue;
        void* entries = nullptr;
        // Reserves the command together with one entry per resource list; `entries` receives their
        // address and bindPipeline fills them in afterwards. All pipelines of the material are
        // recorded under the same sort key.
        auto* payload = static_cast<uint8_t*>(reinterpret_cast<KRXCommandRecordVariableFn>(list->operations[slot])(
            listContext, sortKey, pipeline->resourceListCount, 0, &entries, nullptr));
        if (payload) {
            // The header goes first and the handle over its start; in the other order the header's
            // 0 would erase the handle.
            std::memcpy(payload, header, headerBytes);
            std::memcpy(payload, &pipeline->handle, 4);
        }
        bindPipeline(self, *pipeline, self->bindingCache, updateCount, updates,
                     static_cast<KRXBindingCacheEntry*>(entries));
    }
}

void drawFullscreen(KRXPushContext* self, KRXMaterial* material, uint32_t updateCount, const KRXProviderUpdate* updates,
                    uint64_t sortKey)
{
    // Three vertices and one instance, with 0 for the input assembly: a single triangle has to
    // cover the screen.
    const DrawHeader header{0, 0, 0, 3, 1, 0, 0};
    recordPerPipeline(self, material, updateCount, updates, sortKey, 5, &header, sizeof header);
}

void dispatchCompute(KRXPushContext* self, uint32_t x, uint32_t y, uint32_t z, KRXMaterial* material,
                     uint32_t updateCount, const KRXProviderUpdate* updates, uint64_t sortKey)
{
    const DispatchHeader header{0, x, y, z};
    recordPerPipeline(self, material, updateCount, updates, sortKey, 7, &header, sizeof header);
}

KRXPushContext* createPushContext()
{
    const KRXAllocator* heap = services().memory->heap;
    auto* context = static_cast<KRXPushContext*>(heap->allocate(heap->userData, sizeof(KRXPushContext), 16));
    if (!context)
        return nullptr;
    // The zeroes are needed: null pointers make the getters acquire on first use and the arrays
    // start empty, and a capacity of 0 makes the first constant request create a buffer.
    std::memset(context, 0, sizeof *context);
    context->getResourceContext = getResourceContext;
    context->getCommandList = getCommandList;
    context->createImmediateStateContext = createImmediateStateContext;
    context->createStreamedStateContext = createStreamedStateContext;
    context->addView = addView;
    context->getViews = getViews;
    context->drawFullscreen = drawFullscreen;
    context->dispatchCompute = dispatchCompute;
    context->instance = context;
    return context;
}

void destroyPushContext(KRXPushContext* context)
{
    if (!context)
        return;
    const KRXAllocator* heap = services().memory->heap;
    // The element sizes must be those used when appending. The arrays go before the context, which
    // holds their pointers.
    Zelk::KRX::stretchyFree(heap, context->views, sizeof(KRXPushView));
    Zelk::KRX::stretchyFree(heap, context->viewUserData, sizeof(void*));
    Zelk::KRX::stretchyFree(heap, context->viewCaches, sizeof(KRXBindingCache));
    heap->release(heap->userData, context);
}

const IKRXPushContext pushContextTable = {createPushContext, destroyPushContext};

} // namespace

void krxPushContextModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    PushContextServices& tables = services();
    // Phase 0 fetches the services before it registers the interface, so whoever finds the
    // interface finds it ready for use. Phase 1 withdraws it before clearing pointers, and other
    // phases do nothing.
    if (phase == 0) {
        krxRequestCore(manager, tables);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &tables.renderer);
        krxRequest(manager, "IKRXStateContext", sizeof(IKRXStateContext), &tables.stateContext);
        manager->registerInterface("IKRXPushContext", sizeof(IKRXPushContext), &pushContextTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXPushContext", sizeof(IKRXPushContext));
        tables.logger = nullptr;
        tables.memory = nullptr;
        tables.hasher = nullptr;
    }
}
