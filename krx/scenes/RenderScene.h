#pragma once
// "IKRXRenderScene": one culling system and the listeners that receive its visibility results.
// The scene culls nothing itself; the render engine's frame culls and dispatches through it.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/scenes/CullingSystem.h"

struct KRXRenderGraph;
struct KRXPushContext;

// Kept by pointer, never copied: it must outlive the scene's last dispatch. The results passed
// are valid only during the call.
struct KRXSceneListener {
    void (*onMainVisibility)(void* userData, const KRXVisibilityResult* result, KRXRenderGraph* graph);
    void (*reserved)(void* userData); // part of the record's layout; never called
    void (*onViewVisibility)(void* userData, const KRXVisibilityResult* result, KRXPushContext* context);
    void* userData;
};

// Operations take the scene's `instance` first.
struct KRXRenderScene {
    void (*setCullingSystem)(KRXRenderScene* scene, KRXCullingSystem* system);
    KRXCullingSystem* (*getCullingSystem)(KRXRenderScene* scene);
    void (*addVisibilityListener)(KRXRenderScene* scene, KRXSceneListener* listener);
    void (*dispatchMainVisibility)(KRXRenderScene* scene, const KRXVisibilityResult* result, KRXRenderGraph* graph);
    void (*dispatchViewVisibility)(KRXRenderScene* scene, const KRXVisibilityResult* result,
                                   KRXPushContext* context);
    KRXRenderScene* instance;
    KRXCullingSystem* cullingSystem; // not owned
    KRXSceneListener** listeners;    // stretchy array, in the order added
};

struct IKRXRenderScene {
    KRXRenderScene* (*createScene)();
    void (*destroyScene)(KRXRenderScene* scene);
};
static_assert(sizeof(IKRXRenderScene) == 16);

void krxRenderSceneModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
