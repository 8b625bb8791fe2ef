#pragma once
// "IKRXRenderCamera": cameras holding a view and a projection matrix in double precision
// (column-major, GLM's conventions), with derived matrices and the projection's frustum planes.
#include <cstdint>

#include "krx/ComponentManager.h"

// Selects a matrix of `getMatrix` / `getMatrixD`; any other value gives sixteen zeros.
enum KRXCameraMatrixKind : uint32_t {
    KRX_CAMERA_VIEW = 0,
    KRX_CAMERA_PROJECTION = 1,
    KRX_CAMERA_VIEW_PROJECTION = 2,
    KRX_CAMERA_INVERSE_VIEW = 3,
    KRX_CAMERA_INVERSE_PROJECTION = 4,
    KRX_CAMERA_INVERSE_VIEW_PROJECTION = 5,
};

// Operations take the camera's `instance` first. Vectors are three values, matrices sixteen.
struct KRXRenderCamera {
    void (*setLookAt)(KRXRenderCamera* camera, const double* eye, const double* center, const double* up,
                      int32_t leftHanded);
    void (*setPerspective)(KRXRenderCamera* camera, float fovY, float width, float height, float zNear, float zFar,
                           int32_t leftHanded, int32_t zeroToOne);
    void (*setOrthographic)(KRXRenderCamera* camera, double left, double right, double bottom, double top,
                            double zNear, double zFar, int32_t leftHanded, int32_t zeroToOne);
    void (*getMatrix)(KRXRenderCamera* camera, uint32_t kind, float* out);
    void (*getMatrixD)(KRXRenderCamera* camera, uint32_t kind, double* out);
    // Six planes (nx, ny, nz, d) in view space: left, right, top, bottom, near, far; not normalised.
    void (*getFrustumPlanes)(KRXRenderCamera* camera, float* out);
    KRXRenderCamera* instance;
    void (*setViewMatrix)(KRXRenderCamera* camera, const float* matrix);
    void (*setViewMatrixD)(KRXRenderCamera* camera, const double* matrix);
    void (*setProjectionMatrix)(KRXRenderCamera* camera, const float* matrix, int32_t zeroToOne);
    void (*setProjectionMatrixD)(KRXRenderCamera* camera, const double* matrix, int32_t zeroToOne);
    double view[16];
    double projection[16];
    uint32_t lookAtLeftHanded;
    uint32_t projectionLeftHanded; // stored, never read
    uint32_t zeroToOne;            // clip depth 0..1 (else -1..1); chooses the near plane's form
};

struct IKRXRenderCamera {
    KRXRenderCamera* (*createCamera)();
    KRXRenderCamera* (*cloneCamera)(KRXRenderCamera* camera);
    void (*destroyCamera)(KRXRenderCamera* camera);
};
static_assert(sizeof(IKRXRenderCamera) == 24);

void krxRenderCameraModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
