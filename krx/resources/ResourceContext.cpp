/*
 * Records requests to create, update, fill, build and destroy GPU resources in per-kind lists,
 * which a consumer later walks in order through a visitor. A creation takes its handle from the
 * layered resource table at once, then queues a copy of the description in the context's arena,
 * with its pointers redirected to arena copies where the functions below follow them. A
 * destruction queues the handle, and resourceContextReleaseDestroyed gives it back to the table
 * later. Services must be set before recording starts, and destroyed handles must be released
 * before resourceContextClearRecording drops the lists.
 */
#include "krx/resources/ResourceContext.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "krx/resources/LayeredResourceTable.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/formats/PixelFormat.h"
#include "krx/formats/PixelFormatSizes.h"
#include "krx/renderer/RendererState.h"
#include "krx/services/StretchyArray.h"

namespace {

// Unity builds merge anonymous namespaces: no using-directive here.
using ContextState = KRXResourceContextState;

// Marks lists whose entries do not belong to one handle type. contextCreate and contextDestroy
// pass a list's layeredType straight to the table, so they must not be called with such a list.
constexpr uint32_t contextNoLayeredType = 0xFFFFFFFFu;

// Both pointers are null until resourceContextServices fills them, and null again once it is
// called without a manager. Creation, destruction and texture sizing test for that before they use
// them.
struct ResourceContextServices {
    IKRXLayeredResourceTable* layered = nullptr;
    IKRXPixelFormatHelpers* pixelFormats = nullptr;
};

ResourceContextServices& contextServices()
{
    // A function-local static is built on first use, so the tables can be reached whatever the
    // order of static initialisation.
    static ResourceContextServices tables;
    return tables;
}

// The fixed layout of one request list: which handle type it concerns and how large its batches
// are.
struct ResourceListInfo {
    uint32_t layeredType;
    // Zero marks a list that keeps handles and masks but no items. Otherwise contextAppendRequest
    // copies exactly this many bytes from the caller's structure, so the two sizes must agree.
    uint32_t itemBytes;
    // Entries per batch, not a limit on the list: when a batch is full, another is linked in front
    // of it.
    uint32_t capacity;
};

// Rows are looked up by list number, so their order must follow the KRX_LIST constants. Item size
// and capacity set the arena cost of a batch: the row of 928 bytes and 64 entries takes 928 * 64 =
// 59392 bytes for its items, even if a single request is queued.
constexpr ResourceListInfo resourceLists[KRX_RESOURCE_LIST_COUNT] = {
    {KRX_LAYERED_BUFFER, 24, 64},
    {KRX_LAYERED_TEXTURE, 48, 64},
    {KRX_LAYERED_SAMPLER, 48, 32},
    {KRX_LAYERED_RESOURCE_LIST_LAYOUT, 16, 64},
    {KRX_LAYERED_RESOURCE_LIST, 16, 128},
    {KRX_LAYERED_PIPELINE, 72, 32},
    {KRX_LAYERED_SEMAPHORE, 16, 16},
    {KRX_LAYERED_INPUT_ASSEMBLY, 928, 64},
    {KRX_LAYERED_ACCELERATION_STRUCTURE, 48, 16},
    {KRX_LAYERED_SHADER_BINDING_TABLE, 56, 16},
    {contextNoLayeredType, 40, 64},
    {contextNoLayeredType, 48, 64},
    {contextNoLayeredType, 32, 64},
    {contextNoLayeredType, 56, 64},
    {contextNoLayeredType, 88, 64},
    {contextNoLayeredType, 4, 64},
    {contextNoLayeredType, 16, 64},
    {KRX_LAYERED_BUFFER, 0, 64},
    {KRX_LAYERED_TEXTURE, 0, 64},
    {KRX_LAYERED_SAMPLER, 0, 64},
    {KRX_LAYERED_RESOURCE_LIST_LAYOUT, 0, 64},
    {KRX_LAYERED_RESOURCE_LIST, 0, 64},
    {KRX_LAYERED_PIPELINE, 0, 64},
    {KRX_LAYERED_SEMAPHORE, 0, 64},
    {KRX_LAYERED_INPUT_ASSEMBLY, 0, 64},
    {KRX_LAYERED_ACCELERATION_STRUCTURE, 0, 64},
    {KRX_LAYERED_SHADER_BINDING_TABLE, 0, 64},
    {contextNoLayeredType, 8, 64},
};

// The render thread releases destroyed handles kind by kind in this order.
constexpr uint32_t contextReleaseOrder[] = {
    KRX_LIST_DESTROY_BUFFER,         KRX_LIST_DESTROY_TEXTURE,   KRX_LIST_DESTROY_RESOURCE_LIST_LAYOUT,
    KRX_LIST_DESTROY_RESOURCE_LIST,  KRX_LIST_DESTROY_SAMPLER,   KRX_LIST_DESTROY_PIPELINE,
    KRX_LIST_DESTROY_SEMAPHORE,      KRX_LIST_DESTROY_INPUT_ASSEMBLY,
    KRX_LIST_DESTROY_ACCELERATION_STRUCTURE, KRX_LIST_DESTROY_SHADER_BINDING_TABLE,
};

// Answers null when the arena has no room. Callers keep no means of giving a block back, so what
// is taken here lasts as long as the arena's contents do.
void* contextArenaAllocate(ContextState* state, uint64_t size, uint32_t alignment)
{
    KRXZoneAllocator& arena = state->executionArena;
    return arena.allocate(arena.userData, size, alignment);
}

const KRXAllocator* contextArenaAsAllocator(ContextState* state)
{
    // A zone allocator starts with the allocator table's four fields.
    return reinterpret_cast<const KRXAllocator*>(&state->executionArena);
}

// Copies caller memory that may be gone by the time the request is consumed. Null means a null
// source, zero bytes or an exhausted arena; the caller cannot tell these apart from the result.
void* contextArenaCopy(ContextState* state, const void* source, uint64_t bytes)
{
    if (!source || bytes == 0)
        return nullptr;
    void* copy = contextArenaAllocate(state, bytes, 16);
    if (copy)
        std::memcpy(copy, source, bytes);
    return copy;
}

// Adds an empty batch as the newest of a list. The recording keeps a pointer to the newest batch,
// and the older and newer links let contextVisitList go back to the first and then forward again.
KRXRequestBatch* contextNewBatch(ContextState* state, uint32_t list)
{
    const ResourceListInfo& info = resourceLists[list];
    KRXRequestBatch* batch = nullptr;
    // Lists without items need two word arrays and nothing else, so one allocation with a single
    // failure test is enough.
    if (info.itemBytes == 0) {
        // One block: the header, the handles, then the masks.
        const uint64_t bytes = sizeof(KRXRequestBatch) + 8ull * info.capacity;
        auto* block = static_cast<char*>(contextArenaAllocate(state, bytes, 16));
        if (!block)
            return nullptr;
        batch = reinterpret_cast<KRXRequestBatch*>(block);
        batch->handles = reinterpret_cast<uint32_t*>(block + sizeof(KRXRequestBatch));
        // With a capacity of 64 the handles take 256 bytes, so the masks begin 256 bytes after the
        // handles and fill the rest of the 512 bytes behind the header.
        batch->masks = batch->handles + info.capacity;
        batch->items = nullptr;
    } else {
        batch = static_cast<KRXRequestBatch*>(contextArenaAllocate(state, sizeof(KRXRequestBatch), 16));
        auto* masks = static_cast<uint32_t*>(contextArenaAllocate(state, 4ull * info.capacity, 16));
        auto* handles = static_cast<uint32_t*>(contextArenaAllocate(state, 4ull * info.capacity, 16));
        void* items = contextArenaAllocate(state, uint64_t(info.itemBytes) * info.capacity, 16);
        // The batch is not linked yet, so a failure of one of the four allocations leaves the list
        // as it was, with its earlier batches still readable.
        if (!batch || !masks || !handles || !items)
            return nullptr;
        batch->masks = masks;
        batch->handles = handles;
        batch->items = items;
    }
    batch->count = 0;
    // Kept in the batch too, so that readers can step through the items without the resourceLists
    // table.
    batch->itemBytes = info.itemBytes;
    batch->newer = nullptr;
    // Both directions are linked before the new batch becomes the head. Without the newer link on
    // the previous head, a forward walk would stop before reaching this batch.
    batch->older = state->recording.lists[list];
    if (batch->older)
        batch->older->newer = batch;
    state->recording.lists[list] = batch;
    return batch;
}

// Appends {mask, handle} to a list; answers the batch holding it at `index`, or null when the
// arena is exhausted.
KRXRequestBatch* contextAppendEntry(ContextState* state, uint32_t list, uint32_t mask, uint32_t handle, uint32_t& index)
{
    KRXRequestBatch* batch = state->recording.lists[list];
    // Only the newest batch can have room. A full one is left where it is and not grown, so
    // pointers to items already stored stay valid while more requests are added.
    if (!batch || batch->count == resourceLists[list].capacity)
        batch = contextNewBatch(state, list);
    if (!batch)
        return nullptr;
    // The count rises only once a batch is certain, so a failed append leaves no half-written
    // entry behind.
    index = batch->count++;
    batch->masks[index] = mask;
    batch->handles[index] = handle;
    return batch;
}

// Appends {mask, handle, copy of item} to a list with items; answers the stored item or null
// when the arena is exhausted.
void* contextAppendRequest(ContextState* state, uint32_t list, uint32_t mask, uint32_t handle, const void* item)
{
    uint32_t index = 0;
    // The list must be one with a nonzero itemBytes: the batches of the other lists have no items
    // array to write to.
    KRXRequestBatch* batch = contextAppendEntry(state, list, mask, handle, index);
    if (!batch)
        return nullptr;
    void* stored = static_cast<char*>(batch->items) + uint64_t(index) * batch->itemBytes;
    // This copies the structure alone. Pointers inside it still lead to the caller's memory, which
    // is why many callers replace them in the returned item.
    std::memcpy(stored, item, batch->itemBytes);
    return stored;
}

// A creation: the handle first, then the queued copy; the stored item for the caller's fix-ups.
void* contextCreate(ContextState* state, uint32_t list, const void* description, uint32_t* out)
{
    IKRXLayeredResourceTable* layered = contextServices().layered;
    uint32_t handle = 0;
    void* item = nullptr;
    // Without the table nothing is queued, the caller gets handle 0, and the null item tells the
    // calling function to stop.
    if (layered && layered->allocateHandle) {
        // The handle is reserved for the layers in the current device mask, and the same mask is
        // stored with the request, so the entry is shown to the devices the handle was made for.
        handle = layered->allocateHandle(resourceLists[list].layeredType, state->deviceMask);
        item = contextAppendRequest(state, list, state->deviceMask, handle, description);
        // The handle would have no creation behind it, so it goes back to the table and the caller
        // sees 0 instead.
        if (!item) {
            layered->releaseHandle(handle);
            handle = 0;
        }
    }
    // The handle output is optional; the creation is queued with or without it.
    if (out)
        *out = handle;
    return item;
}

// Queues the handle but does not release it, so it remains allocated in the table until
// resourceContextReleaseDestroyed runs. Handle 0 is ignored.
void contextDestroy(ContextState* state, uint32_t list, uint32_t handle)
{
    IKRXLayeredResourceTable* layered = contextServices().layered;
    if (handle == 0 || !layered || !layered->getLayerMask)
        return;
    // The mask comes from the handle and not from the context, so the destruction reaches the
    // layers that hold the resource even if the context's device mask has changed since. A handle
    // that is no longer valid yields mask 0; its entry is still stored, but visits skip it because
    // no mask bit can match.
    const uint32_t mask = layered->getLayerMask(handle, resourceLists[list].layeredType);
    uint32_t index = 0;
    contextAppendEntry(state, list, mask, handle, index);
}

// The operation slots take plain functions of a context state and a handle. Making the list a
// template argument gives each kind of resource its own function with that signature.
template <uint32_t List>
void contextDestroyOf(ContextState* state, uint32_t handle)
{
    contextDestroy(state, List, handle);
}

// Chain records are linked by pointers into caller memory, so they are duplicated with the arena
// serving as the allocator.
KRXChainRecord* contextCopyChainInArena(ContextState* state, KRXChainRecord* chain)
{
    return Zelk::KRX::chainUtilsTable().copyChain(contextArenaAsAllocator(state), chain);
}

// Looks up the upload allocator on first need and remembers it in the recording. Clearing the
// recording wipes the remembered pointer, so the next upload after that asks the device again.
const KRXUploadAllocator* contextUploadAllocator(ContextState* state)
{
    if (!state->recording.uploadAllocator) {
        Zelk::KRX::RendererState& renderer = Zelk::KRX::rendererState();
        // The lock covers both reading the device slot and calling the device, so the device
        // cannot be swapped between the two by code that takes the same mutex.
        std::lock_guard lock(renderer.deviceMutex);
        // Slot 0 supplies the upload memory whatever the context's device mask is.
        KRXDeviceRenderer* device = renderer.deviceRenderers[0];
        if (device && device->getUploadAllocator)
            state->recording.uploadAllocator = device->getUploadAllocator(device->userData, &state->executionArena);
    }
    return state->recording.uploadAllocator;
}

// Allocates upload memory and maps it for the CPU. The allocation value is set to 0 first, so it
// is defined even when no allocator is found and null is returned.
void* contextUploadMemory(ContextState* state, uint64_t size, uint32_t alignment, uint64_t* allocation)
{
    *allocation = 0;
    const KRXUploadAllocator* allocator = contextUploadAllocator(state);
    if (!allocator) {
        Zelk::KRX::rendererLog(KRX_LOG_ERROR, "Unable to allocate %llu bytes of upload memory: no device at slot 0",
                               static_cast<unsigned long long>(size));
        return nullptr;
    }
    *allocation = allocator->allocate(allocator->userData, size, alignment);
    // The caller gets both views of the same memory: the mapped pointer to write through, and the
    // allocation value to put into queued requests.
    return allocator->map(*allocation);
}

// Puts an upload record in front of a queued creation's chain; answers the CPU pointer.
void* contextPrependUpload(ContextState* state, KRXChainRecord*& chain, uint64_t size, void* caller)
{
    uint64_t allocation = 0;
    void* pointer = contextUploadMemory(state, size, 0, &allocation);
    if (!pointer)
        return nullptr;
    // The record goes into the arena because the queued item will point to it long after this call
    // returns.
    auto* record = static_cast<KRXUploadRecord*>(contextArenaAllocate(state, sizeof(KRXUploadRecord), 16));
    if (!record)
        return nullptr;
    *record = {KRX_CHAIN_UPLOAD, chain, allocation, 0, size, caller};
    // The new record already points to the old chain, so replacing the head keeps the earlier
    // records reachable behind it.
    chain = reinterpret_cast<KRXChainRecord*>(record);
    return pointer;
}

// Works out how many bytes the caller will write for a whole texture: every layer and mip level,
// or one level when singleLevel is set, whatever mipCount says.
uint64_t contextTextureUploadSize(const KRXTextureDesc& desc)
{
    // These values are what the size is computed from when the pixel format service is not
    // available.
    KRXPixelFormatBlockInfo block{1, 0, 1, 1};
    IKRXPixelFormatHelpers* helpers = contextServices().pixelFormats;
    if (helpers && helpers->getBlockInfo)
        helpers->getBlockInfo(&block, desc.pixelFormat);
    return krxTextureSize(desc.dimension, desc.width, desc.height, desc.depth, desc.layers,
                          desc.singleLevel ? 1 : desc.mipCount, block);
}

// ---- operation slots ----

KRXZoneAllocator* contextGetExecutionArena(ContextState* state)
{
    return &state->executionArena;
}

uint32_t contextSetDeviceMask(ContextState* state, uint32_t mask)
{
    // Bits for devices the renderer does not have are dropped: asking for 0b0110 while the
    // renderer's mask is 0b0011 leaves 0b0010. Requests already queued keep the mask they were
    // recorded with.
    state->deviceMask = mask & Zelk::KRX::rendererState().deviceMask.load();
    return state->deviceMask;
}

void* contextAllocate(ContextState* state, uint64_t size, uint32_t alignment)
{
    return contextArenaAllocate(state, size, alignment);
}

void* contextAllocateUpload(ContextState* state, uint64_t size, uint32_t alignment, uint64_t* out)
{
    uint64_t allocation = 0;
    void* pointer = contextUploadMemory(state, size, alignment, &allocation);
    // The allocation value is handed out on failure as well, as 0 when no allocator was found.
    if (out)
        *out = allocation;
    return pointer;
}

void contextReleaseUpload(ContextState* state, uint64_t allocation)
{
    // The allocation value itself is the item. No resource is involved, so the handle column holds
    // 0.
    contextAppendRequest(state, KRX_LIST_RELEASE_UPLOAD, state->deviceMask, 0, &allocation);
}

void contextCreateBuffer(ContextState* state, const KRXBufferDesc* desc, uint32_t* out)
{
    // The stored item still has the caller's chain pointer at this point; it must be replaced
    // before the caller's description goes away.
    if (auto* item = static_cast<KRXBufferDesc*>(contextCreate(state, KRX_LIST_CREATE_BUFFER, desc, out)))
        item->chain = contextCopyChainInArena(state, desc->chain);
}

// Queues a buffer creation with upload memory of the buffer's size attached. The handle is written
// before the memory is requested, so a null pointer can come with a valid handle whose creation is
// queued without an upload record.
void* contextCreateUploadBuffer(ContextState* state, const KRXBufferDesc* desc, void* caller, uint32_t* out)
{
    auto* item = static_cast<KRXBufferDesc*>(contextCreate(state, KRX_LIST_CREATE_BUFFER, desc, out));
    if (!item)
        return nullptr;
    item->chain = contextCopyChainInArena(state, desc->chain);
    return contextPrependUpload(state, item->chain, desc->size, caller);
}

void contextCreateTexture(ContextState* state, const KRXTextureDesc* desc, uint32_t* out)
{
    if (auto* item = static_cast<KRXTextureDesc*>(contextCreate(state, KRX_LIST_CREATE_TEXTURE, desc, out)))
        item->chain = contextCopyChainInArena(state, desc->chain);
}

void* contextCreateUploadTexture(ContextState* state, const KRXTextureDesc* desc, void* caller, uint32_t* out)
{
    auto* item = static_cast<KRXTextureDesc*>(contextCreate(state, KRX_LIST_CREATE_TEXTURE, desc, out));
    if (!item)
        return nullptr;
    item->chain = contextCopyChainInArena(state, desc->chain);
    // The size comes from the caller's description, while the record is attached to the queued
    // copy.
    return contextPrependUpload(state, item->chain, contextTextureUploadSize(*desc), caller);
}

void contextCreateSampler(ContextState* state, const KRXSamplerDesc* desc, uint32_t* out)
{
    // The bytes of the description are all that is stored; nothing it might point to is followed.
    contextCreate(state, KRX_LIST_CREATE_SAMPLER, desc, out);
}

void contextCreateResourceList(ContextState* state, const KRXResourceListDesc* desc, uint32_t* out)
{
    if (auto* item = static_cast<KRXResourceListDesc*>(contextCreate(state, KRX_LIST_CREATE_RESOURCE_LIST, desc, out)))
        item->chain = contextCopyChainInArena(state, desc->chain);
}

void contextCreateResourceListLayout(ContextState* state, const KRXResourceListLayoutDesc* desc, uint32_t* out)
{
    // This is a warning only and the creation goes ahead. With a count of 0 the arena copy answers
    // null, so the queued item has no parameter array.
    if (desc->paramCount == 0) {
        Zelk::KRX::rendererLog(KRX_LOG_WARNING,
                               "Creating a resource layout with no params (paramCount == 0) is undefined behaviour.");
    }
    auto* item =
        static_cast<KRXResourceListLayoutDesc*>(contextCreate(state, KRX_LIST_CREATE_RESOURCE_LIST_LAYOUT, desc, out));
    if (item) {
        item->params = static_cast<const KRXResourceLayoutParam*>(
            contextArenaCopy(state, desc->params, uint64_t(desc->paramCount) * sizeof(KRXResourceLayoutParam)));
    }
}

void contextCreateInputAssembly(ContextState* state, const KRXInputAssemblyDesc* desc, uint32_t* out)
{
    contextCreate(state, KRX_LIST_CREATE_INPUT_ASSEMBLY, desc, out);
}

// Makes a deep copy of the description, following its pointers level by level, so the caller may
// free everything once this returns. The two shorter pipeline forms are widened and end up here.
void contextCreatePipelineWithChain(ContextState* state, const KRXPipelineDesc* desc, uint32_t* out)
{
    auto* item = static_cast<KRXPipelineDesc*>(contextCreate(state, KRX_LIST_CREATE_PIPELINE, desc, out));
    if (!item)
        return;
    auto* stages = static_cast<KRXPipelineStage*>(
        contextArenaCopy(state, desc->stages, uint64_t(desc->stageCount) * sizeof(KRXPipelineStage)));
    // The copied stage array still points to the caller's code bytes, so each pointer is swapped
    // for an arena copy. A stage with byteCount 0 ends up with null.
    for (uint32_t i = 0; stages && i < desc->stageCount; ++i)
        stages[i].bytes = contextArenaCopy(state, stages[i].bytes, stages[i].byteCount);
    item->stages = stages;
    auto* arrays = static_cast<KRXPipelineWordArray*>(
        contextArenaCopy(state, desc->wordArrays, uint64_t(desc->wordArrayCount) * sizeof(KRXPipelineWordArray)));
    // Words are 8 bytes wide, so an array with a count of 5 copies 40 bytes.
    for (uint32_t i = 0; arrays && i < desc->wordArrayCount; ++i)
        arrays[i].words = static_cast<const uint64_t*>(contextArenaCopy(state, arrays[i].words, 8ull * arrays[i].count));
    item->wordArrays = arrays;
    item->entries = static_cast<const KRXPipelineEntry16*>(
        contextArenaCopy(state, desc->entries, uint64_t(desc->entryCount) * sizeof(KRXPipelineEntry16)));
    item->inputs = static_cast<const KRXShaderInput*>(
        contextArenaCopy(state, desc->inputs, uint64_t(desc->inputCount) * sizeof(KRXShaderInput)));
    item->chain = contextCopyChainInArena(state, desc->chain);
}

void contextCreatePipelineWithoutChain(ContextState* state, const KRXPipelineDescNoChain* desc, uint32_t* out)
{
    KRXPipelineDesc full{};
    // The shorter structure must match the start of the full one field for field. What lies beyond
    // it stays zero from the initialisation, so the chain is null.
    std::memcpy(&full, desc, sizeof *desc);
    contextCreatePipelineWithChain(state, &full, out);
}

// The short form has narrower stage records, so they cannot be copied as a block: each one is
// rebuilt at full width, with the fields it lacks set to zero.
void contextCreatePipeline(ContextState* state, const KRXPipelineDescShort* desc, uint32_t* out)
{
    KRXPipelineDesc full{};
    // This copies the narrow stage pointer as well, which is not usable as it stands and is
    // replaced below.
    std::memcpy(&full, desc, sizeof *desc);
    // The stage array is copied again by the queued creation; this widened one is scratch.
    auto* stages = static_cast<KRXPipelineStage*>(
        contextArenaAllocate(state, uint64_t(desc->stageCount) * sizeof(KRXPipelineStage), 16));
    for (uint32_t i = 0; stages && i < desc->stageCount; ++i)
        stages[i] = {desc->stages[i].stage, desc->stages[i].groupIndex, desc->stages[i].byteCount, desc->stages[i].bytes, {}, {}, {}};
    full.stages = stages;
    // Without the widened array the count must drop to 0, or the next function would copy stages
    // from a null pointer's count.
    if (!stages)
        full.stageCount = 0;
    contextCreatePipelineWithChain(state, &full, out);
}

void contextCreateSemaphore(ContextState* state, const KRXSemaphoreDesc* desc, uint32_t* out)
{
    if (auto* item = static_cast<KRXSemaphoreDesc*>(contextCreate(state, KRX_LIST_CREATE_SEMAPHORE, desc, out)))
        item->chain = contextCopyChainInArena(state, desc->chain);
}

void contextCreateAccelerationStructure(ContextState* state, const KRXAccelerationStructureDesc* desc, uint32_t* out)
{
    auto* item = static_cast<KRXAccelerationStructureDesc*>(
        contextCreate(state, KRX_LIST_CREATE_ACCELERATION_STRUCTURE, desc, out));
    if (!item)
        return;
    item->geometries = static_cast<const KRXGeometryDesc*>(
        contextArenaCopy(state, desc->geometries, uint64_t(desc->geometryCount) * sizeof(KRXGeometryDesc)));
    item->instances = static_cast<const KRXInstanceDesc*>(
        contextArenaCopy(state, desc->instances, uint64_t(desc->instanceCount) * sizeof(KRXInstanceDesc)));
    // A null array here means an empty input or a full arena. In both cases the count is forced to
    // 0 so that a reader does not index a null pointer.
    if (!item->geometries)
        item->geometryCount = 0;
    if (!item->instances)
        item->instanceCount = 0;
    item->chain = contextCopyChainInArena(state, desc->chain);
}

// A growable array copied into the arena with its {capacity, count} header; null when empty.
const void* contextArenaCopyCounted(ContextState* state, const void* array, uint32_t elementSize)
{
    // The count is read from the array's own header, so the argument must be a growable array and
    // not a plain pointer.
    const uint32_t count = Zelk::KRX::stretchyCount(array);
    if (!count)
        return nullptr;
    // Three elements of 16 bytes take 8 + 48 = 56 bytes. The block asks for 16-byte alignment, so
    // the elements themselves start 8 bytes past such a boundary.
    auto* block = static_cast<uint32_t*>(contextArenaAllocate(state, 8 + uint64_t(count) * elementSize, 16));
    if (!block)
        return nullptr;
    // Capacity equals count, since the block has no spare room behind the elements.
    block[0] = block[1] = count;
    std::memcpy(block + 2, array, uint64_t(count) * elementSize);
    // Points past the header, as a growable array does, so stretchyCount works on the copy too.
    return block + 2;
}

// The records of one kind with their inline data, copied into the arena; a record whose data
// could not be copied keeps its group handle alone.
const KRXShaderRecordDesc* contextCopyShaderRecords(ContextState* state, const KRXShaderRecordDesc* records,
                                                    uint32_t count)
{
    auto* copies = static_cast<KRXShaderRecordDesc*>(
        contextArenaCopy(state, records, uint64_t(count) * sizeof(KRXShaderRecordDesc)));
    for (uint32_t i = 0; copies && i < count; ++i) {
        if (!copies[i].data)
            continue;
        // The data structure and the two arrays it points to are separate allocations. The
        // original is still read through copies[i].data here, so that pointer is replaced last.
        auto* data = static_cast<KRXShaderRecordData*>(contextArenaAllocate(state, sizeof(KRXShaderRecordData), 16));
        if (data) {
            data->patches = static_cast<const KRXBufferAddressPatch*>(
                contextArenaCopyCounted(state, copies[i].data->patches, sizeof(KRXBufferAddressPatch)));
            data->bytes = static_cast<const uint8_t*>(contextArenaCopyCounted(state, copies[i].data->bytes, 1));
        }
        copies[i].data = data;
    }
    return copies;
}

void contextCreateShaderBindingTable(ContextState* state, const KRXShaderBindingTableDesc* desc, uint32_t* out)
{
    auto* item =
        static_cast<KRXShaderBindingTableDesc*>(contextCreate(state, KRX_LIST_CREATE_SHADER_BINDING_TABLE, desc, out));
    if (!item)
        return;
    // Pairs each count with its array inside the queued item, so the loop below edits the item in
    // place and treats the four kinds alike.
    const struct {
        uint32_t* count;
        const KRXShaderRecordDesc** records;
    } kinds[] = {{&item->rayGenCount, &item->rayGenRecords},
                 {&item->missCount, &item->missRecords},
                 {&item->hitCount, &item->hitRecords},
                 {&item->callableCount, &item->callableRecords}};
    for (const auto& kind : kinds) {
        *kind.records = contextCopyShaderRecords(state, *kind.records, *kind.count);
        // Count and pointer are kept in step: a kind that has no records or could not be copied
        // reads as empty.
        if (!*kind.records)
            *kind.count = 0;
    }
}

void contextCreateShaderBindingTableFromValues(ContextState* state, const KRXShaderBindingTableValues* values, uint32_t* out)
{
    // Builds record descriptions from bare data pointers. The position becomes the first field, so
    // three miss records get 0, 1 and 2, and a missing data array gives records without inline
    // data.
    auto records = [state](const KRXShaderRecordData* const* data, uint32_t count) {
        auto* entries =
            static_cast<KRXShaderRecordDesc*>(contextArenaAllocate(state, uint64_t(count) * sizeof(KRXShaderRecordDesc), 16));
        for (uint32_t i = 0; entries && i < count; ++i)
            entries[i] = {i, data ? data[i] : nullptr};
        return entries;
    };
    // The arrays built here are scratch: the call below copies them once more into the queued
    // item. If one could not be allocated it is null, and that call sets its count to 0.
    const KRXShaderBindingTableDesc desc{values->pipeline,
                                         values->rayGenCount,
                                         values->missCount,
                                         values->hitCount,
                                         values->callableCount,
                                         records(values->rayGen, values->rayGenCount),
                                         records(values->miss, values->missCount),
                                         records(values->hit, values->hitCount),
                                         records(values->callable, values->callableCount)};
    contextCreateShaderBindingTable(state, &desc, out);
}

void contextUpdateTextureRegion(ContextState* state, const KRXTextureRegionRequest* request)
{
    contextAppendRequest(state, KRX_LIST_UPDATE_TEXTURE_REGION, state->deviceMask, 0, request);
}

void contextUpdateResourceList(ContextState* state, uint32_t list, const KRXResourceListUpdate* update)
{
    // The list being updated travels in the handle column, not in the item.
    auto* item = static_cast<KRXResourceListUpdate*>(
        contextAppendRequest(state, KRX_LIST_UPDATE_RESOURCE_LIST, state->deviceMask, list, update));
    if (!item)
        return;
    // The arrays are copied from the caller's update, so it may be reused at once. A binding kind
    // with a count of 0 gets a null array.
    item->buffers = static_cast<const KRXBufferBinding*>(
        contextArenaCopy(state, update->buffers, uint64_t(update->bufferCount) * sizeof(KRXBufferBinding)));
    item->textures = static_cast<const KRXTextureBinding*>(
        contextArenaCopy(state, update->textures, uint64_t(update->textureCount) * sizeof(KRXTextureBinding)));
    item->samplers = static_cast<const KRXSamplerBinding*>(
        contextArenaCopy(state, update->samplers, uint64_t(update->samplerCount) * sizeof(KRXSamplerBinding)));
    item->accelerationStructures = static_cast<const KRXAccelerationStructureBinding*>(
        contextArenaCopy(state, update->accelerationStructures,
                  uint64_t(update->accelerationStructureCount) * sizeof(KRXAccelerationStructureBinding)));
}

void contextUpdateResourceListFromLists(ContextState* state, uint32_t list, const KRXResourceListFromLists* description)
{
    // Unlike contextUpdateResourceList, this stores the description's bytes alone, and pointers in
    // it are kept as given.
    contextAppendRequest(state, KRX_LIST_UPDATE_RESOURCE_LIST_FROM_LISTS, state->deviceMask, list, description);
}

void* contextUploadBufferData(ContextState* state, const KRXBufferDataRecord* description)
{
    KRXBufferDataRecord record{};
    // Takes the first 40 bytes from the caller and leaves the remainder zero; the allocation is
    // then filled in from the upload memory obtained here.
    std::memcpy(&record, description, 40);
    void* pointer = contextUploadMemory(state, record.size, 0, &record.allocation);
    // Without memory to write to, nothing is queued, so a consumer does not meet a copy that has
    // no source.
    if (pointer)
        contextAppendRequest(state, KRX_LIST_UPLOAD_BUFFER_DATA, state->deviceMask, record.buffer, &record);
    return pointer;
}

void contextCopyBufferData(ContextState* state, const KRXBufferDataRecord* record)
{
    // Uses the same list as contextUploadBufferData, but the record arrives complete: its
    // allocation must have been obtained beforehand, for example through contextAllocateUpload.
    contextAppendRequest(state, KRX_LIST_UPLOAD_BUFFER_DATA, state->deviceMask, record->buffer, record);
}

void* contextUploadTextureData(ContextState* state, const KRXTextureDataRecord* description)
{
    KRXTextureDataRecord record{};
    // The texture counterpart of the buffer version, with 64 bytes taken from the caller and the
    // allocation set here.
    std::memcpy(&record, description, 64);
    void* pointer = contextUploadMemory(state, record.size, 0, &record.allocation);
    if (pointer)
        contextAppendRequest(state, KRX_LIST_UPLOAD_TEXTURE_DATA, state->deviceMask, record.texture, &record);
    return pointer;
}

void contextCopyTextureData(ContextState* state, const KRXTextureDataRecord* record)
{
    contextAppendRequest(state, KRX_LIST_UPLOAD_TEXTURE_DATA, state->deviceMask, record->texture, record);
}

void contextBuildAccelerationStructure(ContextState* state, uint32_t handle)
{
    // The handle is stored twice, in the handle column and as the item, because a list with items
    // needs bytes to copy.
    contextAppendRequest(state, KRX_LIST_BUILD_ACCELERATION_STRUCTURE, state->deviceMask, handle, &handle);
}

void contextBuildInstances(ContextState* state, const KRXInstanceBuildRequest* request)
{
    auto* item = static_cast<KRXInstanceBuildRequest*>(contextAppendRequest(
        state, KRX_LIST_BUILD_ACCELERATION_STRUCTURE_INSTANCES, state->deviceMask, request->accelerationStructure,
        request));
    // Each instance takes 64 bytes, so 10 of them copy 640. The copy is made only after the
    // request is stored, since it has no use without one.
    if (item)
        item->instances = contextArenaCopy(state, request->instances, 64ull * request->count);
}

// Creates the stream on first use and keeps it in the caller's slot. The slot must start as null;
// if the arena is full it stays null, and a later append tries again.
KRXStream* contextStream(ContextState* state, void** streamSlot)
{
    if (!*streamSlot) {
        auto* created = static_cast<KRXStream*>(contextArenaAllocate(state, sizeof(KRXStream), 16));
        if (created)
            *created = {};
        *streamSlot = created;
    }
    return static_cast<KRXStream*>(*streamSlot);
}

// Pads the stream's data to `alignment` and makes room for `bytes` more; answers the offset.
bool contextStreamReserve(ContextState* state, KRXStream* target, uint32_t bytes, uint32_t alignment, uint32_t* offset)
{
    using namespace Zelk::KRX;
    // The data array grows byte by byte, so its count doubles as the current end offset.
    const uint32_t count = stretchyCount(target->data);
    const uint32_t mask = alignment ? alignment - 1 : 0;
    // Rounds up to the alignment, which must be a power of two; 0 and 1 add no padding. With a
    // count of 5 and an alignment of 8 the mask is 7 and the result is (5 + 7) & ~7 = 8.
    const uint32_t aligned = (count + mask) & ~mask;
    // Room is needed for the padding as well as the payload: going from 5 to 8 for 16 more bytes
    // asks for 3 + 16 = 19. Growing may move the data, so callers receive an offset and must not
    // hold pointers across appends.
    void* grown = stretchyReserve(contextArenaAsAllocator(state), target->data, 1, aligned - count + bytes);
    if (!grown)
        return false;
    target->data = grown;
    // Clears padding and payload together, so the gap holds zeros and a caller that reserves
    // without writing leaves zeros too.
    std::memset(static_cast<char*>(grown) + count, 0, aligned - count + bytes);
    // The count is set here and not by the reservation, so the new bytes become part of the stream
    // at this point.
    stretchyHeader(grown)->count = aligned + bytes;
    *offset = aligned;
    return true;
}

void contextAppendStreamData(ContextState* state, void** streamSlot, const void* data, uint32_t bytes, uint32_t alignment)
{
    KRXStream* target = contextStream(state, streamSlot);
    uint32_t offset = 0;
    // With bytes equal to 0 the stream is still padded to the alignment, but the copy is skipped,
    // so data may be null then.
    if (target && contextStreamReserve(state, target, bytes, alignment, &offset) && bytes)
        std::memcpy(static_cast<char*>(target->data) + offset, data, bytes);
}

// Reserves an aligned 8-byte place of zeros in the data and notes its offset with the key and
// value. The value goes into the entries array, not into the data.
void contextAppendStreamEntry(ContextState* state, void** streamSlot, uint32_t key, uint64_t value)
{
    KRXStream* target = contextStream(state, streamSlot);
    uint32_t offset = 0;
    if (!target || !contextStreamReserve(state, target, 8, 8, &offset))
        return;
    const KRXStreamEntry entry{offset, key, value};
    // The append may move the entries array, so the stored pointer is replaced, but only on
    // success; on failure the earlier entries stay in use.
    if (void* grown = Zelk::KRX::stretchyAppend(contextArenaAsAllocator(state), target->entries, sizeof entry, &entry))
        target->entries = grown;
}

void* contextIdentity(void* argument)
{
    return argument;
}

// Shows the entries of one list that share at least one device bit with the mask, in the order
// they were recorded.
void contextVisitList(const KRXResourceContextState& state, uint32_t list, uint32_t mask, void* userData,
               KRXListItemVisitor visitor)
{
    if (list >= KRX_RESOURCE_LIST_COUNT)
        return;
    const KRXRequestBatch* batch = state.recording.lists[list];
    // The recording points to the newest batch, so the walk first goes back to the oldest.
    // Starting at the head would show later requests before earlier ones.
    while (batch && batch->older)
        batch = batch->older;
    for (; batch; batch = batch->newer) {
        for (uint32_t i = 0; i < batch->count; ++i) {
            if (!(batch->masks[i] & mask))
                continue;
            // Handle-only lists have no items array, so their visitors receive a null item and
            // must work from the handle and mask.
            const void* item =
                batch->items ? static_cast<const char*>(batch->items) + uint64_t(i) * batch->itemBytes : nullptr;
            visitor(userData, item, batch->handles[i], batch->masks[i]);
        }
    }
}

void contextForEachListItem(ContextState* state, uint32_t list, uint32_t mask, void* userData, KRXListItemVisitor visitor)
{
    contextVisitList(*state, list, mask, userData, visitor);
}

// Adds up entries over several contexts without looking at device masks, so the result can exceed
// the number of visits made with a mask. The order does not matter here, so the walk simply
// follows the older links. A list number out of range gives 0.
uint32_t contextCountListItems(uint32_t contextCount, KRXResourceContext* const* contexts, uint32_t list)
{
    uint32_t total = 0;
    for (uint32_t c = 0; c < contextCount && list < KRX_RESOURCE_LIST_COUNT; ++c) {
        for (const KRXRequestBatch* batch = contexts[c]->state.recording.lists[list]; batch; batch = batch->older)
            total += batch->count;
    }
    return total;
}

void contextHelperForEachListItem(uint32_t contextCount, KRXResourceContext* const* contexts, uint32_t list, uint32_t mask,
                           void* userData, KRXListItemVisitor visitor)
{
    // Contexts are visited one after another in array order; requests from different contexts are
    // not interleaved by time of recording.
    for (uint32_t c = 0; c < contextCount; ++c)
        contextVisitList(contexts[c]->state, list, mask, userData, visitor);
}

const IKRXResourceContextHelper resourceContextHelper = {contextCountListItems, contextHelperForEachListItem};

// Naming the slot's function type as the template argument makes the compiler check each function
// against it. A wrong signature fails to build here, where a bare cast to void* would hide it
// until the call.
template <typename Fn>
void* contextSlot(Fn function)
{
    return reinterpret_cast<void*>(function);
}

struct ResourceContextOperations {
    void* slots[KRX_RESOURCE_CONTEXT_SLOTS] = {};
    ResourceContextOperations()
    {
        // Pairs carry their slot number explicitly, so a gap is visible and lines can move freely.
        // The numbers are what callers index by and must not change. Slot 40 has no function here
        // and stays null.
        const std::pair<uint32_t, void*> table[] = {
            {0, contextSlot<KRXResourceContextOps::GetArena>(contextGetExecutionArena)},
            {1, contextSlot<KRXResourceContextOps::SetDeviceMask>(contextSetDeviceMask)},
            {2, contextSlot<KRXResourceContextOps::Allocate>(contextAllocate)},
            {3, contextSlot<KRXResourceContextOps::AllocateUpload>(contextAllocateUpload)},
            {4, contextSlot<KRXResourceContextOps::ReleaseUpload>(contextReleaseUpload)},
            {5, contextSlot<KRXResourceContextOps::CreateBuffer>(contextCreateBuffer)},
            {6, contextSlot<KRXResourceContextOps::CreateUploadBuffer>(contextCreateUploadBuffer)},
            {7, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_BUFFER>)},
            {8, contextSlot<KRXResourceContextOps::CreateTexture>(contextCreateTexture)},
            {9, contextSlot<KRXResourceContextOps::CreateUploadTexture>(contextCreateUploadTexture)},
            {10, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_TEXTURE>)},
            {11, contextSlot<KRXResourceContextOps::CreateSampler>(contextCreateSampler)},
            {12, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_SAMPLER>)},
            {13, contextSlot<KRXResourceContextOps::CreateResourceList>(contextCreateResourceList)},
            {14, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_RESOURCE_LIST>)},
            {15, contextSlot<KRXResourceContextOps::CreateResourceListLayout>(contextCreateResourceListLayout)},
            {16, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_RESOURCE_LIST_LAYOUT>)},
            {17, contextSlot<KRXResourceContextOps::CreateInputAssembly>(contextCreateInputAssembly)},
            {18, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_INPUT_ASSEMBLY>)},
            {19, contextSlot<KRXResourceContextOps::CreatePipeline>(contextCreatePipeline)},
            {20, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_PIPELINE>)},
            {21, contextSlot<KRXResourceContextOps::CreateSemaphore>(contextCreateSemaphore)},
            {22, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_SEMAPHORE>)},
            {23, contextSlot<KRXResourceContextOps::CreateAccelerationStructure>(contextCreateAccelerationStructure)},
            {24, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_ACCELERATION_STRUCTURE>)},
            {25, contextSlot<KRXResourceContextOps::CreateShaderBindingTableFromValues>(contextCreateShaderBindingTableFromValues)},
            {26, contextSlot<KRXResourceContextOps::Destroy>(contextDestroyOf<KRX_LIST_DESTROY_SHADER_BINDING_TABLE>)},
            {27, contextSlot<KRXResourceContextOps::UpdateTextureRegion>(contextUpdateTextureRegion)},
            {28, contextSlot<KRXResourceContextOps::UpdateResourceList>(contextUpdateResourceList)},
            {29, contextSlot<KRXResourceContextOps::UpdateResourceListFromLists>(contextUpdateResourceListFromLists)},
            {30, contextSlot<KRXResourceContextOps::UploadBufferData>(contextUploadBufferData)},
            {31, contextSlot<KRXResourceContextOps::CopyBufferData>(contextCopyBufferData)},
            {32, contextSlot<KRXResourceContextOps::UploadTextureData>(contextUploadTextureData)},
            {33, contextSlot<KRXResourceContextOps::CopyTextureData>(contextCopyTextureData)},
            {34, contextSlot<KRXResourceContextOps::BuildAccelerationStructure>(contextBuildAccelerationStructure)},
            {35, contextSlot<KRXResourceContextOps::BuildInstances>(contextBuildInstances)},
            {36, contextSlot<KRXResourceContextOps::AppendStreamData>(contextAppendStreamData)},
            {37, contextSlot<KRXResourceContextOps::AppendStreamEntry>(contextAppendStreamEntry)},
            {38, contextSlot<KRXResourceContextOps::Identity>(contextIdentity)},
            {39, contextSlot<KRXResourceContextOps::ForEachListItem>(contextForEachListItem)},
            {41, contextSlot<KRXResourceContextOps::CreateShaderBindingTable>(contextCreateShaderBindingTable)},
            {42, contextSlot<KRXResourceContextOps::CreatePipelineWithoutChain>(contextCreatePipelineWithoutChain)},
            {43, contextSlot<KRXResourceContextOps::GetArenaOfKind>(krxRecordingArena<ContextState>)},
            {44, contextSlot<KRXResourceContextOps::AddCallback>(krxRecordingAddCallback<ContextState>)},
            {45, contextSlot<KRXResourceContextOps::CreatePipelineWithChain>(contextCreatePipelineWithChain)},
        };
        for (const auto& [index, function] : table)
            slots[index] = function;
    }
};

