// What the render thread asks of a device: attach and detach, the execution of a submission,
// completion, readbacks and upload allocators.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "krx/renderer/CommandList.h"
#include "krx/resources/LayeredResourceTable.h"
#include "krx/services/Logger.h"
#include "krx/renderer/Readback.h"
#include "krx/resources/ResourceContext.h"
#include "krx/services/SpinLock.h"
#include "krx/services/StretchyArray.h"
#include "krx/vulkan/raytracing/AccelerationStructures.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/swapchains/DeviceSwapchains.h"
#include "krx/vulkan/raytracing/ShaderBindingTables.h"
#include "krx/vulkan/submissions/DeviceUploadAllocator.h"
#include "krx/vulkan/residency/SparseBinds.h"
#include "krx/vulkan/residency/SparseDefragmentation.h"
#include "krx/vulkan/residency/SparseResidency.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// What a completed readback hands to its request.
struct KRXVkReadbackInfo {
    // Host address of the staging buffer's memory. releaseReadbackStaging destroys that buffer, so
    // the data can be read only until that callback runs.
    void* mapped;
    uint64_t values[2];
    uint32_t deviceIndex;
};
// The readback service receives this struct through an untyped pointer, so its size is a contract.
// A new field stops the build here until the shared constant agrees.
static_assert(sizeof(KRXVkReadbackInfo) == KRX_READBACK_INFO_BYTES);

// Resource operations by request list: what an execution does with one item, or null for the
// kinds this device cannot run yet (named once per submission, and skipped). Kinds that need a
// device extension do nothing at all on a device without it.
using OperationHandler = void (*)(KRXCommandContext& context, const void* item, uint32_t handle);
// All ones cannot be mistaken for an extension index. runPhase compares against it before it
// indexes the extension flags, and that order must stay, or the value would be used as an array
// index.
constexpr uint32_t anyDevice = ~0u;
// One row of a phase table. The position of a row decides when it runs, and the list number only
// selects which requests are visited.
struct DeviceOperationKind {
    uint32_t list;
    OperationHandler handler;
    uint32_t extension = anyDevice;
};

// The operation is a template argument, so every instantiation is a plain function that fits
// OperationHandler and can sit in a constexpr table. The cast is unchecked: Item must be the type
// that the list paired with it in the table really stores.
template <typename Item, void (*Operation)(KRXCommandContext&, const Item&, uint32_t)>
void runOperation(KRXCommandContext& context, const void* item, uint32_t handle)
{
    Operation(context, *static_cast<const Item*>(item), handle);
}
// A destroy request needs nothing but its handle, so the item is ignored. Record, Kind and Release
// must describe the same sort of object, because the compiler cannot detect a mismatched Kind.
template <typename Record, uint32_t Kind, void (*Release)(KRXCommandContext&, Record&)>
void runDestroy(KRXCommandContext& context, const void*, uint32_t handle)
{
    destroyOperation<Record, Kind, Release>(context, handle);
}
// Here the item itself, a 64-bit value, identifies the staging allocation, and the handle goes
// unused.
void runStagingRelease(KRXCommandContext& context, const void* item, uint32_t)
{
    destroyStagingAllocation(context, *static_cast<const uint64_t*>(item));
}
// Needs its own wrapper because uploadBuffer's third argument is not the request's handle; a
// constant 0 is passed instead.
void runBufferUpload(KRXCommandContext& context, const void* item, uint32_t)
{
    uploadBuffer(context, *static_cast<const KRXBufferDataRecord*>(item), 0);
}
void runTextureDestroy(KRXCommandContext& context, const void*, uint32_t handle)
{
    destroyTexture(context, handle);
}
void runTextureUpload(KRXCommandContext& context, const void* item, uint32_t)
{
    uploadTexture(context, *static_cast<const KRXTextureDataRecord*>(item));
}

