// The immediate state context: its setters, the commit that brings pipeline, resource lists
// and vertex input up to date, upload memory for constants, reset, and its operation table
// (the commands are in StateCommands.cpp).
#include <cstring>

#include "krx/effects/Effect.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/states/StateCommands.h"
#include "krx/states/StateContext.h"

namespace Zelk::KRX {

namespace {

using Context = KRXStateContextRecord;

// Byte offsets in the input assembly description.
constexpr uint32_t iaIndexSize = offsetof(KRXInputAssemblyFields, indexSize),
                   iaIndexBuffer = offsetof(KRXInputAssemblyFields, indexBuffer),
                   iaIndexOffset = offsetof(KRXInputAssemblyFields, indexOffset),
                   iaVertexBufferCount = offsetof(KRXInputAssemblyFields, vertexBufferCount),
                   iaVertexBuffers = offsetof(KRXInputAssemblyFields, vertexBuffers),
                   iaVertexOffsets = offsetof(KRXInputAssemblyFields, vertexOffsets),
                   iaVertexStrides = offsetof(KRXInputAssemblyFields, strides),
                   iaAttributeCount = offsetof(KRXInputAssemblyFields, attributeCount),
                   iaAttributes = offsetof(KRXInputAssemblyFields, attributes);

// Compares and copies raw bytes, so the target needs no alignment. T can be an array: an attribute
// of five words is compared and stored as one 20-byte value.
template <typename T>
bool storeIfChanged(uint8_t* at, const T& value)
{
    if (std::memcmp(at, &value, sizeof value) == 0)
        return false;
    std::memcpy(at, &value, sizeof value);
    return true;
}

void markIf(Context* context, bool changed, uint32_t bit)
{
    if (changed)
        context->dirty |= bit;
}

// The resource context's operations take this state pointer as their first argument, not the
// KRXResourceContext itself.
KRXResourceContextState* resourceState(KRXResourceContext* resourceContext)
{
    return static_cast<KRXResourceContextState*>(resourceContext->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
}

// The effect arrives as a pointer in an integer. Setting the same one again costs no new pipeline
// request.
void setEffect(Context* context, uint64_t effect)
{
    auto* pointer = reinterpret_cast<KRXEffect*>(effect);
    if (pointer != context->effect) {
        context->effect = pointer;
        context->dirty |= KRX_DIRTY_PIPELINE;
    }
}

// Options are only queued here; the commit applies them in one call. No dirty bit is needed, since
// a non-zero pendingCount is the signal. Once 256 are waiting, further ones are ignored.
void addShaderOption(Context* context, uint32_t option, int32_t value)
{
    if (context->pendingCount < KRX_MAX_PENDING_OPTIONS)
        context->pending[context->pendingCount++] = {option, value};
}

// Takes effect at once, whereas queued options wait for the commit. Options added before this call
// are therefore still applied on top of the combined configuration.
void combineShaderConfig(Context* context, uint32_t configuration)
{
    const uint32_t combined = stateContextServices().shaderConfig->combine(context->shaderConfig, configuration);
    if (combined != context->shaderConfig) {
        context->shaderConfig = combined;
        context->dirty |= KRX_DIRTY_PIPELINE;
    }
}

void setPassKey(Context* context, uint64_t key)
{
    if (key != context->passKey) {
        context->passKey = key;
        context->dirty |= KRX_DIRTY_PIPELINE;
    }
}

void setVertexBufferCount(Context* context, uint32_t count)
{
    markIf(context, storeIfChanged(context->inputAssemblyDesc.bytes + iaVertexBufferCount, count),
           KRX_DIRTY_INPUT_ASSEMBLY);
}

void setVertexBuffer(Context* context, uint32_t index, uint32_t buffer, uint64_t offset, uint32_t stride)
{
    if (index >= 16)
        return;
    uint8_t* bytes = context->inputAssemblyDesc.bytes;
    // The three parts live in separate arrays: for index 3, the buffer is at +12, the offset at
    // +24 and the stride at +12 of its own array. Using |= instead of || makes all three stores
    // run even when the first already reports a change.
    bool changed = storeIfChanged(bytes + iaVertexBuffers + 4 * index, buffer);
    changed |= storeIfChanged(bytes + iaVertexOffsets + 8 * index, offset);
    changed |= storeIfChanged(bytes + iaVertexStrides + 4 * index, stride);
    markIf(context, changed, KRX_DIRTY_INPUT_ASSEMBLY);
}

void setIndexBuffer(Context* context, uint32_t buffer, uint64_t offset, uint32_t indexSize)
{
    uint8_t* bytes = context->inputAssemblyDesc.bytes;
    bool changed = storeIfChanged(bytes + iaIndexBuffer, buffer);
    changed |= storeIfChanged(bytes + iaIndexOffset, offset);
    changed |= storeIfChanged(bytes + iaIndexSize, indexSize);
    markIf(context, changed, KRX_DIRTY_INPUT_ASSEMBLY);
}

void setVertexAttributeCount(Context* context, uint32_t count)
{
    markIf(context, storeIfChanged(context->inputAssemblyDesc.bytes + iaAttributeCount, count),
           KRX_DIRTY_INPUT_ASSEMBLY);
}

void setVertexAttribute(Context* context, uint32_t location, uint32_t bufferIndex, uint32_t format, uint32_t offset,
                        uint32_t perInstance)
{
    if (location >= 32)
        return;
    // The location is both the index and the first word stored. Each attribute takes 20 bytes, so
    // location 2 starts 40 bytes into the array.
    const uint32_t attribute[5] = {location, bufferIndex, format, offset, perInstance};
    markIf(context, storeIfChanged(context->inputAssemblyDesc.bytes + iaAttributes + 20 * location, attribute),
           KRX_DIRTY_INPUT_ASSEMBLY);
}

void setInputAssembly(Context* context, uint32_t handle)
{
    // The handle is used as given until a reset clears it or a commit with changed vertex input
    // replaces it.
    context->inputAssembly = handle;
}

void setResourceList(Context* context, uint32_t set, uint32_t handle)
{
    if (set >= KRX_STATE_SETS)
        return;
    // No dirty bit is needed, as commands read the handle when they record. The mask bit keeps the
    // commit from overwriting it with a list built from bindings.
    context->resourceLists[set] = handle;
    context->userListMask |= 1u << set;
}

void setRenderState(Context* context, KRXRenderState state)
{
    // Only marks the block as changed. The key is computed at the commit, so many settings between
    // two commands cost one key.
    markIf(context, context->block.set(state), KRX_DIRTY_RENDER_STATES);
}

void setDataProvider(Context* context, uint32_t index, uint64_t value)
{
    if (index >= 64)
        return;
    // Marks nothing dirty; the commit runs the semantics of the used sets each time.
    context->providers[index] = value;
}

void setConstants(Context* context, uint64_t offset, uint64_t size, const void* data)
{
    writeStateConstants(context, offset, size, data);
}

void noOperation(Context*) {}

struct ImmediateOperations {
    void* slots[KRX_STATE_CONTEXT_SLOTS] = {};
    ImmediateOperations()
    {
        // The position in this array is the slot number, so an entry must not be moved or
        // inserted; noOperation keeps slot 23 callable.
        const void* setters[] = {krxOperationSlot(setEffect),         krxOperationSlot(addShaderOption),   krxOperationSlot(combineShaderConfig),
                                 krxOperationSlot(setPassKey),        krxOperationSlot(setVertexBufferCount), krxOperationSlot(setVertexBuffer),
                                 krxOperationSlot(setIndexBuffer),    krxOperationSlot(setVertexAttributeCount),
                                 krxOperationSlot(setVertexAttribute), krxOperationSlot(setInputAssembly), krxOperationSlot(allocateConstants),
                                 krxOperationSlot(bindBuffer),        krxOperationSlot(bindTexture),       krxOperationSlot(bindTextureView),
                                 krxOperationSlot(bindSampler),       krxOperationSlot(bindTextureSampler), krxOperationSlot(bindTextureViewSampler),
                                 krxOperationSlot(bindAccelerationStructure), krxOperationSlot(setResourceList), krxOperationSlot(setRenderState),
                                 krxOperationSlot(setDataProvider),   krxOperationSlot(setConstants),      krxOperationSlot(resetStateContext),
                                 krxOperationSlot(noOperation)};
        static_assert(sizeof setters / sizeof setters[0] == 24);
        for (uint32_t i = 0; i < 24; ++i)
            slots[i] = const_cast<void*>(setters[i]);
        // Together with the two lines below, this fills all slots but 29, which createStateContext
        // sets in each context's own copy.
        fillImmediateCommandSlots(slots);
        slots[28] = krxOperationSlot(destroyStateContext);
        slots[30] = krxOperationSlot(bindBufferView);
    }
};

} // namespace

StateContextServices& stateContextServices()
{
    // One shared instance whose pointers are null until the module entry sets them, so creating or
    // committing a context must wait for that.
    static StateContextServices services;
    return services;
}

void* allocateConstants(Context* context, uint32_t size, uint32_t* buffer, uint32_t* offset)
{
    constexpr uint32_t block = 65536;
    // The sum is made in 64 bits so that a large size cannot wrap around and appear to fit. At
    // offset 65280, a request for 256 bytes just fills the block, while one for 300 needs a new
    // buffer. A zeroed context has capacity 0, so its first non-empty request creates one.
    if (uint64_t(context->uploadOffset) + size > context->uploadCapacity) {
        // Larger requests are rounded up to whole blocks: 70000 bytes give 131072.
        const uint64_t bytes = size <= block ? block : (uint64_t(size) + block - 1) / block * block;
        const KRXBufferDesc desc{12, 0, bytes, nullptr};
        KRXResourceContext* resourceContext = context->resourceContext;
        KRXResourceContextState* state = resourceState(resourceContext);
        uint32_t handle = 0;
        using namespace KRXResourceContextOps;
        void* pointer = reinterpret_cast<CreateUploadBuffer>(resourceContext->operations[6])(
            state, &desc, reinterpret_cast<void*>(uintptr_t(0x23F0)), &handle);
        reinterpret_cast<Destroy>(resourceContext->operations[7])(state, handle);
        context->uploadBuffer = handle;
        context->uploadPointer = static_cast<uint8_t*>(pointer);
        context->uploadCapacity = block; // the capacity stays 64 KiB even for a larger buffer
        context->uploadOffset = 0;
    }
    *buffer = context->uploadBuffer;
    *offset = context->uploadOffset;
    // Null tells the caller there is no memory to write to, although buffer and offset have been
    // filled in.
    void* result = context->uploadPointer ? context->uploadPointer + context->uploadOffset : nullptr;
    // Each allocation starts on a 256-byte boundary: 300 bytes advance the offset by 512. After a
    // 70000-byte request the offset is 70144, above the fixed capacity, so the next request gets a
    // buffer of its own.
    context->uploadOffset += (size + 255) / 256 * 256;
    return result;
}

void writeStateConstants(Context* context, uint64_t offset, uint64_t size, const void* data)
{
    // Testing the offset first keeps the subtraction from going below zero, and subtracting avoids
    // an offset + size that could wrap. At offset 120, 8 bytes fit; 16 bytes are dropped entirely,
    // not cut short.
    if (offset <= sizeof context->constants && size <= sizeof context->constants - offset)
        std::memcpy(context->constants + offset, data, size);
}

void resetStateContext(Context* context, uint32_t flags)
{
    // With the effect cleared, the next non-null setEffect always differs and marks the pipeline
    // dirty. That request also picks up the configuration, pass key and state key reset below,
    // which set no bit themselves.
    context->effect = nullptr;
    context->inputAssembly = 0;
    // Cleared together with the handle, so a later setter marks the vertex input dirty as soon as
    // it stores a non-zero value.
    std::memset(&context->inputAssemblyDesc, 0, sizeof context->inputAssemblyDesc);
    // A dropped caller list is rebuilt from the set's bindings at the next commit, so no
    // command records a used set without a list.
    for (uint32_t set = 0; set < KRX_STATE_SETS; ++set) {
        // The shift binds before the &, so this tests the bit of this set.
        if (context->userListMask >> set & 1) {
            context->resourceLists[set] = 0;
            context->dirty |= krxDirtySet(set);
        }
    }
    context->userListMask = 0;
    if (flags & 1) {
        context->shaderConfig = 0;
        context->pendingCount = 0;
    }
    if (flags & 2)
        context->passKey = 0;
    if (flags & 4) {
        // The block and its key are reset as a pair. The commit recomputes the key only after a
        // setting changed the block, so an old key left here would go into the next pipeline
        // request.
        context->block = {};
        context->stateKey = defaultStateKey();
    }
}

// Order matters. Shader options and render states come first because both can mark the pipeline
// dirty; the pipeline comes next because it decides which sets are used; only then can their lists
// be built. With nothing changed, just the semantics of the used sets run.
void commitStateContext(Context* context)
{
    StateContextServices& services = stateContextServices();
    if (context->pendingCount) {
        const uint32_t configuration =
            services.shaderConfig->setOptions(context->shaderConfig, context->pendingCount, context->pending);
        context->pendingCount = 0;
        // Options that leave the configuration as it was cause no pipeline request.
        if (configuration != context->shaderConfig) {
            context->shaderConfig = configuration;
            context->dirty |= KRX_DIRTY_PIPELINE;
        }
    }
    if (context->dirty & KRX_DIRTY_RENDER_STATES) {
        const uint64_t key = context->block.key(services.hasher);
        // A state changed and then changed back yields the old key, and the pipeline is kept.
        if (key != context->stateKey) {
            context->stateKey = key;
            context->dirty |= KRX_DIRTY_PIPELINE;
            // The pipeline request below passes only the key, so the states behind a new key are
            // registered before it. The array has room for one entry of each render state.
            if (!services.registry->hasState(key)) {
                KRXRenderState states[KRX_RENDER_STATE_COUNT];
                const uint32_t count = context->block.decode(states);
                services.registry->registerStates(key, count, states);
            }
        }
        context->dirty &= ~KRX_DIRTY_RENDER_STATES;
    }
    if (context->dirty & KRX_DIRTY_PIPELINE) {
        // Rebuilt from nothing for the new pipeline, so sets that only the previous one used are
        // no longer updated.
        context->usedSets = 0;
        // Without an effect there is no pipeline to record with.
        if (!context->effect)
            context->pipeline = nullptr;
        if (KRXEffect* effect = context->effect) {
            uint32_t count = 0;
            KRXRenderPipeline** pipelines = context->pipeline;
            effect->getPipelineVariant(effect->reference.owner, context->shaderConfig, 0, context->passKey,
                                       context->stateKey, context->resourceContext, &count, &pipelines);
            context->pipelineCount = count;
            // A failed request records nothing until a request succeeds.
            context->pipeline = count ? pipelines : nullptr;
            if (const KRXRenderPipeline* pipeline = currentStatePipeline(context)) {
                for (uint32_t i = 0; i < pipeline->resourceListCount2; ++i) {
                    // Uses the same bit positions as the dirty bits, which start at bit 3: sets 0
                    // and 2 give 8 + 32 = 40.
                    if (const KRXResourceListLayoutRecord* layout = pipeline->layouts[i]; layout && layout->uid < 8)
                        context->usedSets |= krxDirtySet(layout->uid);
                }
            }
        }
        // Cleared after a failed request too, so the request is not repeated at every command but
        // only once a setting marks the pipeline again.
        context->dirty &= ~KRX_DIRTY_PIPELINE;
    }
    if (const KRXRenderPipeline* pipeline = currentStatePipeline(context)) {
        const KRXResourceWriter writer = resourceWriterFor(context);
        for (const KRXResourceListLayoutRecord* layout : pipeline->layouts) {
            if (!layout || layout->uid >= KRX_STATE_SETS || !(context->usedSets & krxDirtySet(layout->uid)))
                continue;
            const uint32_t set = layout->uid;
            // A list is built for one particular layout, so a different layout needs a new list
            // even if no binding changed.
            if (layout != context->lastLayout[set])
                context->dirty |= krxDirtySet(set);
            // Runs before the dirty test below so that a set marked dirty here is rebuilt in this
            // same commit.
            runSemantics(context, layout, &writer);
            context->lastLayout[set] = layout;
            // A list given by the caller wins: while its mask bit is set, none is built from
            // bindings.
            if ((context->dirty & krxDirtySet(set)) && !(context->userListMask >> set & 1))
                context->resourceLists[set] = buildResourceList(context, context->resourceContext, layout);
        }
    }
    if (context->dirty & KRX_DIRTY_INPUT_ASSEMBLY) {
        KRXResourceContext* resourceContext = context->resourceContext;
        KRXResourceContextState* state = resourceState(resourceContext);
        using namespace KRXResourceContextOps;
        // Overwrites the current handle, including one given through setInputAssembly. This step
        // does not depend on a pipeline being present.
        reinterpret_cast<CreateInputAssembly>(resourceContext->operations[17])(state, &context->inputAssemblyDesc,
                                                                              &context->inputAssembly);
        reinterpret_cast<Destroy>(resourceContext->operations[18])(state, context->inputAssembly);
        context->dirty &= ~KRX_DIRTY_INPUT_ASSEMBLY;
    }
}

Context* createStateContext(KRXResourceContext* resourceContext, KRXCommandList* commandList, void* const* operations,
                            uint32_t selfSlot)
{
    const KRXAllocator* heap = stateContextServices().memory->heap;
    auto* context = static_cast<Context*>(heap->allocate(heap->userData, sizeof(Context), 16));
    if (!context)
        return nullptr;
    // No constructor runs, so zero bytes must be a valid start for every member: no pipeline,
    // empty tables, nothing dirty. A member that needs another start value has to be set below, as
    // stateKey is.
    std::memset(context, 0, sizeof *context);
    // Copies all 41 pointers, so the given table must be that long whichever kind of context is
    // made. The context's own address goes in afterwards, or the copy would overwrite it.
    std::memcpy(context->operations, operations, sizeof context->operations);
    context->operations[selfSlot] = context;
    // Both pointers are merely stored, and destroyStateContext does not release them, so they must
    // outlive the context's use.
    context->resourceContext = resourceContext;
    context->commandList = commandList;
    context->stateKey = defaultStateKey();
    return context;
}

void* const* immediateOperations()
{
    // Built on the first call and then shared; each context works on its own copy of the slots.
    static const ImmediateOperations operations;
    return operations.slots;
}

void destroyStateContext(Context* context)
{
    // The tables are members of the context but own separate memory, so they are released before
    // the context itself is freed.
    for (KRXBindingTable& table : context->tables)
        releaseBindingTable(table);
    const KRXAllocator* heap = stateContextServices().memory->heap;
    heap->release(heap->userData, context);
}

} // namespace Zelk::KRX
