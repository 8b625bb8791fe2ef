#pragma once
// "IKRXFlatCullingSystem" and "IKRXFrustumCullingSystem": a table of world transforms and a dense
// table of objects (bounds, transform, flags) culled against views by flag masks and, for the
// frustum kind, by the views' six planes. Both kinds share the instance layout.
#include <cstdint>

#include "krx/ComponentManager.h"

enum KRXCullingBoundsType : uint32_t { KRX_BOUNDS_SPHERE = 0, KRX_BOUNDS_BOX = 1 }; // others: no bounds

struct KRXCullingObject {
    uint32_t flags;
    uint32_t transformIndex;
    uint32_t boundsType;
    // Sphere: center xyz, radius (four more unused). Box: minimum xyzw, maximum xyzw (object space).
    float bounds[8];
};

struct KRXCullingView {
    double viewMatrix[16]; // world to view
    float planes[24];      // six (nx, ny, nz, d) in view space; inside when n·p + d ≥ 0
    double eye[3];         // world space
    uint32_t requiredMask;
    uint32_t anyMask;
    uint32_t excludeMask;
};
static_assert(sizeof(KRXCullingView) == 264);

// Owned by the caller, freed by its own `release` (which then zero-fills it). Pair (h, v) sits
// at index h × viewCount + v: bit (i mod 8) of byte i / 8, and distances[i].
struct KRXVisibilityResult {
    void (*release)(KRXVisibilityResult* result);
    uint32_t handleCount; // handle slots at the time of the cull (slot 0 and free slots included)
    uint32_t viewCount;
    uint8_t* visibleBits;
    float* distances; // eye distance of every pair that passed the masks, else 0
};

struct KRXCullingBoundsItem {
    float minimum[4];
    float maximum[4];
    float transform[16];
};

// Operations take the system's `instance` first. Matrices are sixteen values, column-major.
struct KRXCullingSystem {
    uint32_t (*addTransform)(KRXCullingSystem* system, const float* matrix);
    uint32_t (*addTransformD)(KRXCullingSystem* system, const double* matrix);
    void (*setTransform)(KRXCullingSystem* system, uint32_t index, const float* matrix);
    void (*setTransformD)(KRXCullingSystem* system, uint32_t index, const double* matrix);
    void (*getTransform)(KRXCullingSystem* system, uint32_t index, float* out);
    void (*getTransformD)(KRXCullingSystem* system, uint32_t index, double* out);
    void (*removeTransform)(KRXCullingSystem* system, uint32_t index);
    uint32_t (*addObject)(KRXCullingSystem* system, const KRXCullingObject* object);
    void (*updateObject)(KRXCullingSystem* system, uint32_t handle, const KRXCullingObject* object);
    uint32_t (*getObjectTransformIndex)(KRXCullingSystem* system, uint32_t handle);
    void (*getObjectTransform)(KRXCullingSystem* system, uint32_t handle, float* out);
    void (*getObjectTransformD)(KRXCullingSystem* system, uint32_t handle, double* out);
    // Items null: writes the object count. Otherwise fills min(*count, objects) items, dense order.
    void (*listObjectBounds)(KRXCullingSystem* system, uint32_t* count, KRXCullingBoundsItem* items);
    void (*removeObject)(KRXCullingSystem* system, uint32_t handle);
    uint32_t (*getTransformSlotCount)(KRXCullingSystem* system);
    uint32_t (*getHandleSlotCount)(KRXCullingSystem* system);
    void (*cullView)(KRXCullingSystem* system, const KRXCullingView* view, KRXVisibilityResult* result);
    void (*cullViews)(KRXCullingSystem* system, uint32_t viewCount, const KRXCullingView* views,
                      KRXVisibilityResult* result);
    KRXCullingSystem* instance;
    double (*transforms)[16];  // stretchy array; a free slot keeps the next free index in its first 4 bytes
    uint32_t freeTransformHead; // 0: none
    uint32_t* handles;          // stretchy array: object index of a live handle, next free handle otherwise
    uint32_t freeHandleHead;    // 0: none
    KRXCullingObject* objects;  // stretchy array, dense
    uint32_t* objectHandles;    // stretchy array: handle of object i
};

struct IKRXFlatCullingSystem {
    KRXCullingSystem* (*createCullingSystem)();
    void (*destroyCullingSystem)(KRXCullingSystem* system);
};
static_assert(sizeof(IKRXFlatCullingSystem) == 16);

struct IKRXFrustumCullingSystem {
    KRXCullingSystem* (*createCullingSystem)();
    void (*destroyCullingSystem)(KRXCullingSystem* system);
};
static_assert(sizeof(IKRXFrustumCullingSystem) == 16);

struct KRXRenderCamera;

namespace Zelk::KRX {

// The view the render frame culls a camera with: its view matrix (kind 0), its frustum planes and
// the eye from column 3 of its inverse view (kind 3), with the given masks.
KRXCullingView cullingViewOfCamera(KRXRenderCamera* camera, uint32_t requiredMask, uint32_t anyMask,
                                   uint32_t excludeMask);

} // namespace Zelk::KRX

void krxFlatCullingModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
// Uses the flat module's memory service, so it loads after it and unloads before it.
void krxFrustumCullingModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