// Textures are created before sparse regions are committed, so a region requested in the same
// submission as its texture finds the texture in place. The commits leave binds pending, which
// executeCommandLists flushes right after this phase.
constexpr DeviceOperationKind creationPhase[] = {
    {0, runOperation<KRXBufferDesc, createBuffer>},
    {1, runOperation<KRXTextureDesc, createTexture>},
    {2, runOperation<KRXSamplerDesc, createSampler>},
    {10, runOperation<KRXTextureRegionRequest, commitSparseRegion>},
};
// Runs between the two transfer barriers of executeCommandLists, after creation, so data can go to
// a buffer or texture created in the same submission.
constexpr DeviceOperationKind uploadPhase[] = {
    {13, runBufferUpload},
    {14, runTextureUpload},
};
// Row order follows dependencies, not list numbers. Resource list layouts (3) come before the
// resource lists (4) and pipelines (5) that are built on them, shader binding tables (9) follow
// pipelines, and bottom-level builds (15) precede the top-level builds (16) that refer to them.
constexpr DeviceOperationKind objectPhase[] = {
    {8, runOperation<KRXAccelerationStructureDesc, createAccelerationStructure>, KRX_VK_EXT_ACCELERATION_STRUCTURE},
    {3, runOperation<KRXResourceListLayoutDesc, createResourceListLayout>},
    {4, runOperation<KRXResourceListDesc, createResourceList>},
    {5, runOperation<KRXPipelineDesc, createPipeline>},
    {6, runOperation<KRXSemaphoreDesc, createSemaphore>},
    {7, runOperation<KRXInputAssemblyDesc, createInputAssembly>},
    {9, runOperation<KRXShaderBindingTableDesc, createShaderBindingTable>, KRX_VK_EXT_RAY_TRACING_PIPELINE},
    {11, runOperation<KRXResourceListUpdate, updateResourceListFromArrays>},
    {12, runOperation<KRXResourceListFromLists, updateResourceListFromLists>},
    {15, runOperation<uint32_t, updateBottomLevelAS>},
    {16, runOperation<KRXInstanceBuildRequest, updateTopLevelAS>},
};
// Runs after the queues have been submitted, so an object destroyed in this submission can still
// be used by the commands recorded in it. Resource lists (21) are released before their layouts
// (20), against the order of the list numbers.
constexpr DeviceOperationKind releasePhase[] = {
    {27, runStagingRelease},
    {17, runDestroy<KRXVkBufferRecord, KRX_LAYERED_BUFFER, releaseBuffer>},
    {18, runTextureDestroy},
    {19, runDestroy<KRXVkSamplerRecord, KRX_LAYERED_SAMPLER, releaseSampler>},
    {21, runDestroy<KRXVkResourceListRecord, KRX_LAYERED_RESOURCE_LIST, releaseResourceList>},
    {20, runDestroy<KRXVkResourceListLayoutRecord, KRX_LAYERED_RESOURCE_LIST_LAYOUT, releaseResourceListLayout>},
    {22, runDestroy<KRXVkPipelineRecord, KRX_LAYERED_PIPELINE, releasePipeline>},
    {23, runDestroy<KRXVkSemaphoreRecord, KRX_LAYERED_SEMAPHORE, releaseSemaphore>},
    {24, runDestroy<KRXVkInputAssemblyRecord, KRX_LAYERED_INPUT_ASSEMBLY, releaseInputAssembly>},
    {25, runDestroy<KRXVkAccelerationStructureRecord, KRX_LAYERED_ACCELERATION_STRUCTURE, releaseAccelerationStructure>,
     KRX_VK_EXT_ACCELERATION_STRUCTURE},
    {26, runDestroy<KRXVkShaderBindingTableRecord, KRX_LAYERED_SHADER_BINDING_TABLE, releaseShaderBindingTable>,
     KRX_VK_EXT_RAY_TRACING_PIPELINE},
};

// Records of the per-device layer, by handle kind.
constexpr uint32_t deviceLayerBytes[10] = {
    sizeof(KRXVkBufferRecord),       sizeof(KRXVkTextureRecord),       sizeof(KRXVkSamplerRecord),
    sizeof(KRXVkPipelineRecord),     sizeof(KRXVkResourceListLayoutRecord), sizeof(KRXVkResourceListRecord),
    sizeof(KRXVkInputAssemblyRecord), sizeof(KRXVkSemaphoreRecord),   sizeof(KRXVkAccelerationStructureRecord),
    sizeof(KRXVkShaderBindingTableRecord)};

// Carries the context and the handler through the single user pointer of forEachListItem. It lives
// on the stack of runPhase, so it is valid only during that call.
struct OperationVisit {
    KRXCommandContext* context;
    OperationHandler handler;
};

