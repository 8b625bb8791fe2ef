// The render engine's frame: culling, graph execution, bindless flush and one submission, with
// the previous frame's ticket carried over for pipelined frames.
#include "krx/frames/RenderEngine.h"

#include <cstring>
#include <mutex>

#include "krx/renderer/BatchDestroy.h"
#include "krx/resources/Bindless.h"
#include "krx/services/CoreServices.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/frames/PushContext.h"
#include "krx/scenes/RenderCamera.h"
#include "krx/frames/RenderGraph.h"
#include "krx/scenes/RenderScene.h"
#include "krx/renderer/Renderer.h"

namespace {

// Marks that no submission is pending, so the waits below can be skipped without a separate flag.
constexpr KRXSubmissionTicket noTicket = ~0ull;

struct RenderEngineState {
    IKRXLogger* logger = nullptr;
    IKRXMemory* memory = nullptr;
    IKRXHasher* hasher = nullptr;
    IKRXPushContext* pushContexts = nullptr;
    IKRXRenderGraph* graphs = nullptr;
    IKRXRenderer* renderer = nullptr;
    KRXBindless* bindless = nullptr;
    // Held for the whole of renderFrame and renderEngineFinishFrames, so frames run one at a time
    // and the previous ticket has one user at a time.
    std::mutex frameLock;
    KRXSubmissionTicket previous = noTicket;
};

RenderEngineState& engine()
{
    static RenderEngineState state;
    return state;
}

// A result that no culling call filled has a null release, so callers must start from a zeroed
// one.
void releaseResult(KRXVisibilityResult& result)
{
    if (result.release)
        result.release(&result);
}

// The culling camera replaces only the matrices, planes and eye; the masks come from the view
// itself. With neither camera set, the geometry stays zero.
KRXCullingView cullingViewOf(const KRXPushView& view)
{
    KRXCullingView out{};
    KRXRenderCamera* camera = view.cullingCamera ? view.cullingCamera : view.camera;
    if (camera) {
        KRXRenderCamera* self = camera->instance;
        double inverse[16] = {};
        camera->getMatrixD(self, KRX_CAMERA_VIEW, out.viewMatrix);
        camera->getFrustumPlanes(self, out.planes);
        camera->getMatrixD(self, KRX_CAMERA_INVERSE_VIEW, inverse);
        // Elements 12 onward of the inverse view matrix hold the camera's position.
        std::memcpy(out.eye, inverse + 12, sizeof out.eye);
    }
    out.requiredMask = view.requiredMask;
    out.anyMask = view.anyMask;
    out.excludeMask = view.excludeMask;
    return out;
}

// The declared views, built in the graph's frame allocator.
void cullDeclaredViews(RenderEngineState& state, KRXRenderGraph* graph, KRXRenderScene* scene,
                       KRXCullingSystem* culling, KRXPushContext* push)
{
    KRXPushViewList list{};
    push->getViews(push->instance, &list);
    KRXCullingView* views = nullptr;
    if (list.count) {
        KRXZoneAllocator* arena = state.graphs->getAllocator(graph);
        views = static_cast<KRXCullingView*>(arena->allocate(arena->userData, uint64_t(list.count) * sizeof(KRXCullingView), 16));
        for (uint32_t v = 0; v < list.count && views; ++v)
            views[v] = cullingViewOf(list.views[v]);
    }
    // If the allocation failed, the count drops to 0 as well, so culling is never told to read a
    // null array. The scene is still handed a result, which may be empty.
    const uint32_t count = views ? list.count : 0;
    KRXVisibilityResult result{};
    if (culling)
        culling->cullViews(culling->instance, count, views, &result);
    if (scene)
        scene->dispatchViewVisibility(scene->instance, &result, push);
    releaseResult(result);
}

void renderFrame(const KRXRenderFrameDesc* desc)
{
    if (!desc || !desc->graph)
        return;
    RenderEngineState& state = engine();
    std::lock_guard lock(state.frameLock);
    KRXRenderGraph* graph = desc->graph;
    KRXRenderScene* scene = desc->scene;
    KRXCullingSystem* culling = scene ? scene->getCullingSystem(scene->instance) : nullptr;

    KRXVisibilityResult main{};
    if (culling) {
        // A scene that culls needs a camera on the graph; without one the frame ends here, before
        // any pass has run or anything is submitted.
        if (!state.graphs->getCamera(graph))
            return;
        culling->cullView(culling->instance, state.graphs->getCameraData(graph), &main);
    }
    if (scene)
        scene->dispatchMainVisibility(scene->instance, &main, graph);
    releaseResult(main);

    KRXPushContext* push = state.pushContexts->createPushContext();
    if (!push)
        return;
    state.graphs->execute(graph, push);
    // Has to follow execute, because the passes declare their views on the push context while they
    // run.
    cullDeclaredViews(state, graph, scene, culling, push);

    // The graph's context and list come first in both arrays, the push context's second. Asking
    // for them here also acquires those that no pass has used yet.
    KRXResourceContext* contexts[2] = {state.graphs->getResourceContext(graph), push->getResourceContext(push->instance)};
    KRXCommandList* lists[2] = {state.graphs->getCommandList(graph), push->getCommandList(push->instance)};
    // The bindless updates go into the graph's own resource context, so they must be flushed
    // before that context is submitted.
    if (contexts[0] && state.bindless && state.bindless->flushUpdates)
        state.bindless->flushUpdates(contexts[0]);
    // This wait holds the engine to one frame in flight. With pipelined frames A and B, A submits
    // and returns at once, then B waits for A here before it submits.
    if (state.previous != noTicket)
        state.renderer->waitSubmission(state.previous, KRX_SUBMISSION_EXECUTED);
    state.previous = state.renderer->submit(2, contexts, 2, lists);
    if (!desc->pipelined) {
        state.renderer->waitSubmission(state.previous, KRX_SUBMISSION_EXECUTED);
        state.previous = noTicket;
    }
    state.pushContexts->destroyPushContext(push);
}

const IKRXRenderEngine renderEngineTable = {renderFrame};

} // namespace