// Filled by a constructor during static initialisation, so contexts must not be set up from static
// initialisers of other translation units, which could run first and copy empty slots.
const ResourceContextOperations resourceContextOperations;

} // namespace


namespace Zelk::KRX {

void resourceContextInitOperations(KRXResourceContext* context)
{
    // The shared slots are copied first and the state slot is written after them; the other way
    // round, the copy would wipe the state pointer.
    std::memcpy(context->operations, resourceContextOperations.slots, sizeof context->operations);
    // Points into the context itself, so a context that is moved or copied by bytes would still
    // refer to the old object's state until this runs again.
    context->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT] = &context->state;
}

void resourceContextServices(const IKRXComponentManager* manager)
{
    ResourceContextServices& tables = contextServices();
    if (!manager) {
        // Dropping both tables makes later creations answer handle 0 and later destructions do
        // nothing, so the services may go away after this.
        tables = {};
        return;
    }
    krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &tables.layered);
    krxRequest(manager, "IKRXPixelFormatHelpers", sizeof(IKRXPixelFormatHelpers), &tables.pixelFormats);
}

void resourceContextClearRecording(KRXResourceContext* context)
{
    // Forgets the batches without visiting them and also resets the remembered upload allocator.
    // The arena lies outside the recording and is not reset here. Destroyed handles not yet
    // released would be lost to the table.
    std::memset(&context->state.recording, 0, sizeof context->state.recording);
}

// Returns the handles of queued destructions to the table. The lists are left unchanged, so
// running this twice on one recording would release the same handles twice.
void resourceContextReleaseDestroyed(KRXResourceContext* context)
{
    IKRXLayeredResourceTable* layered = contextServices().layered;
    if (!layered || !layered->releaseHandle)
        return;
    for (uint32_t list : contextReleaseOrder) {
        // Mask 0xFF covers the 8 possible layers, so entries for whichever device are included,
        // while those stored with mask 0 for an invalid handle are passed over. The lambda
        // captures nothing, as it must convert to a plain function pointer; the table reaches it
        // as user data.
        contextVisitList(context->state, list, 0xFFu, layered, [](void* table, const void*, uint32_t handle, uint32_t) {
            static_cast<IKRXLayeredResourceTable*>(table)->releaseHandle(handle);
        });
    }
}

const IKRXResourceContextHelper& resourceContextHelperTable()
{
    return resourceContextHelper;
}

} // namespace Zelk::KRX