void operationVisitor(void* userData, const void* item, uint32_t handle, uint32_t)
{
    auto* visit = static_cast<OperationVisit*>(userData);
    visit->handler(*visit->context, item, handle);
}

// Runs one phase's kinds over the contexts, each kind over every context in order; kinds that
// need an extension the device lacks are skipped.
template <size_t N>
void runPhase(KRXCommandContext& context, const DeviceOperationKind (&kinds)[N], uint32_t contextCount,
              KRXResourceContext* const* contexts)
{
    const IKRXResourceContextHelper* helper = backendServices().resourceContexts;
    if (!contextCount || !helper || !helper->forEachListItem || !helper->countListItems)
        return;
    // One bit for each renderer slot: slot 2 gives mask 4. It tells the helper which device the
    // items are wanted for.
    const uint32_t mask = 1u << context.device->rendererSlot;
    for (const DeviceOperationKind& kind : kinds) {
        if (kind.extension != anyDevice && !context.device->extensions.flags[kind.extension])
            continue;
        OperationVisit visit{&context, kind.handler};
        helper->forEachListItem(contextCount, contexts, kind.list, mask, &visit, operationVisitor);
    }
}

// The commands of the lists, sorted by key, replayed on the queues they name.
void runCommandLoop(KRXCommandContext& context, uint32_t listCount, KRXCommandList* const* lists)
{
    const IKRXCommandSorter* sorter = backendServices().commandSorter;
    // Stays zero when there are no lists or no sorter, which leads to the same path as lists
    // without commands.
    KRXSortCount count{};
    if (listCount && sorter && sorter->getSortScratchSize)
        sorter->getSortScratchSize(listCount, lists, &count);
    // Memory pressure is handled even when there is nothing to replay, with an empty record array.
    if (!count.commandCount) {
        applyMemoryPressure(context, 0, nullptr);
        return;
    }
    KRXVulkanBackendState& state = backendState();
    const KRXAllocator* heap = backendServices().memory->heap;
    // The capacity is stored in a header that belongs to the array, so a null array must be tested
    // first and counts as zero.
    const uint32_t capacity = state.commandSortBuffer ? Zelk::KRX::stretchyHeader(state.commandSortBuffer)->capacity : 0;
    // Growth at least doubles the buffer, so slowly rising demand does not reallocate on every
    // submission. With a capacity of 1000, a need of 1200 reserves 2000, while a need of 5000
    // reserves 5000.
    if (capacity < count.scratchBytes) {
        uint8_t* grown = static_cast<uint8_t*>(
            Zelk::KRX::stretchyReserve(heap, state.commandSortBuffer, 1, std::max(count.scratchBytes, capacity * 2)));
        if (!grown)
            return;
        // Replaced only after a successful reserve, so a failed one leaves the previous pointer in
        // the shared state. The buffer is kept there for later submissions.
        state.commandSortBuffer = grown;
    }
    const KRXCommandRecord* records =
        sorter->sortCommands(listCount, lists, count.scratchBytes, state.commandSortBuffer);
    if (!records)
        return;
    // Comes before the replay and sees the complete sorted command array, so memory decisions are
    // made before the first command is recorded.
    applyMemoryPressure(context, count.commandCount, records);
    const KRXVulkanDevice& device = *context.device;
    const uint32_t mask = 1u << device.rendererSlot;
    // Starts at all ones so that the first record's target gets decoded. Following records with an
    // equal target skip the decoding and the checks, which sorting by key makes worthwhile.
    uint64_t currentKey = ~0ull;
    for (uint32_t i = 0; i < count.commandCount; ++i) {
        const KRXCommandRecord& record = records[i];
        if (record.target != currentKey) {
            // The low bits of a target are a device mask, bits 8 to 15 the queue family and the
            // bits from 16 up the queue index. For example 0x20104 means slot 2, family 1, queue
            // 2. A record for another device is skipped without changing the current queue.
            if (!(record.target & mask))
                continue;
            const uint32_t family = record.target >> 8 & 0xFF;
            const uint32_t queue = record.target >> 16;
            // The family is checked before it indexes queueClasses, and the queue index before it
            // indexes queues, so the order of these tests matters. A failure ends the replay, but
            // commands already recorded stay recorded and are still submitted.
            if (family > 2 || queue > 15 || queue >= device.queueClasses[family].count ||
                !device.queueClasses[family].queues[queue].queue) {
                // Static, so the message appears once per process and not once per submission or
                // device.
                static bool reported = false;
                if (!reported) {
                    reported = true;
                    logVulkan(KRX_LOG_ERROR, "Invalid queue");
                }
                return;
            }
            // executeCommand learns its queue through these two fields, so they must be set before
            // the first command of a new target.
            context.currentFamily = family;
            context.currentQueue = queue;
            currentKey = record.target;
        }
        executeCommand(context, record);
    }
}