namespace Zelk::KRX {

// Does nothing on a second call, since the ticket is cleared. The renderer checks let it run when
// no renderer was obtained.
void renderEngineFinishFrames()
{
    RenderEngineState& state = engine();
    std::lock_guard lock(state.frameLock);
    if (state.previous != noTicket && state.renderer && state.renderer->waitSubmission)
        state.renderer->waitSubmission(state.previous, KRX_SUBMISSION_EXECUTED);
    state.previous = noTicket;
}

} // namespace Zelk::KRX

void krxRenderEngineModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    RenderEngineState& state = engine();
    if (phase == 0) {
        krxRequestCore(manager, state);
        krxRequest(manager, "IKRXPushContext", sizeof(IKRXPushContext), &state.pushContexts);
        krxRequest(manager, "IKRXRenderGraph", sizeof(IKRXRenderGraph), &state.graphs);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &state.renderer);
        krxRequest(manager, "KRXBindless", sizeof(KRXBindless), &state.bindless);
        state.previous = noTicket;
        krxBatchDestroyModuleEntry(manager, 0);
        manager->registerInterface("IKRXRenderEngine", sizeof(IKRXRenderEngine), &renderEngineTable);
    } else if (phase == 1) {
        // Runs before the services are cleared and the batch-destroy part shuts down, while the
        // renderer can still be asked to wait.
        Zelk::KRX::renderEngineFinishFrames();
        state.logger = nullptr;
        state.memory = nullptr;
        state.hasher = nullptr;
        krxBatchDestroyModuleEntry(manager, 1);
        manager->unregisterInterface("IKRXRenderEngine", sizeof(IKRXRenderEngine));
    }
}
