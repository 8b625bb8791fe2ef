// Render pipeline creation and the resource-list layout cache of "IKRXRenderPipeline".
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "krx/frames/RenderPipeline.h"
#include "krx/services/StretchyArray.h"

namespace Zelk::KRX {

namespace {

// Maps the hash of a list's resource descriptions to its heap-allocated record. The map holds
// plain pointers, so clearing it frees nothing by itself; destroyLayoutCache releases the records
// first.
std::unordered_map<uint64_t, KRXResourceListLayoutRecord*>& pipelineLayoutRecords()
{
    static std::unordered_map<uint64_t, KRXResourceListLayoutRecord*> cache;
    return cache;
}

// Reads the heap from the shared services at each call, so the module entry must have set the
// memory service before anything here allocates or releases.
const KRXAllocator* pipelineHeap()
{
    return pipelineModuleServices().memory->heap;
}

// Zeroing matters to the callers: layout records and pipelines start with null arrays, zero counts
// and handle 0, and the fill code only adds to them. The block is 16-byte aligned, and a failed
// allocation gives null.
void* pipelineAllocateZeroed(uint64_t size)
{
    const KRXAllocator* heap = pipelineHeap();
    void* block = heap->allocate(heap->userData, size, 16);
    if (block)
        std::memset(block, 0, size);
    return block;
}

void pipelineRelease(void* block)
{
    const KRXAllocator* heap = pipelineHeap();
    heap->release(heap->userData, block);
}

// A growable array built at its final size (capacity = count); null when empty.
template <typename T>
T* pipelineArrayOf(uint32_t count)
{
    // A null result therefore means either an empty list or a failed allocation; the filling loops
    // test the pointer and skip their work in both cases.
    if (count == 0)
        return nullptr;
    auto* array = static_cast<T*>(stretchyReserve(pipelineHeap(), nullptr, sizeof(T), count));
    // The count is set by hand because the elements are assigned by index, not appended. Callers
    // write each element straight after this.
    if (array)
        stretchyHeader(array)->count = count;
    return array;
}

// Appending may move the array, so the caller's pointer is replaced. When the append returns null
// the old pointer is kept and the elements already stored stay reachable.
template <typename T>
void pipelineAppend(T*& array, const T& element)
{
    if (void* grown = stretchyAppend(pipelineHeap(), array, sizeof(T), &element))
        array = static_cast<T*>(grown);
}

// The element type must be the one the array was built with, since its size is passed on to
// stretchyFree.
template <typename T>
void pipelineFreeArray(T* array)
{
    stretchyFree(pipelineHeap(), array, sizeof(T));
}

void logRenderPipelineError(const char* text)
{
    if (IKRXLogger* logger = pipelineModuleServices().logger; logger && logger->log)
        logger->log(KRX_LOG_ERROR, "Render pipeline", "%s", text);
}

uint32_t constantTotalSize(const KRXConstantDesc& constant)
{
    if (constant.arraySize <= 1)
        return constant.elementSize;
    // Array elements are padded to the next multiple of 16 bytes, the last one included: 4
    // elements of 12 bytes take 16 * 4 = 64 bytes. A single constant of 12 bytes, with array size
    // 0 or 1, stays at 12 above.
    return (constant.elementSize + 15) / 16 * 16 * constant.arraySize;
}

// Returns the record by value with two heap arrays inside. Copying it copies only the pointers, so
// the arrays pass to the layout record it is appended to and are freed in destroyLayoutCache.
KRXConstantBufferRecord buildConstantBuffer(const KRXConstantBufferDesc& buffer, uint32_t uid)
{
    const IKRXHasher* hasher = pipelineModuleServices().hasher;
    KRXConstantBufferRecord record{};
    record.identity = buffer.uid;
    record.constantsHash = hasher->hash64(buffer.members, uint64_t(buffer.memberCount) * sizeof(KRXConstantDesc));
    record.listUid = uid;
    record.bindingPoint = buffer.binding;
    record.size = buffer.size;
    record.constants = pipelineArrayOf<KRXConstantRecord>(buffer.memberCount);
    for (uint32_t c = 0; c < buffer.memberCount && record.constants; ++c) {
        const KRXConstantDesc& constant = buffer.members[c];
        record.constants[c] = {constant.uid, constant.offset, constant.elementSize, constant.arraySize,
                               constantTotalSize(constant)};
        // A constant without a declared semantic keeps its entry in the constants array and merely
        // gets no binding. The binding refers back to it by index c, so the array has to keep the
        // order of the members.
        const PipelineSemantic* semantic = findPipelineSemantic(constant.semanticHash);
        if (!semantic)
            continue;
        if (!semantic->constantCallback) {
            logRenderPipelineError("Constant semantic callback is NULL");
            continue;
        }
        record.providerMask |= semantic->providerMask;
        KRXConstantSemanticBinding binding{c, semantic->constantCallback, semantic->providerCount, {}};
        std::memcpy(binding.providers, semantic->providers, sizeof binding.providers);
        // Folds the provider indices into the mask, one bit each: providers 3 and 5 give 0x28.
        // Only the first providerCount entries are read.
        for (uint32_t i = 0; i < semantic->providerCount; ++i)
            record.providerMask |= 1ull << (semantic->providers[i] % 64);
        pipelineAppend(record.bindings, binding);
        ++record.bindingCount;
    }
    return record;
}

// Expects a zeroed record. Fills the resource array in list order, binds the resources whose
// semantic is declared, then adds the constant buffers of the same set. The record's provider mask
// becomes the union of what all these bindings read.
void fillLayoutRecord(KRXResourceListLayoutRecord& record, uint64_t key, const KRXPipelineResourceListDesc& list,
                      const KRXRenderPipelineDesc& desc)
{
    record.resources = pipelineArrayOf<KRXResourceLayoutParam>(list.count);
    for (uint32_t j = 0; j < list.count && record.resources; ++j) {
        const KRXResourceDesc& resource = list.resources[j];
        // Written before the semantic lookup, so that a resource without a semantic is still part
        // of the device layout.
        record.resources[j] = {resource.uid, uint32_t(resource.type), resource.arraySize, resource.bindingPoint,
                               resource.visibility};
        const PipelineSemantic* semantic = findPipelineSemantic(resource.semanticHash);
        if (!semantic)
            continue;
        if (!semantic->resourceCallback) {
            logRenderPipelineError("Resource semantic callback is NULL");
            continue;
        }
        record.providerMask |= semantic->providerMask;
        KRXResourceSemanticBinding binding{j, semantic->resourceCallback, semantic->providerMask,
                                           semantic->providerCount, {}};
        std::memcpy(binding.providers, semantic->providers, sizeof binding.providers);
        pipelineAppend(record.resourceBindings, binding);
        ++record.resourceBindingCount;
    }
    for (uint32_t b = 0; b < desc.constantBufferCount; ++b) {
        // The description holds the constant buffers of all lists together; the set number picks
        // those of this one. A list with set 1 takes only the buffers whose set is 1.
        if (desc.constantBuffers[b].set != list.set)
            continue;
        const KRXConstantBufferRecord buffer = buildConstantBuffer(desc.constantBuffers[b], list.set);
        record.providerMask |= buffer.providerMask;
        pipelineAppend(record.constantBuffers, buffer);
        ++record.constantBufferCount;
    }
    record.key = key;
    record.uid = list.set;
    record.resourceCount = list.count;
}

// Returns the record stored under the hash of the list's resource descriptions, or builds it and
// creates its device layout on a miss. The cache keeps ownership, and pipelines with equal lists
// share one pointer. Null means the record could not be allocated.
const KRXResourceListLayoutRecord* cachedLayout(const KRXPipelineResourceListDesc& list,
                                                const KRXRenderPipelineDesc& desc, KRXResourceContext* device)
{
    const uint64_t key =
        pipelineModuleServices().hasher->hash64(list.resources, uint64_t(list.count) * sizeof(KRXResourceDesc));
    auto& cache = pipelineLayoutRecords();
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    auto* record = static_cast<KRXResourceListLayoutRecord*>(pipelineAllocateZeroed(sizeof(KRXResourceListLayoutRecord)));
    if (!record)
        return nullptr;
    cache.emplace(key, record);
    fillLayoutRecord(*record, key, list, desc);
    auto* state = static_cast<KRXResourceContextState*>(device->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    // The layout description borrows the record's resource array, so the record has to be filled
    // before this call. The handle is written straight into the record, where later cache hits
    // find it.
    const KRXResourceListLayoutDesc layout{record->resources, record->resourceCount};
    reinterpret_cast<KRXResourceContextOps::CreateResourceListLayout>(device->operations[15])(state, &layout,
                                                                                           &record->layoutHandle);
    return record;
}

// The merged push-constant range: {size, offset, stage flags}.
struct MergedPushConstants {
    // Zero also means that nothing is merged yet: the loop then takes a range's offset as it is,
    // where a minimum with the initial offset 0 would stretch the range down to 0.
    uint32_t size = 0;
    uint32_t offset = 0;
    uint32_t stages = 0;
};

// The first stage that matches decides and later ones are not looked at; with no match the kind is
// 0.
uint32_t pipelineKind(const KRXRenderPipelineDesc& desc)
{
    for (uint32_t i = 0; i < desc.stageCount; ++i) {
        const uint32_t stage = desc.stages[i].stage;
        if (stage == 0x20)
            return 2;
        if (stage == 0x40 || stage == 0x80)
            return 1;
        // The last test accepts single-bit values only: 0x200 & 0x1FF is 0 and passes, while 0x300
        // & 0x2FF is 0x200 and does not.
        if (stage >= 0x100 && stage <= 0x2000 && (stage & (stage - 1)) == 0)
            return 3;
    }
    return 0;
}

} // namespace

// Resolves each resource list to a cached layout, merges the push-constant ranges into one and has
// the device create the pipeline. The caller owns the result and gives it back through
// destroyRenderPipeline.
KRXRenderPipeline* createRenderPipeline(const KRXRenderPipelineDesc* desc, KRXResourceContext* device)
{
    // Both the pipeline's layouts and the local inputs have eight slots, so a larger count must be
    // turned away before the loop writes to them.
    if (desc->resourceListCount > KRX_MAX_RESOURCE_LISTS) {
        if (IKRXLogger* logger = pipelineModuleServices().logger; logger && logger->log)
            logger->log(KRX_LOG_ERROR, "RenderPipeline",
                        "A render pipeline description has %u resource lists; at most 8 are supported",
                        desc->resourceListCount);
        return nullptr;
    }
    auto* pipeline = static_cast<KRXRenderPipeline*>(pipelineAllocateZeroed(sizeof(KRXRenderPipeline)));
    if (!pipeline)
        return nullptr;
    pipeline->resourceListCount = desc->resourceListCount;
    pipeline->resourceListCount2 = desc->resourceListCount;
    KRXShaderInput inputs[KRX_MAX_RESOURCE_LISTS] = {};
    for (uint32_t i = 0; i < desc->resourceListCount; ++i) {
        const KRXResourceListLayoutRecord* record = cachedLayout(desc->resourceLists[i], *desc, device);
        pipeline->layouts[i] = record;
        // A list without a record is passed on with layout handle 0, and creation continues.
        const uint32_t handle = record ? record->layoutHandle : 0;
        inputs[i] = {{handle, desc->resourceLists[i].set, 0}};
    }
    MergedPushConstants merged;
    for (uint32_t i = 0; i < desc->pushConstantRangeCount; ++i) {
        const KRXPushConstantDesc& range = desc->pushConstantRanges[i];
        // This is the end of the furthest range counted from byte 0, unlike the merged size: a
        // lone range at offset 64 with 16 bytes gives 80 here and a merged size of 16.
        pipeline->pushConstantSize = std::max(pipeline->pushConstantSize, range.offset + range.size);
        merged.stages |= range.visibility;
        // The old end is old offset plus old size, so the offset is saved before it is lowered.
        // Merging {offset 64, size 16} with {offset 0, size 16} gives offset 0 and size max(64 +
        // 16, 16) - 0 = 80; the gap between them is covered too.
        const uint32_t previousOffset = merged.offset;
        merged.offset = merged.size == 0 ? range.offset : std::min(merged.offset, range.offset);
        merged.size = std::max(previousOffset + merged.size, range.offset + range.size) - merged.offset;
    }
    // The back ends read the merged range as a 16-byte entry {size, offset, stages, 0} and the
    // shader inputs as 12-byte records {layout, set, 0}.
    KRXPipelineEntry16 mergedRange{};
    const uint32_t range[3] = {merged.size, merged.offset, merged.stages};
    // Copies 12 of the 16 bytes; the fourth word stays 0 from the initialisation.
    std::memcpy(&mergedRange, range, sizeof range);
    // Points at the local inputs and mergedRange, which therefore have to live until the create
    // call returns.
    const KRXPipelineDescShort pipelineDesc{pipelineKind(*desc),
                                            desc->stageCount,
                                            desc->stages,
                                            desc->extraCount,
                                            desc->extras,
                                            desc->pushConstantRangeCount ? 1u : 0u,
                                            desc->pushConstantRangeCount ? &mergedRange : nullptr,
                                            desc->resourceListCount,
                                            inputs};
    auto* state = static_cast<KRXResourceContextState*>(device->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    reinterpret_cast<KRXResourceContextOps::CreatePipeline>(device->operations[19])(state, &pipelineDesc,
                                                                                 &pipeline->handle);
    return pipeline;
}

void destroyRenderPipeline(KRXRenderPipeline* pipeline)
{
    if (!pipeline)
        return;
    // Only the handle goes to the batch destroyer, and it is read before the block is released.
    // The layouts stay untouched, as they belong to the cache and other pipelines may share them.
    if (IKRXBatchDestroy* batch = pipelineModuleServices().batchDestroy; batch && batch->destroyPipeline)
        batch->destroyPipeline(pipeline->handle);
    pipelineRelease(pipeline);
}

void destroyLayoutCache()
{
    IKRXBatchDestroy* batch = pipelineModuleServices().batchDestroy;
    for (auto& [key, record] : pipelineLayoutRecords()) {
        // The inner arrays go first, because their pointers are stored in the constantBuffers
        // array that is freed further down.
        for (uint32_t b = 0; b < stretchyCount(record->constantBuffers); ++b) {
            pipelineFreeArray(record->constantBuffers[b].constants);
            pipelineFreeArray(record->constantBuffers[b].bindings);
        }
        if (batch && batch->destroyResourceListLayout)
            batch->destroyResourceListLayout(record->layoutHandle);
        pipelineFreeArray(record->resources);
        pipelineFreeArray(record->resourceBindings);
        pipelineFreeArray(record->constantBuffers);
        pipelineRelease(record);
    }
    // Until this point the map still holds pointers to released records; clearing it makes the
    // next lookup build new ones.
    pipelineLayoutRecords().clear();
}

} // namespace Zelk::KRX
