// The "Vumo Render Thread": hands queued submissions to every device, polls the devices while
// work is in flight and retires completed submissions, recycling their pooled objects.
#include <chrono>
#include <deque>

#include "krx/renderer/RendererState.h"
#include "krx/resources/ResourceContext.h"

namespace {

using Zelk::KRX::RendererState;
using Zelk::KRX::RendererSubmissionSlot;

// Polling yields every round; after this long without a completion it also sleeps briefly, so
// a long GPU job does not keep a core busy.
constexpr auto renderThreadSpinWindow = std::chrono::milliseconds(1);
constexpr uint64_t renderThreadPollSleepMicroseconds = 50;

// The list is built by krxRecordingAddCallback, which pushes at the front, so the callback added
// last runs first. The nodes live in the recording's arena, which is why callers run this before
// they reset that arena; clearing the head leaves no pointer into the recycled memory.
void renderThreadRunCallbacks(KRXCallbackNode*& head)
{
    for (KRXCallbackNode* node = head; node; node = node->next)
        node->function(node->userData, 1);
    head = nullptr;
}

void renderThreadResetArena(KRXZoneAllocator& arena)
{
    if (arena.reset)
        arena.reset(&arena);
}

// State and generation change together under the slot mutex, so a ticket reader sees both or
// neither. Raising the generation, done only at retirement, makes the tickets of that submission
// read as complete even after the slot is reused.
void renderThreadPublish(RendererSubmissionSlot& slot, uint32_t state, bool nextGeneration)
{
    std::lock_guard lock(slot.mutex);
    if (nextGeneration)
        ++slot.generation;
    slot.state = state;
    slot.changed.notify_all();
}

void renderThreadExecute(RendererState& state, uint32_t index)
{
    RendererSubmissionSlot& slot = state.slots[index];
    // Held to the end of the function, so no device is attached or detached halfway. The execution
    // callbacks below run under it too and must not call registerDevice, unregisterDevice or
    // getDevice, which lock the same non-recursive mutex.
    std::lock_guard lock(state.deviceMutex);
    for (KRXDeviceRenderer* renderer : state.deviceRenderers) {
        if (renderer)
            renderer->execute(renderer->userData, index, uint32_t(slot.commandLists.size()), slot.commandLists.data(),
                              uint32_t(slot.contexts.size()), slot.contexts.data());
    }
    for (KRXCommandList* list : slot.commandLists) {
        renderThreadRunCallbacks(list->context.executionCallbacks);
        renderThreadResetArena(list->context.executionArena);
        list->context.currentChunk = nullptr;
        list->context.chunkCount = 0;
    }
    for (KRXResourceContext* context : slot.contexts) {
        Zelk::KRX::resourceContextReleaseDestroyed(context);
        renderThreadRunCallbacks(context->state.executionCallbacks);
        Zelk::KRX::resourceContextClearRecording(context);
        renderThreadResetArena(context->state.executionArena);
    }
}

// Asks every device whether submission `index` is done and, when it is, retires it there.
bool renderThreadRetireOnDevices(RendererState& state, uint32_t index)
{
    std::lock_guard lock(state.deviceMutex);
    // The first pass only asks. Were devices retired in the same pass, one that is done would be
    // retired again on the next poll whenever a later one is still busy. With no device registered
    // both passes are empty and the submission completes at once.
    for (KRXDeviceRenderer* renderer : state.deviceRenderers) {
        if (renderer && !renderer->isComplete(renderer->userData, index))
            return false;
    }
    for (KRXDeviceRenderer* renderer : state.deviceRenderers) {
        if (renderer)
            renderer->retire(renderer->userData, index);
    }
    return true;
}

// Walks the in-flight queue; a later submission may retire before an earlier one.
bool renderThreadRetire(RendererState& state, std::deque<uint32_t>& inFlight)
{
    bool retired = false;
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        const uint32_t index = *it;
        if (!renderThreadRetireOnDevices(state, index)) {
            ++it;
            continue;
        }
        RendererSubmissionSlot& slot = state.slots[index];
        // Waiters on the ticket are released here, before the retirement callbacks have run. The
        // slot is not on the free list yet, so no new submission can take it while its lists are
        // still being read.
        renderThreadPublish(slot, KRX_SUBMISSION_COMPLETE, true);
        for (KRXCommandList* list : slot.commandLists) {
            renderThreadRunCallbacks(list->context.retirementCallbacks);
            renderThreadResetArena(list->context.retirementArena);
            Zelk::KRX::rendererPoolPush(state.commandLists, list);
        }
        for (KRXResourceContext* context : slot.contexts) {
            renderThreadRunCallbacks(context->state.retirementCallbacks);
            Zelk::KRX::resourceContextClearRecording(context);
            renderThreadResetArena(context->state.retirementArena);
            Zelk::KRX::rendererPoolPush(state.resourceContexts, context);
        }
        it = inFlight.erase(it);
        {
            std::lock_guard lock(state.submissionMutex);
            slot.contexts.clear();
            slot.commandLists.clear();
            slot.nextFree = state.freeHead;
            state.freeHead = index;
            // One wake-up is enough: submit holds the submit flag while it waits for a slot, so at
            // most one thread waits here.
            state.slotFree.notify_one();
        }
        // Counted last, so a thread that waits for equal counts finds the callbacks run, the
        // objects back in their pools and the slot free.
        state.completedCount.fetch_add(1);
        retired = true;
    }
    return retired;
}

} // namespace

namespace Zelk::KRX {

void renderThreadLoop(void*)
{
    RendererState& state = rendererState();
    std::deque<uint32_t> inFlight;
    auto lastProgress = std::chrono::steady_clock::now();
    for (;;) {
        if (renderThreadRetire(state, inFlight) || inFlight.empty())
            lastProgress = std::chrono::steady_clock::now();

        std::unique_lock lock(state.submissionMutex);
        if (state.pending.empty()) {
            if (!state.running && inFlight.empty())
                return;
            // With work in flight the condition holds at once, so this blocks only an idle thread.
            state.renderThreadWake.wait(
                lock, [&] { return !inFlight.empty() || !state.running || !state.pending.empty(); });
            // Woken to stop with nothing in flight: the next round returns, with no pause first.
            if (state.pending.empty() && inFlight.empty())
                continue;
            if (state.pending.empty()) {
                lock.unlock();
                state.threads->yieldThread();
                if (std::chrono::steady_clock::now() - lastProgress > renderThreadSpinWindow)
                    state.threads->sleepMicroseconds(renderThreadPollSleepMicroseconds);
                continue;
            }
        }
        const uint32_t index = state.pending.front();
        state.pending.pop_front();
        lock.unlock();

        RendererSubmissionSlot& slot = state.slots[index];
        renderThreadPublish(slot, KRX_SUBMISSION_EXECUTING, false);
        renderThreadExecute(state, index);
        inFlight.push_back(index);
        renderThreadPublish(slot, KRX_SUBMISSION_EXECUTED, false);
    }
}

} // namespace Zelk::KRX