// The slot is stored before the table is looked up, so the device counts as attached even when
// there is no resource table. From then on the slot is both the bit in device masks and the number
// of this device's layer.
void attachToRenderer(void* record, uint32_t slot)
{
    KRXVulkanDevice& device = deviceRecord(record);
    device.rendererSlot = slot;
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    if (!table || !table->registerLayer)
        return;
    // The index serves as the handle kind, so deviceLayerBytes must keep the order of the kind
    // values. A swapped pair would register a layer with the wrong record size.
    KRXLayerParam params[10];
    for (uint32_t kind = 0; kind < 10; ++kind)
        params[kind] = {kind, deviceLayerBytes[kind]};
    table->registerLayer(slot, 10, params);
}

// Adapts a typed release function to the table's visitor signature, so teardown runs the same
// release functions as the destroy requests of a submission.
template <typename Record, void (*Release)(KRXCommandContext&, Record&)>
void releaseLayerRecord(void* layerData, void* context)
{
    Release(*static_cast<KRXCommandContext*>(context), *static_cast<Record*>(layerData));
}

// What the handles still alive on the device hold is destroyed when it leaves the renderer,
// which has waited for every submission first.
void releaseLiveResources(KRXVulkanDevice& device, const IKRXLayeredResourceTable& table)
{
    // The release functions expect a context with a submission slot. No submission is running
    // here, so a temporary slot takes whatever they defer, and it is emptied before this function
    // returns.
    KRXSubmissionSlot teardown{};
    initSubmissionSlot(&teardown, &device.instanceTable, &device.deviceTable, device.instance, device.device,
                       device.allocator, device.objectPool, reportDeviceLost, &device);
    KRXCommandContext context{};
    context.device = &device;
    context.slot = &teardown;
    const struct {
        uint32_t kind;
        KRXLayerDataVisitor release;
    } kinds[] = {
        {KRX_LAYERED_RESOURCE_LIST, releaseLayerRecord<KRXVkResourceListRecord, releaseResourceList>},
        {KRX_LAYERED_PIPELINE, releaseLayerRecord<KRXVkPipelineRecord, releasePipeline>},
        {KRX_LAYERED_RESOURCE_LIST_LAYOUT, releaseLayerRecord<KRXVkResourceListLayoutRecord, releaseResourceListLayout>},
        {KRX_LAYERED_BUFFER, releaseLayerRecord<KRXVkBufferRecord, releaseBuffer>},
        {KRX_LAYERED_TEXTURE, releaseLayerRecord<KRXVkTextureRecord, releaseTexture>},
        {KRX_LAYERED_SAMPLER, releaseLayerRecord<KRXVkSamplerRecord, releaseSampler>},
        {KRX_LAYERED_SEMAPHORE, releaseLayerRecord<KRXVkSemaphoreRecord, releaseSemaphore>},
        {KRX_LAYERED_ACCELERATION_STRUCTURE,
         releaseLayerRecord<KRXVkAccelerationStructureRecord, releaseAccelerationStructure>},
        {KRX_LAYERED_SHADER_BINDING_TABLE, releaseLayerRecord<KRXVkShaderBindingTableRecord, releaseShaderBindingTable>},
    };
    // Array order is release order: resource lists go first, ahead of the layouts, buffers,
    // textures and samplers they can refer to.
    for (const auto& kind : kinds)
        table.forEachLayerData(kind.kind, device.rendererSlot, kind.release, &context);
    // Vulkan forbids destroying objects that the device still uses, so the wait has to come before
    // the deferred objects are released. The slot itself is freed last, because it holds the list
    // of them.
    device.deviceTable.vkDeviceWaitIdle(device.device);
    releaseSlotResources(&teardown);
    freeSubmissionSlot(&teardown);
}

