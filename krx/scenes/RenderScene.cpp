/*
 * Keeps a scene's culling system pointer and an array of listener pointers, and forwards
 * visibility results to those listeners in the order they were added. The two dispatch functions
 * share the one array and differ in the callback they invoke and in the graph or context they hand
 * on. Scenes and their arrays come from the heap requested in phase 0, so they have to be
 * destroyed before phase 1 clears it.
 */
#include "krx/scenes/RenderScene.h"

#include <cstring>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/StretchyArray.h"

namespace {

IKRXLogger* sceneLogger = nullptr;
IKRXMemory* sceneMemory = nullptr;
IKRXHasher* sceneHasher = nullptr;

void sceneSetCullingSystem(KRXRenderScene* scene, KRXCullingSystem* system)
{
    // Only the pointer is replaced; the previous system is left untouched, and null leaves the
    // scene without one.
    scene->cullingSystem = system;
}

KRXCullingSystem* sceneGetCullingSystem(KRXRenderScene* scene)
{
    return scene->cullingSystem;
}

void sceneAddVisibilityListener(KRXRenderScene* scene, KRXSceneListener* listener)
{
    // The element is the pointer itself, hence its address and size. Duplicates are not filtered,
    // so a listener added twice is called twice, and null must not be passed because dispatch
    // dereferences every entry.
    void* grown = Zelk::KRX::stretchyAppend(sceneMemory->heap, scene->listeners, sizeof listener, &listener);
    if (!grown) {
        sceneLogger->log(KRX_LOG_ERROR, "RenderScene", "Out of memory adding a visibility listener");
        return;
    }
    // Appending may move the array, so the result is stored back, and only after the null check,
    // which keeps the old list on failure.
    scene->listeners = static_cast<KRXSceneListener**>(grown);
}

// The count is read once: a listener added during the walk is called from the next dispatch on.
void sceneDispatchMainVisibility(KRXRenderScene* scene, const KRXVisibilityResult* result, KRXRenderGraph* graph)
{
    const uint32_t count = Zelk::KRX::stretchyCount(scene->listeners);
    // The array is read from the scene on every pass, since a callback that adds a listener may
    // move it. With two listeners, a third added by the first waits for the next dispatch.
    for (uint32_t i = 0; i < count; ++i)
        if (KRXSceneListener* listener = scene->listeners[i]; listener->onMainVisibility)
            listener->onMainVisibility(listener->userData, result, graph);
}

void sceneDispatchViewVisibility(KRXRenderScene* scene, const KRXVisibilityResult* result, KRXPushContext* context)
{
    const uint32_t count = Zelk::KRX::stretchyCount(scene->listeners);
    for (uint32_t i = 0; i < count; ++i)
        if (KRXSceneListener* listener = scene->listeners[i]; listener->onViewVisibility)
            listener->onViewVisibility(listener->userData, result, context);
}

KRXRenderScene* sceneCreate()
{
    const KRXAllocator* heap = sceneMemory->heap;
    auto* scene = static_cast<KRXRenderScene*>(heap->allocate(heap->userData, sizeof(KRXRenderScene), 16));
    if (!scene)
        return nullptr;
    // Zeroing leaves the culling system and the listener array null until they are set.
    std::memset(scene, 0, sizeof *scene);
    scene->setCullingSystem = sceneSetCullingSystem;
    scene->getCullingSystem = sceneGetCullingSystem;
    scene->addVisibilityListener = sceneAddVisibilityListener;
    scene->dispatchMainVisibility = sceneDispatchMainVisibility;
    scene->dispatchViewVisibility = sceneDispatchViewVisibility;
    scene->instance = scene;
    return scene;
}

// The culling system and the listener records belong to their creators.
void sceneDestroy(KRXRenderScene* scene)
{
    if (!scene)
        return;
    const KRXAllocator* heap = sceneMemory->heap;
    // The array goes first because its pointer lives inside the scene, with the same element size
    // that the append used.
    Zelk::KRX::stretchyFree(heap, scene->listeners, sizeof(KRXSceneListener*));
    heap->release(heap->userData, scene);
}

constexpr IKRXRenderScene sceneTable = {sceneCreate, sceneDestroy};

} // namespace

void krxRenderSceneModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &sceneLogger);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &sceneMemory);
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &sceneHasher);
        manager->registerInterface("IKRXRenderScene", sizeof(IKRXRenderScene), &sceneTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXRenderScene", sizeof(IKRXRenderScene));
        sceneLogger = nullptr;
        sceneMemory = nullptr;
        sceneHasher = nullptr;
    }
}
