/*
 * Hands out pooled recording objects, keeps the table of devices and queues submissions for the
 * render thread, all on one shared RendererState. A caller acquires lists and contexts, records
 * into them and submits them; the render thread executes them on the devices, then returns the
 * objects through rendererPoolPush and frees the slot. Submitting, waiting for idle and removing a
 * device pass one at a time through the submit flag, and idle means that the submitted and
 * completed counts are equal. Phase 0 of krxRendererModuleEntry has to run before the operations
 * are used; phase 1 joins the thread before freeing what it works on.
 */
#include "krx/renderer/Renderer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "krx/renderer/CommandList.h"
#include "krx/resources/LayeredResourceTable.h"
#include "krx/formats/PixelFormat.h"
#include "krx/renderer/Readback.h"
#include "krx/renderer/RenderDeviceHelper.h"
#include "krx/renderer/RendererState.h"
#include "krx/resources/ResourceContext.h"

namespace Zelk::KRX {

RendererState& rendererState()
{
    static RendererState state;
    return state;
}

} // namespace Zelk::KRX

namespace {

using Zelk::KRX::RendererObjectPool;
using Zelk::KRX::RendererState;
using Zelk::KRX::rendererLog;
using Zelk::KRX::rendererState;

constexpr uint64_t rendererPageSize = 4096;

uint64_t rendererPageAlignUp(uint64_t value)
{
    return (value + rendererPageSize - 1) & ~(rendererPageSize - 1);
}

// The link overwrites the element's first pointer, operation slot 0 of a command list, so a popped
// object needs that slot written again before use.
void*& rendererPoolLink(void* element)
{
    return *static_cast<void**>(element);
}

// Acquire here pairs with the release store in rendererPoolUnlock, so links written by the last
// holder are visible to the next. The lock is not recursive.
void rendererPoolLock(RendererObjectPool& pool)
{
    while (pool.spin.exchange(1, std::memory_order_acquire) != 0) {
    }
}

void rendererPoolUnlock(RendererObjectPool& pool)
{
    pool.spin.store(0, std::memory_order_release);
}

void rendererPoolSetUp(RendererObjectPool& pool, uint32_t elementSize, uint32_t growthStep)
{
    const KRXPageAllocator* pages = rendererState().memory->pages;
    rendererPoolLock(pool);
    pool.elementSize = elementSize;
    pool.growthStep = growthStep;
    // Address space for the full capacity is reserved at once and backed step by step, so the pool
    // never moves and pointers to its objects stay valid as it grows.
    pool.base = static_cast<char*>(pages->reserve(rendererPageAlignUp(uint64_t(elementSize) * KRX_POOL_CAPACITY)));
    pool.committed = 0;
    if (pool.base && pages->commit(pool.base, rendererPageAlignUp(elementSize))) {
        std::memset(pool.base, 0, elementSize);
        // The sentinel linking to itself is the mark of an empty list, so the first pop goes
        // straight to rendererPoolGrow.
        rendererPoolLink(pool.base) = pool.base;
        pool.committed = 1;
    }
    rendererPoolUnlock(pool);
}

void rendererPoolTearDown(RendererObjectPool& pool)
{
    rendererPoolLock(pool);
    if (pool.base)
        rendererState().memory->pages->release(pool.base);
    pool.base = nullptr;
    pool.committed = 0;
    pool.elementSize = 0;
    pool.growthStep = 0;
    rendererPoolUnlock(pool);
}

// Commits the next step of elements and links them so that the lowest index comes out first.
// Called with the pool's spin word held and its free list empty.
bool rendererPoolGrow(RendererObjectPool& pool)
{
    if (!pool.base || pool.committed >= KRX_POOL_CAPACITY)
        return false;
    // The sentinel shifts the steps by one. Command lists go 1, 129, 257 and so on to 8065, where
    // the last step is cut to 127 to end at 8192.
    const uint32_t step = std::min(pool.growthStep, KRX_POOL_CAPACITY - pool.committed);
    const uint64_t begin = uint64_t(pool.committed) * pool.elementSize;
    const uint64_t end = begin + uint64_t(step) * pool.elementSize;
    // Elements need not end on a page edge, so the range starts at the page holding the first new
    // byte, which an earlier step may have committed. With 1000-byte elements, one committed and a
    // step of 32, `begin` is 1000 and `end` 33000, so bytes 0 to 36864 are committed.
    const uint64_t pageBegin = begin & ~(rendererPageSize - 1);
    if (!rendererState().memory->pages->commit(pool.base + pageBegin, rendererPageAlignUp(end) - pageBegin))
        return false;
    char* first = pool.base + begin;
    // Clears from `begin` and not from the page start, as earlier bytes of that page can belong to
    // objects in use. rendererInitArena depends on the zeros: a null `reset` marks an arena not
    // yet set up.
    std::memset(first, 0, end - begin);
    for (uint32_t i = 0; i < step; ++i) {
        char* element = first + uint64_t(i) * pool.elementSize;
        rendererPoolLink(element) = i + 1 < step ? element + pool.elementSize : pool.base;
    }
    rendererPoolLink(pool.base) = first;
    pool.committed += step;
    return true;
}

// Pops one object. With all 8192 objects handed out it waits while submissions are in flight
// (their retirement returns objects); with nothing in flight no object can come back, so it
// reports the exhaustion and answers null.
void* rendererPoolPop(RendererObjectPool& pool, const char* kind)
{
    RendererState& state = rendererState();
    for (;;) {
        // The counts are read before the pool: a retirement returns its objects before it
        // counts as completed, so when nothing was in flight then, whatever came back is seen below.
        const auto submitted = state.submittedCount.load();
        const bool nothingInFlight = submitted == state.completedCount.load();
        rendererPoolLock(pool);
        void* object = pool.base ? rendererPoolLink(pool.base) : nullptr;
        if (object == pool.base && rendererPoolGrow(pool))
            object = rendererPoolLink(pool.base);
        if (object && object != pool.base) {
            rendererPoolLink(pool.base) = rendererPoolLink(object);
            rendererPoolUnlock(pool);
            return object;
        }
        rendererPoolUnlock(pool);
        if (!pool.base || nothingInFlight) {
            rendererLog(KRX_LOG_ERROR, "All %u %s are in use", KRX_POOL_CAPACITY - 1, kind);
            return nullptr;
        }
        state.threads->yieldThread();
    }
}

void rendererInitArena(KRXZoneAllocator& arena)
{
    // An arena is set up once per pooled object; recycling only resets it.
    if (!arena.reset)
        rendererState().memory->zoneAllocator->init(&arena);
}

// The part command lists and resource contexts share: fresh arenas, no callbacks, not submitted.
template <typename Recording>
void rendererResetRecording(Recording& recording)
{
    rendererInitArena(recording.executionArena);
    rendererInitArena(recording.retirementArena);
    recording.executionCallbacks = nullptr;
    recording.retirementCallbacks = nullptr;
    recording.submitted = 0;
}

// An entry that gets no object is set to null and the loop goes on, so callers have to check every
// entry. A pop can wait for a retirement, so this must not run in a render thread callback.
void rendererAcquireCommandLists(uint32_t count, KRXCommandList** out)
{
    RendererState& state = rendererState();
    for (uint32_t i = 0; i < count; ++i) {
        auto* list = static_cast<KRXCommandList*>(rendererPoolPop(state.commandLists, "command lists"));
        out[i] = list;
        if (!list)
            continue;
        Zelk::KRX::commandListInitOperations(list);
        KRXCommandListContext& context = list->context;
        context.currentChunk = nullptr;
        std::memset(context.chunks, 0, sizeof context.chunks);
        context.chunkCount = 0;
        rendererResetRecording(context);
        context.target = 1;
    }
}

void rendererAcquireResourceContexts(uint32_t count, KRXResourceContext** out)
{
    RendererState& state = rendererState();
    for (uint32_t i = 0; i < count; ++i) {
        auto* context = static_cast<KRXResourceContext*>(rendererPoolPop(state.resourceContexts, "resource contexts"));
        out[i] = context;
        if (!context)
            continue;
        // The recording state is zero already: fresh memory, or cleared at retirement.
        Zelk::KRX::resourceContextInitOperations(context);
        rendererResetRecording(context->state);
        context->state.deviceMask = 15;
    }
}

// Whoever holds the flag keeps new submissions out, which lets a wait for idle end even while
// other threads keep trying to submit. It is not recursive; a holder that submits would wait for
// itself.
void rendererTakeSubmitFlag()
{
    RendererState& state = rendererState();
    while (state.submitFlag.exchange(1, std::memory_order_acquire) != 0)
        state.threads->yieldThread();
}

void rendererReleaseSubmitFlag()
{
    rendererState().submitFlag.store(0, std::memory_order_release);
}

// Only equality is tested, so the counters may wrap past 32 bits. Run it with the submit flag
// held, and never from a render thread callback: the submission being processed is counted as
// completed only after its callbacks return.
void rendererWaitForCompletion()
{
    RendererState& state = rendererState();
    while (state.submittedCount.load() != state.completedCount.load())
        state.threads->yieldThread();
}

void rendererRegisterDevice(uint32_t slot, KRXDevice* device)
{
    RendererState& state = rendererState();
    std::lock_guard lock(state.deviceMutex);
    if (slot >= KRX_MAX_DEVICES) {
        rendererLog(KRX_LOG_ERROR, "Unable to register device at slot %u, maximum device count is %u", slot,
                    KRX_MAX_DEVICES);
        return;
    }
    if (state.devices[slot]) {
        rendererLog(KRX_LOG_ERROR, "A device is already registered at slot %u", slot);
        return;
    }
    auto* renderer = device && device->queryInterface
                         ? static_cast<KRXDeviceRenderer*>(device->queryInterface(device->userData, KRX_DEVICE_RENDERER_ID))
                         : nullptr;
    if (!renderer) {
        rendererLog(KRX_LOG_ERROR, "Unable to get device renderer interface");
        return;
    }
    state.deviceMask.fetch_or(1u << slot);
    state.devices[slot] = device;
    state.deviceRenderers[slot] = renderer;
    // Attached while the device mutex is still held, so the render thread cannot hand the device a
    // submission before `attach` has returned.
    renderer->attach(renderer->userData, slot);
}

void rendererUnregisterDevice(uint32_t slot)
{
    RendererState& state = rendererState();
    if (slot >= KRX_MAX_DEVICES)
        return;
    const char* listenerName = "IKRXDeviceUnregisterInterface";
    const uint32_t count = state.manager->getListeners(listenerName, 0, nullptr);
    std::vector<void*> records(count);
    state.manager->getListeners(listenerName, count, records.data());
    KRXDevice* device = nullptr;
    {
        std::lock_guard lock(state.deviceMutex);
        device = state.devices[slot];
    }
    // Listeners run with neither the device mutex nor the submit flag held, so they may still look
    // up the device, submit work or wait for idle. `device` is null when the slot is empty.
    for (void* record : records) {
        const auto* listener = static_cast<const KRXDeviceUnregisterListener*>(record);
        if (listener->callback)
            listener->callback(listener->userData, slot, device);
    }

    // With the flag held and the counts equal, nothing is queued or in flight, so the device is
    // not detached while it still has work to finish.
    rendererTakeSubmitFlag();
    rendererWaitForCompletion();
    {
        std::lock_guard lock(state.deviceMutex);
        if (*state.disableDeviceReleaseCheck == 0 && state.layered->reportUnreleased)
            state.layered->reportUnreleased(slot); // the layer number is the device slot
        if (KRXDeviceRenderer* renderer = state.deviceRenderers[slot])
            renderer->detach(renderer->userData);
        state.deviceMask.fetch_and(~(1u << slot));
        state.devices[slot] = nullptr;
        state.deviceRenderers[slot] = nullptr;
    }
    rendererReleaseSubmitFlag();
}

KRXDevice* rendererGetDevice(uint32_t slot)
{
    RendererState& state = rendererState();
    if (slot >= KRX_MAX_DEVICES)
        return nullptr;
    std::lock_guard lock(state.deviceMutex);
    return state.devices[slot];
}

// Returns without waiting for execution, though it blocks while all 64 slots are in use. The
// pointer arrays are copied, so the caller may drop them on return, but the objects go back to
// their pools at retirement and must not be touched after that. List each object once, or it
// enters the free list twice.
KRXSubmissionTicket rendererSubmit(uint32_t contextCount, KRXResourceContext* const* contexts, uint32_t listCount,
                                   KRXCommandList* const* lists)
{
    RendererState& state = rendererState();
    rendererTakeSubmitFlag();
    for (uint32_t i = 0; i < listCount; ++i)
        lists[i]->context.submitted = 1;
    for (uint32_t i = 0; i < contextCount; ++i)
        contexts[i]->state.submitted = 1;

    std::unique_lock lock(state.submissionMutex);
    state.slotFree.wait(lock, [&] { return state.freeHead != 0xFFFFFFFFu; });
    const uint32_t index = state.freeHead;
    Zelk::KRX::RendererSubmissionSlot& slot = state.slots[index];
    KRXSubmissionTicket ticket;
    {
        // The generation changes under the slot mutex, so it is read under it.
        std::lock_guard slotLock(slot.mutex);
        // The index sits in the low half and the generation in the high half: slot 5 at generation
        // 2 gives 0x0000000200000005.
        ticket = (uint64_t(slot.generation) << 32) | index;
        slot.state = KRX_SUBMISSION_QUEUED;
    }
    slot.contexts.assign(contexts, contexts + contextCount);
    slot.commandLists.assign(lists, lists + listCount);
    state.pending.push_back(index);
    state.freeHead = slot.nextFree;
    state.renderThreadWake.notify_all();
    // Counted before the mutex is released, so the render thread cannot complete the submission
    // first and put the completed count ahead.
    state.submittedCount.fetch_add(1);
    lock.unlock();
    rendererReleaseSubmitFlag();
    return ticket;
}

// A ticket for slot 5 at generation 2 answers the slot's state while the slot is at 2, and
// complete once retirement raises it to 3, whatever the slot holds by then. An index of 64 or
// more, or a generation the slot has not reached, answers none.
uint32_t rendererGetSubmissionState(KRXSubmissionTicket ticket)
{
    const uint32_t index = uint32_t(ticket);
    if (index >= KRX_SUBMISSION_SLOTS)
        return KRX_SUBMISSION_NONE;
    Zelk::KRX::RendererSubmissionSlot& slot = rendererState().slots[index];
    const uint32_t generation = uint32_t(ticket >> 32);
    std::lock_guard lock(slot.mutex);
    if (slot.generation < generation)
        return KRX_SUBMISSION_NONE;
    if (slot.generation > generation)
        return KRX_SUBMISSION_COMPLETE;
    return slot.state;
}

void rendererWaitSubmission(KRXSubmissionTicket ticket, uint32_t wanted)
{
    const uint32_t index = uint32_t(ticket);
    if (index >= KRX_SUBMISSION_SLOTS)
        return;
    Zelk::KRX::RendererSubmissionSlot& slot = rendererState().slots[index];
    const uint32_t generation = uint32_t(ticket >> 32);
    std::unique_lock lock(slot.mutex);
    // States are ordered by number, so waiting for executing also ends if the slot has moved on to
    // executed. The generation test ends the wait for a retired ticket, whose slot may already be
    // queued again with a lower state.
    slot.changed.wait(lock, [&] { return slot.generation != generation || slot.state >= wanted; });
}

KRXSubmissionTicket rendererSubmitAndWait(uint32_t contextCount, KRXResourceContext* const* contexts,
                                          uint32_t listCount, KRXCommandList* const* lists)
{
    const KRXSubmissionTicket ticket = rendererSubmit(contextCount, contexts, listCount, lists);
    // Executed means that the devices' `execute` calls have returned and the execution callbacks
    // have run; the devices may still be working on the submission.
    rendererWaitSubmission(ticket, KRX_SUBMISSION_EXECUTED);
    return ticket;
}

void rendererNoop() {}

void rendererWaitIdle()
{
    rendererTakeSubmitFlag();
    rendererWaitForCompletion();
    rendererReleaseSubmitFlag();
}

// Entries are matched by position with IKRXRenderer. The size assertion there does not catch a
// wrong order, and submitAndWait (slot 8) and submit (slot 11) share a signature, so swapping them
// would still compile.
const IKRXRenderer rendererTable = {
    Zelk::KRX::getOrCreateResourceLayout,
    rendererAcquireCommandLists,
    rendererAcquireResourceContexts,
    rendererRegisterDevice,
    rendererUnregisterDevice,
    Zelk::KRX::getReadbackResult,
    Zelk::KRX::disposeReadback,
    rendererGetDevice,
    rendererSubmitAndWait,
    rendererNoop,
    rendererWaitIdle,
    rendererSubmit,
    rendererGetSubmissionState,
    rendererWaitSubmission,
    Zelk::KRX::getResourceLayout,
};

// The sub-modules the renderer's entry runs first in every phase.
void rendererSubModules(const IKRXComponentManager* manager, uint32_t phase)
{
    krxLayeredResourceTableModuleEntry(manager, phase);
    krxPixelFormatHelpersModuleEntry(manager, phase);
}

void rendererLoad(const IKRXComponentManager* manager)
{
    RendererState& state = rendererState();
    state.manager = manager;
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &state.logger);
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &state.memory);
    krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &state.layered);
    krxRequest(manager, "IKRXThreadUtils", sizeof(IKRXThreadUtils), &state.threads);
    Zelk::KRX::resourceContextServices(manager);
    Zelk::KRX::readbackServices(manager);
    rendererPoolSetUp(state.resourceContexts, sizeof(KRXResourceContext), 32);
    rendererPoolSetUp(state.commandLists, sizeof(KRXCommandList), 128);
    Zelk::KRX::resourceLayoutsSetUp(manager);
    krxRequest(manager, "disableDeviceReleaseCheck", sizeof(uint32_t), &state.disableDeviceReleaseCheck);
    manager->registerInterface("IKRXRenderer", sizeof(IKRXRenderer), &rendererTable);
    manager->registerInterface("IKRXReadbackDeviceInterface", sizeof(IKRXReadbackDeviceInterface),
                               &Zelk::KRX::readbackDeviceTable());
    manager->registerInterface("IKRXCommandSorter", sizeof(IKRXCommandSorter), &Zelk::KRX::commandSorterTable());
    manager->registerInterface("IKRXResourceContextHelper", sizeof(IKRXResourceContextHelper),
                               &Zelk::KRX::resourceContextHelperTable());
    manager->registerInterface("IKRXChainUtils", sizeof(IKRXChainUtils), &Zelk::KRX::chainUtilsTable());
    // "IKRXRenderDeviceHelper" and the adapter and device visitors.
    krxRenderDeviceHelperModuleEntry(manager, 0);
    Zelk::KRX::commandListServices(manager);

    for (uint32_t i = 0; i < KRX_SUBMISSION_SLOTS; ++i) {
        // Chains slot 0 to 1 and so on up to 63, which ends the list. Generations are left alone,
        // so a ticket retired before a reload still reads as complete.
        state.slots[i].nextFree = i + 1 < KRX_SUBMISSION_SLOTS ? i + 1 : 0xFFFFFFFFu;
        state.slots[i].state = KRX_SUBMISSION_NONE;
    }
    state.freeHead = 0;
    state.pending.clear();
    state.running = true;
    const KRXThreadDesc desc{0, 0, Zelk::KRX::renderThreadLoop, nullptr, 0, "Vumo Render Thread"};
    if (!state.threads->createThread || state.threads->createThread(&desc, &state.renderThread) != 0) {
        state.renderThread = nullptr;
        rendererLog(KRX_LOG_ERROR, "Unable to start the render thread");
    }
}