// A second call does nothing, since the first one leaves the slot unset. Live records are released
// before the layer that stores them is unregistered, and the slot is cleared last because both
// steps need it.
void detachFromRenderer(void* record)
{
    KRXVulkanDevice& device = deviceRecord(record);
    if (device.rendererSlot == KRX_VK_NO_RENDERER_SLOT)
        return;
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    if (table && table->forEachLayerData)
        releaseLiveResources(device, *table);
    if (table && table->unregisterLayer)
        table->unregisterLayer(device.rendererSlot);
    device.rendererSlot = KRX_VK_NO_RENDERER_SLOT;
}

// Submits every queue that has work or waits (family, then queue order) and records what the
// slot waits for. False when the device was lost.
bool submitQueues(KRXVulkanDevice& device, KRXSubmissionSlot& slot)
{
    for (KRXQueueClass& queueClass : device.queueClasses) {
        for (uint32_t q = 0; q < queueClass.count; ++q) {
            KRXQueueRecord& queue = queueClass.queues[q];
            // Null semaphores mean nothing extra to wait for or signal, so an idle queue returns
            // success without a submission. A lost device ends the loop, and the remaining queues
            // are not submitted.
            if (submitQueue(device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE) == VK_ERROR_DEVICE_LOST) {
                reportDeviceLost(&device);
                return false;
            }
        }
    }
    // A separate pass, reached only when no queue reported a lost device.
    for (KRXQueueClass& queueClass : device.queueClasses) {
        for (uint32_t q = 0; q < queueClass.count; ++q) {
            KRXQueueRecord& queue = queueClass.queues[q];
            if (!queue.submitted)
                continue;
            // Timeline values only grow, so one wait on the last value covers everything the queue
            // was given during this execution. A queue submitted three times, with values 5, 6 and
            // 7, needs just the wait for 7.
            addSemaphoreWait(&slot, queue.timeline, queue.timelineValue);
            // Cleared for the next execution, otherwise submitQueue would no longer recognise the
            // queue as idle.
            queue.submitted = 0;
        }
    }
    return true;
}

// Upload allocators the submission's contexts took from this device go with its slot.
void deferUploadAllocators(KRXVulkanDevice& device, KRXSubmissionSlot& slot, uint32_t contextCount,
                           KRXResourceContext* const* contexts)
{
    for (uint32_t i = 0; i < contextCount; ++i) {
        const KRXUploadAllocator* table = contexts[i]->state.recording.uploadAllocator;
        // The table is the head of the allocator object; it is ours when it uses our memory.
        auto* allocator = reinterpret_cast<KRXVkUploadAllocator*>(const_cast<KRXUploadAllocator*>(table));
        // The comparison keeps an allocator that belongs to another device from being tied to this
        // device's slot and its completion.
        if (allocator && allocator->context.allocator == device.allocator)
            deferUploadAllocatorRelease(&slot, contexts[i], allocator);
    }
}

// Defragmentation another thread asked for, then the promotions asked for (sparse page
// defragmentation runs after the back buffers' creation).
void runMemoryRequests(KRXCommandContext& context)
{
    KRXVulkanDevice& device = *context.device;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    // The request is copied and cleared in one locked step, so it is taken exactly once. The
    // defragmentation itself runs after the unlock, so a thread posting a new request does not
    // wait for it.
    spinLock->lock(&device.requestLock);
    const KRXDefragmentationRequest request = device.pendingDefragmentation;
    device.pendingDefragmentation = {};
    spinLock->unlock(&device.requestLock);
    // A zero algorithm means that no request is pending, which is also what the reset above leaves
    // behind.
    if (request.algorithm) {
        logVulkan(4, "Defrag on request");
        defragment(context, request, nullptr);
        defragment(context, request, device.texturePool);
    }
    // Descriptors are rebuilt only when a promotion reports a change, since the rebuild would be
    // wasted work otherwise.
    if (promoteRequestedTextures(context))
        rebuildResourceListDescriptors(context);
}

