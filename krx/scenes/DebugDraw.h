#pragma once
// "IKRXDebugUtils" (module 35): wireframe boxes and view frusta for looking at bounding volumes
// and cameras. A context queues shapes with their transforms, builds them into one line-list
// mesh, and draws it into every view of a push context as a render scene's visibility listener,
// with the effect "DebugLine" and the constant semantic "auto_modelViewMatrix".
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/scenes/RenderScene.h"

struct KRXEffect;
struct KRXMaterial;
struct KRXMesh;
struct KRXDebugDrawContext;

struct KRXDebugDraw {
    KRXDebugDrawContext* (*createContext)(KRXDebugDraw* draw);
    void (*destroyContext)(KRXDebugDrawContext* context);
    KRXDebugDraw* instance;
    void* reserved[2]; // stay null
    KRXEffect* effect; // "DebugLine" as the effect database answered, or null
};

// An axis-aligned box in its own space; the transform is column-major.
struct KRXDebugBox {
    float min[3];
    float max[3];
    float transform[16];
};
static_assert(sizeof(KRXDebugBox) == 88);

// Planes (nx, ny, nz, d) left, right, top, bottom, near, far, as a render camera writes them.
struct KRXDebugFrustum {
    float planes[24];
    float transform[16];
};
static_assert(sizeof(KRXDebugFrustum) == 160);

// Operations take the context's `instance` first.
struct KRXDebugDrawContext {
    void (*addBox)(KRXDebugDrawContext* context, const float* min, const float* max, const float* transform);
    void (*addFrustum)(KRXDebugDrawContext* context, const float* planes, const float* transform);
    void (*build)(KRXDebugDrawContext* context);
    KRXSceneListener* (*getSceneListener)(KRXDebugDrawContext* context);
    KRXDebugDrawContext* instance;
    KRXSceneListener listener; // its view visibility draws the built mesh
    KRXDebugBox* boxes;        // stretchy arrays; the queues keep their capacity across builds
    KRXDebugFrustum* frusta;
    uint32_t builtFrusta;
    uint32_t builtBoxes;
    KRXMesh* mesh;     // of the last build; consumed by the next draw
    float* transforms; // stretchy, 16 floats per built shape
    KRXMaterial* material;
};

struct IKRXDebugUtils {
    KRXDebugDraw* (*createDebugDraw)();
    void (*destroyDebugDraw)(KRXDebugDraw* draw);
};
static_assert(sizeof(IKRXDebugUtils) == 16);

void krxDebugUtilsModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