void rendererUnload(const IKRXComponentManager* manager)
{
    RendererState& state = rendererState();
    {
        // Cleared under the mutex the loop checks it with; otherwise the wake-up could fall
        // between its check and its wait and be lost.
        std::lock_guard lock(state.submissionMutex);
        state.running = false;
        state.renderThreadWake.notify_all();
    }
    // The loop first drains what is queued and in flight, using the pools, the devices and the
    // thread interface, so all of these are torn down only after the join.
    if (state.renderThread)
        state.threads->joinThread(state.renderThread);
    state.renderThread = nullptr;
    {
        // Registrations end with the module. A device still registered is forgotten without
        // being detached: a later load starts with free slots and never reaches a device
        // that may be gone by then.
        std::lock_guard lock(state.deviceMutex);
        state.deviceMask.store(0);
        std::fill(std::begin(state.devices), std::end(state.devices), nullptr);
        std::fill(std::begin(state.deviceRenderers), std::end(state.deviceRenderers), nullptr);
    }
    rendererSubModules(manager, 1);
    krxRenderDeviceHelperModuleEntry(manager, 1);
    manager->unregisterInterface("IKRXCommandSorter", sizeof(IKRXCommandSorter));
    manager->unregisterInterface("IKRXResourceContextHelper", sizeof(IKRXResourceContextHelper));
    manager->unregisterInterface("IKRXChainUtils", sizeof(IKRXChainUtils));
    manager->unregisterInterface("IKRXReadbackDeviceInterface", sizeof(IKRXReadbackDeviceInterface));
    manager->unregisterInterface("IKRXRenderer", sizeof(IKRXRenderer));
    Zelk::KRX::commandListServices(nullptr);
    Zelk::KRX::resourceContextServices(nullptr);
    // Releasing the pools needs `state.memory`, so the interface pointers are cleared further
    // down.
    rendererPoolTearDown(state.commandLists);
    rendererPoolTearDown(state.resourceContexts);
    Zelk::KRX::resourceLayoutsTearDown();
    Zelk::KRX::releaseReadbacks();
    state.logger = nullptr;
    state.memory = nullptr;
    state.layered = nullptr;
    state.threads = nullptr;
    state.disableDeviceReleaseCheck = nullptr;
}

} // namespace

namespace Zelk::KRX {

// The object returned last is the first to be handed out again. The caller must have finished with
// it: the link is written into it, and another thread can pop it as soon as the lock is released.
void rendererPoolPush(RendererObjectPool& pool, void* object)
{
    rendererPoolLock(pool);
    rendererPoolLink(object) = rendererPoolLink(pool.base);
    rendererPoolLink(pool.base) = object;
    rendererPoolUnlock(pool);
}

// Counts elements both free and in use, since pools do not shrink before unload: 1 after loading,
// 129 after the first list is acquired.
uint32_t committedCommandLists()
{
    return rendererState().commandLists.committed;
}

uint32_t committedResourceContexts()
{
    return rendererState().resourceContexts.committed;
}

} // namespace Zelk::KRX

// Phase 1 does not run the sub-modules from here, because rendererUnload runs them itself once the
// render thread has stopped.
void krxRendererModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        rendererSubModules(manager, 0);
        rendererLoad(manager);
    } else if (phase == 1) {
        rendererUnload(manager);
    } else {
        rendererSubModules(manager, phase);
    }
}