// The ticket selects the slot that the completion, wait and readback functions later receive. The
// phases depend on their order: creation, uploads, dependent objects, commands, submission, then
// releases.
void executeCommandLists(void* record, uint32_t ticket, uint32_t listCount, KRXCommandList* const* lists,
                         uint32_t contextCount, KRXResourceContext* const* contexts)
{
    KRXVulkanDevice& device = deviceRecord(record);
    // The frame counter and statistics are updated before the early return, so a lost device still
    // counts frames and reports zeros instead of old numbers.
    ++device.frameCounter;
    std::fill(std::begin(device.statistics), std::end(device.statistics), 0u);
    if (device.lost || device.rendererSlot >= KRX_MAX_DEVICES)
        return;
    setCurrentFrameIndex(device.allocator, device.frameCounter);
    KRXSubmissionSlot& slot = device.slots[ticket];
    slot.frameNumber = device.frameCounter;
    KRXCommandContext context{};
    context.device = &device;
    context.slot = &slot;
    runMemoryRequests(context);

    // Textures of the back buffers acquired since the last execution come first.
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    // Held from the first creation until the array is cleared. If it were released in between, a
    // back buffer added by another thread could be cleared without ever getting its texture.
    spinLock->lock(&device.deferredCreationLock);
    for (uint32_t i = 0; i < arrayCount(device.pendingBackBuffers); ++i)
        createTexture(context, device.pendingBackBuffers[i]->desc, device.pendingBackBuffers[i]->texture);
    arrayClear(device.pendingBackBuffers);
    spinLock->unlock(&device.deferredCreationLock);
    defragmentSparsePages(context);
    runPhase(context, creationPhase, contextCount, contexts);
    bindPendingSparse(context, contextQueue(context)); // the binds of the sparse commits
    // The upload phase sits between two barriers on queue (0, 0), recorded for every execution.
    VkCommandBuffer first = contextCommandBuffer(context);
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    // The first barrier orders the uploads after earlier transfer writes on this queue, so an
    // upload to the same memory cannot be overtaken by an older copy.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vk.vkCmdPipelineBarrier(first, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0,
                            nullptr, 0, nullptr);
    runPhase(context, uploadPhase, contextCount, contexts);
    // The second barrier makes the uploaded data visible to the accesses and stages gathered in
    // the context. Transfer access is added so that later copies can also read or overwrite that
    // data.
    barrier.dstAccessMask = context.pendingAccess | VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    vk.vkCmdPipelineBarrier(contextCommandBuffer(context), VK_PIPELINE_STAGE_TRANSFER_BIT,
                            context.pendingStages | VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0, nullptr, 0,
                            nullptr);
    // Already covered by the barrier just recorded, so gathering starts again from nothing.
    context.pendingStages = 0;
    context.pendingAccess = 0;
    runPhase(context, objectPhase, contextCount, contexts);

    runCommandLoop(context, listCount, lists);
    // Vulkan does not allow a command buffer to end inside a render pass, and submitQueue is about
    // to end it.
    if (context.renderPassActive) {
        logVulkan(KRX_LOG_ERROR, "A render pass was still open at the end of the submission");
        vk.vkCmdEndRenderPass(contextCommandBuffer(context));
    }

    // After a device loss the slot has no recorded waits and the release phase is skipped, but
    // pipeline variants are still published.
    if (!submitQueues(device, slot)) {
        publishPipelineVariants(context);
        return;
    }
    runPhase(context, releasePhase, contextCount, contexts);
    deferUploadAllocators(device, slot, contextCount, contexts);
    publishPipelineVariants(context);
    retireStagingBlocks(&slot);
}

// Polls the timeline waits that submitQueues stored in the slot, without blocking. waitSubmission
// is the blocking counterpart on the same waits.
int32_t isSubmissionComplete(void* record, uint32_t ticket)
{
    return pollSemaphores(&deviceRecord(record).slots[ticket]) ? 1 : 0;
}

void waitSubmission(void* record, uint32_t ticket)
{
    waitSemaphores(&deviceRecord(record).slots[ticket]);
}

