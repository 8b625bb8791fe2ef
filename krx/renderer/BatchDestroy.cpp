#include "krx/renderer/BatchDestroy.h"

#include "krx/renderer/Renderer.h"
#include "krx/resources/ResourceContext.h"

namespace {

struct BatchDestroyState {
    IKRXRenderer* renderer = nullptr;
    KRXResourceContext* pending = nullptr;
};

BatchDestroyState& batchDestroyState()
{
    static BatchDestroyState state;
    return state;
}

// Records the destruction in the pending context, acquiring one when none is pending.
template <uint32_t ContextSlot>
void batchDestroy(uint32_t handle)
{
    // Handle 0 names nothing: no context is taken from the pool for it.
    if (handle == 0)
        return;
    BatchDestroyState& state = batchDestroyState();
    if (!state.pending)
        state.renderer->acquireResourceContexts(1, &state.pending);
    if (!state.pending)
        return;
    auto* contextState =
        static_cast<KRXResourceContextState*>(state.pending->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    reinterpret_cast<KRXResourceContextOps::Destroy>(state.pending->operations[ContextSlot])(contextState, handle);
}

void batchDestroyFlush()
{
    BatchDestroyState& state = batchDestroyState();
    if (!state.pending)
        return;
    // The context returns to its pool when the submission completes.
    state.renderer->submitAndWait(1, &state.pending, 0, nullptr);
    state.pending = nullptr;
}

const IKRXBatchDestroy batchDestroyTable = {
    batchDestroy<7>,  batchDestroy<10>, batchDestroy<12>, batchDestroy<16>, batchDestroy<14>, batchDestroy<20>,
    batchDestroy<22>, batchDestroy<18>, batchDestroy<24>, batchDestroy<26>, batchDestroyFlush,
};

} // namespace

void krxBatchDestroyModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    BatchDestroyState& state = batchDestroyState();
    if (phase == 0) {
        manager->registerInterface("IKRXBatchDestroy", sizeof(IKRXBatchDestroy), &batchDestroyTable);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &state.renderer);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXBatchDestroy", sizeof(IKRXBatchDestroy));
        state = {}; // an unsubmitted pending context is given up with the renderer's pools
    }
}