// Receives nothing but the scratch record, which is why the record carries its own allocator and
// lock pointers. The memory is zeroed after the unlock, because the lock's address is read from
// it.
void releaseReadbackStaging(void* scratch)
{
    auto* staging = static_cast<KRXVkReadbackStaging*>(scratch);
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(staging->allocationLock);
    destroyBuffer(staging->allocator, staging->buffer, staging->allocation);
    spinLock->unlock(staging->allocationLock);
    std::memset(staging, 0, sizeof(*staging));
}

// Memory that is not host coherent must be invalidated before the CPU reads it, or the CPU may see
// stale cached bytes. Coherent memory needs no call and returns early.
void invalidateReadback(const KRXVulkanDevice& device, const KRXVkReadbackStaging& staging)
{
    const VkPhysicalDeviceMemoryProperties& memory = device.adapter->memoryProperties;
    if (memory.memoryTypes[staging.memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
        return;
    // The lower limit of 1 keeps the divisions below valid if the device reports 0.
    const VkDeviceSize atom = std::max<VkDeviceSize>(device.adapter->deviceProperties().limits.nonCoherentAtomSize, 1);
    // Vulkan wants the range aligned to the atom size, so the start is rounded down and the end
    // up. With an atom of 64, offset 100 and size 50, the range runs from 64 to 192, which is 128
    // bytes.
    const VkDeviceSize start = staging.offset / atom * atom;
    const VkDeviceSize end = (staging.offset + staging.size + atom - 1) / atom * atom;
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = staging.memory;
    range.offset = start;
    range.size = end - start;
    device.deviceTable.vkInvalidateMappedMemoryRanges(device.device, 1, &range);
}

// To be called once the submission has completed, since it reads GPU results and frees what the
// slot kept alive. The slot's resources go after the loop, which still reads the slot's readback
// entries.
void processReadbacks(void* record, uint32_t ticket)
{
    KRXVulkanDevice& device = deviceRecord(record);
    KRXSubmissionSlot& slot = device.slots[ticket];
    const IKRXReadbackDeviceInterface* readbacks = backendServices().readbacks;
    for (uint32_t i = 0; i < arrayCount(slot.readbacks); ++i) {
        const KRXVkReadbackEntry& entry = slot.readbacks[i];
        auto* staging = readbacks && readbacks->getReadbackScratch
                            ? static_cast<KRXVkReadbackStaging*>(readbacks->getReadbackScratch(
                                  entry.handle, sizeof(KRXVkReadbackStaging), device.rendererSlot))
                            : nullptr;
        // One bad request is logged and passed over, so the others in the slot still complete.
        if (!staging) {
            logVulkan(KRX_LOG_ERROR, "Invalid readback request");
            continue;
        }
        invalidateReadback(device, *staging);
        // A local variable, so completeReadback has to take what it needs before it returns. The
        // staging buffer outlives the call and is given up through the release callback passed
        // along with it.
        const KRXVkReadbackInfo info{staging->mapped, {entry.values[0], entry.values[1]}, device.rendererSlot};
        readbacks->completeReadback(entry.handle, &info, releaseReadbackStaging, device.rendererSlot);
    }
    releaseSlotResources(&slot);
    // Zero marks the slot as no longer holding a frame; executeCommandLists stamps it with the
    // frame counter again.
    slot.frameNumber = 0;
}

const KRXUploadAllocator* createDeviceUploadAllocator(void* record, KRXZoneAllocator* executionArena)
{
    KRXVulkanDevice& device = deviceRecord(record);
    // The arena's first four words are an allocator: {allocate, reallocate, release, user data}.
    auto* memory = reinterpret_cast<const KRXAllocator*>(executionArena);
    KRXVkUploadAllocator* allocator = createUploadAllocator(device.allocator, &device.allocationLock, memory);
    // The caller gets the address of the table at the head of the object. deferUploadAllocators
    // casts that address back to the full allocator, so the table must remain the first member.
    return allocator ? &allocator->table : nullptr;
}

} // namespace

namespace Zelk::KRX::Vulkan {

// The initialiser is positional, so its order must match the interface's fields. The device's own
// address comes last and returns as the record argument of these functions, so the device must not
// move while the interface is in use. The wait function is stored as an untyped pointer and must
// be called with its real signature.
void fillRendererInterface(KRXVulkanDevice& device)
{
    device.rendererInterface = {attachToRenderer,
                                detachFromRenderer,
                                executeCommandLists,
                                isSubmissionComplete,
                                reinterpret_cast<void*>(waitSubmission),
                                processReadbacks,
                                createDeviceUploadAllocator,
                                &device};
}

// Ends the queue's open command buffer and submits it together with the gathered waits and
// signals. Without a command buffer it still submits if there is something to wait for or signal,
// or if the queue was already submitted in this execution. Otherwise it returns success and leaves
// the timeline untouched.
VkResult submitQueue(KRXVulkanDevice& device, KRXQueueRecord& queue, VkSemaphore waitSemaphore,
                     VkSemaphore signalSemaphore)
{
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    if (queue.commandBuffer)
        vk.vkEndCommandBuffer(queue.commandBuffer);
    else if (!queue.submitted && !queue.waitCount && !queue.extraSignal && !waitSemaphore && !signalSemaphore)
        return VK_SUCCESS;
    queue.submitted = 1;

    // Room for the queue's own waits plus the optional semaphore argument, so queue.waitCount must
    // not exceed KRX_VK_MAX_WAITS.
    VkSemaphore waits[KRX_VK_MAX_WAITS + 1];
    uint64_t waitValues[KRX_VK_MAX_WAITS + 1];
    VkPipelineStageFlags waitStages[KRX_VK_MAX_WAITS + 1];
    uint32_t waitCount = 0;
    for (; waitCount < queue.waitCount; ++waitCount) {
        waits[waitCount] = queue.waits[waitCount];
        waitValues[waitCount] = queue.waitValues[waitCount];
        waitStages[waitCount] = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }
    if (waitSemaphore) {
        waits[waitCount] = waitSemaphore;
        // Vulkan ignores the value for a binary semaphore, but the value array must have one entry
        // per semaphore, so the place has to be filled.
        waitValues[waitCount] = 1;
        waitStages[waitCount++] = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }
    // Three is the maximum: the queue's timeline, the extra signal and the semaphore argument.
    VkSemaphore signals[3];
    uint64_t signalValues[3];
    uint32_t signalCount = 0;
    signals[signalCount] = queue.timeline;
    // Incremented before use, because a timeline semaphore must be signalled with a higher value
    // than it already has. If the last value was 7, this submission signals 8, and 8 is what
    // submitQueues then waits for.
    signalValues[signalCount++] = ++queue.timelineValue;
    if (queue.extraSignal) {
        signals[signalCount] = queue.extraSignal;
        signalValues[signalCount++] = queue.extraSignalValue;
    }
    if (signalSemaphore) {
        signals[signalCount] = signalSemaphore;
        signalValues[signalCount++] = 1;
    }

    VkTimelineSemaphoreSubmitInfo timeline{};
    timeline.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
    timeline.waitSemaphoreValueCount = waitCount;
    timeline.pWaitSemaphoreValues = waitCount ? waitValues : nullptr;
    timeline.signalSemaphoreValueCount = signalCount;
    timeline.pSignalSemaphoreValues = signalValues;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    // The values travel in this chained struct and are matched to the semaphores by index, so both
    // sets of arrays must be filled in the same order.
    submit.pNext = &timeline;
    submit.waitSemaphoreCount = waitCount;
    submit.pWaitSemaphores = waitCount ? waits : nullptr;
    submit.pWaitDstStageMask = waitCount ? waitStages : nullptr;
    submit.commandBufferCount = queue.commandBuffer ? 1 : 0;
    submit.pCommandBuffers = queue.commandBuffer ? &queue.commandBuffer : nullptr;
    submit.signalSemaphoreCount = signalCount;
    submit.pSignalSemaphores = signals;
    // No fence is passed, since completion is followed through the queue's timeline value.
    const VkResult result = vk.vkQueueSubmit(queue.queue, 1, &submit, VK_NULL_HANDLE);
    // One-time state is cleared whatever the result, so the next submission does not repeat these
    // commands, waits or signals. The timeline value and the submitted mark are kept, because
    // submitQueues reads them afterwards.
    queue.commandBuffer = VK_NULL_HANDLE;
    queue.extraSignal = VK_NULL_HANDLE;
    queue.extraSignalValue = 0;
    queue.waitCount = 0;
    return result;
}

} // namespace Zelk::KRX::Vulkan
