/*
 * Builds cameras whose view and projection are stored as sixteen doubles each and serves them
 * through a registered table of create, clone and destroy functions. Setters overwrite a stored
 * matrix, and the projection setters also record the clip depth convention, which the frustum code
 * later needs to pick the near plane. Getters derive products and inverses from the two stored
 * matrices at the time of the call, so setters may run in any order and the next read sees their
 * result. The module pointers are filled in phase 0, and creating, cloning or destroying a camera
 * depends on the heap reached through them.
 */
#include "krx/scenes/RenderCamera.h"

#include <cmath>
#include <cstring>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"

namespace {

IKRXLogger* cameraLogger = nullptr;
IKRXMemory* cameraMemory = nullptr;
IKRXHasher* cameraHasher = nullptr;

glm::dmat4 loadMatrix(const double* values)
{
    return glm::make_mat4(values);
}

void storeMatrix(const glm::dmat4& matrix, double* out)
{
    std::memcpy(out, glm::value_ptr(matrix), 16 * sizeof(double));
}

// Float to double is exact, so widening loses nothing, but it adds no precision either: a matrix
// set from floats still carries float rounding when read back as doubles.
void widen(const float* in, double* out)
{
    for (int i = 0; i < 16; ++i)
        out[i] = in[i];
}

void cameraSetLookAt(KRXRenderCamera* camera, const double* eye, const double* center, const double* up,
                     int32_t leftHanded)
{
    const glm::dvec3 e(eye[0], eye[1], eye[2]), c(center[0], center[1], center[2]), u(up[0], up[1], up[2]);
    // The eye and center must differ and up must not be parallel to the line between them.
    // Otherwise GLM normalises a zero-length vector and the view fills with NaN.
    storeMatrix(leftHanded ? glm::lookAtLH(e, c, u) : glm::lookAtRH(e, c, u), camera->view);
    camera->lookAtLeftHanded = static_cast<uint32_t>(leftHanded);
}

// GLM's perspectiveFov family, written out because GLM asserts on the degenerate input that
// should give infinities here.
void cameraSetPerspective(KRXRenderCamera* camera, float fovY, float width, float height, float zNear, float zFar,
                          int32_t leftHanded, int32_t zeroToOne)
{
    const float a = 0.5f * fovY;
    // This is the cotangent of half the angle, with fovY in radians. For fovY = pi/2, width 200
    // and height 100, h is 1 and w is 0.5, so the wider axis is scaled down by the aspect ratio.
    const float h = std::cos(a) / std::sin(a);
    const float w = h * height / width;
    const float n = zNear, f = zFar;
    glm::mat4 p(0.0f);
    p[0][0] = w;
    p[1][1] = h;
    // Copies view-space z, negated for right-handed views, into clip w, so that w is positive in
    // front of the camera.
    p[2][3] = leftHanded ? 1.0f : -1.0f;
    // The depth terms map near and far to the ends of the clip range. Right-handed with n = 1 and
    // f = 3, the 0..1 form gives -1.5 and -1.5: z = -1 yields 0/1 = 0 and z = -3 yields 3/3 = 1.
    // The other form gives -2 and -3, and the same points land on -1 and 1.
    if (zeroToOne) {
        p[2][2] = leftHanded ? f / (f - n) : f / (n - f);
        p[3][2] = -(f * n) / (f - n);
    } else {
        p[2][2] = leftHanded ? (f + n) / (f - n) : -(f + n) / (f - n);
        p[3][2] = -(2.0f * f * n) / (f - n);
    }
    widen(glm::value_ptr(p), camera->projection);
    camera->projectionLeftHanded = static_cast<uint32_t>(leftHanded);
    camera->zeroToOne = static_cast<uint32_t>(zeroToOne);
}

// Computed in double throughout, unlike the perspective setter. Each pair of opposite bounds must
// differ, because GLM divides by their differences.
void cameraSetOrthographic(KRXRenderCamera* camera, double left, double right, double bottom, double top,
                           double zNear, double zFar, int32_t leftHanded, int32_t zeroToOne)
{
    glm::dmat4 p;
    if (leftHanded)
        p = zeroToOne ? glm::orthoLH_ZO(left, right, bottom, top, zNear, zFar)
                      : glm::orthoLH_NO(left, right, bottom, top, zNear, zFar);
    else
        p = zeroToOne ? glm::orthoRH_ZO(left, right, bottom, top, zNear, zFar)
                      : glm::orthoRH_NO(left, right, bottom, top, zNear, zFar);
    storeMatrix(p, camera->projection);
    camera->projectionLeftHanded = static_cast<uint32_t>(leftHanded);
    camera->zeroToOne = static_cast<uint32_t>(zeroToOne);
}

// Derived matrices are computed on every call; nothing is cached.
glm::dmat4 cameraMatrix(const KRXRenderCamera* camera, uint32_t kind)
{
    const glm::dmat4 v = loadMatrix(camera->view), p = loadMatrix(camera->projection);
    switch (kind) {
    case KRX_CAMERA_VIEW:
        return v;
    case KRX_CAMERA_PROJECTION:
        return p;
    case KRX_CAMERA_VIEW_PROJECTION:
        // GLM multiplies column vectors from the right, so the view is applied first and the
        // projection second.
        return p * v;
    case KRX_CAMERA_INVERSE_VIEW:
        return glm::inverse(v);
    case KRX_CAMERA_INVERSE_PROJECTION:
        return glm::inverse(p);
    case KRX_CAMERA_INVERSE_VIEW_PROJECTION:
        // Inverts the double-precision product, so rounding to float happens at most once, in
        // cameraGetMatrix. A singular matrix has no finite inverse.
        return glm::inverse(p * v);
    default:
        return glm::dmat4(0.0);
    }
}

void cameraGetMatrix(KRXRenderCamera* camera, uint32_t kind, float* out)
{
    const glm::dmat4 m = cameraMatrix(camera, kind);
    const double* values = glm::value_ptr(m);
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<float>(values[i]);
}

void cameraGetMatrixD(KRXRenderCamera* camera, uint32_t kind, double* out)
{
    storeMatrix(cameraMatrix(camera, kind), out);
}

// Gribb-Hartmann on the projection alone, so the planes are in view space.
void cameraGetFrustumPlanes(KRXRenderCamera* camera, float* out)
{
    const double* p = camera->projection;
    // Storage is column-major, so a row is gathered with a step of four: row 3 is p[3], p[7],
    // p[11], p[15].
    auto row = [p](int i) { return glm::dvec4(p[i], p[4 + i], p[8 + i], p[12 + i]); };
    // A point is inside when its dot product with each plane is at least 0. The left plane, for
    // instance, restates -w <= x as row 3 + row 0 >= 0. Near is z >= 0 for 0..1 depth, hence row 2
    // alone, and z >= -w otherwise.
    const glm::dvec4 planes[6] = {
        row(3) + row(0), row(3) - row(0), row(3) - row(1), row(3) + row(1),
        camera->zeroToOne ? row(2) : row(3) + row(2), row(3) - row(2),
    };
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 4; ++c)
            out[4 * k + c] = static_cast<float>(planes[k][c]);
}

void cameraSetViewMatrix(KRXRenderCamera* camera, const float* matrix)
{
    widen(matrix, camera->view);
}

void cameraSetViewMatrixD(KRXRenderCamera* camera, const double* matrix)
{
    std::memcpy(camera->view, matrix, sizeof camera->view);
}

void cameraSetProjectionMatrix(KRXRenderCamera* camera, const float* matrix, int32_t zeroToOne)
{
    widen(matrix, camera->projection);
    // The flag has to describe the matrix just given, since the near plane is chosen from it and
    // not from the matrix.
    camera->zeroToOne = static_cast<uint32_t>(zeroToOne);
}

void cameraSetProjectionMatrixD(KRXRenderCamera* camera, const double* matrix, int32_t zeroToOne)
{
    std::memcpy(camera->projection, matrix, sizeof camera->projection);
    camera->zeroToOne = static_cast<uint32_t>(zeroToOne);
}

KRXRenderCamera* cameraAllocate()
{
    const KRXAllocator* heap = cameraMemory->heap;
    return static_cast<KRXRenderCamera*>(heap->allocate(heap->userData, sizeof(KRXRenderCamera), 16));
}

KRXRenderCamera* cameraCreate()
{
    KRXRenderCamera* camera = cameraAllocate();
    if (!camera)
        return nullptr;
    // A new camera holds zero matrices, not identities, so both must be set before its inverses
    // mean anything.
    std::memset(camera, 0, sizeof *camera);
    camera->setLookAt = cameraSetLookAt;
    camera->setPerspective = cameraSetPerspective;
    camera->setOrthographic = cameraSetOrthographic;
    camera->getMatrix = cameraGetMatrix;
    camera->getMatrixD = cameraGetMatrixD;
    camera->getFrustumPlanes = cameraGetFrustumPlanes;
    camera->instance = camera;
    camera->setViewMatrix = cameraSetViewMatrix;
    camera->setViewMatrixD = cameraSetViewMatrixD;
    camera->setProjectionMatrix = cameraSetProjectionMatrix;
    camera->setProjectionMatrixD = cameraSetProjectionMatrixD;
    return camera;
}

KRXRenderCamera* cameraClone(KRXRenderCamera* source)
{
    KRXRenderCamera* camera = cameraAllocate();
    if (!camera)
        return nullptr;
    // Reads through `instance`, the address operations work on, and copies function pointers,
    // matrices and flags together.
    std::memcpy(camera, source->instance, sizeof *camera);
    // The copied pointer still names the source; without this, calls made through the clone's
    // `instance` would change the source camera.
    camera->instance = camera;
    return camera;
}

void cameraDestroy(KRXRenderCamera* camera)
{
    if (camera)
        cameraMemory->heap->release(cameraMemory->heap->userData, camera);
}

constexpr IKRXRenderCamera cameraTable = {cameraCreate, cameraClone, cameraDestroy};

} // namespace

void krxRenderCameraModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &cameraLogger);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &cameraMemory);
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &cameraHasher);
        manager->registerInterface("IKRXRenderCamera", sizeof(IKRXRenderCamera), &cameraTable);
    } else if (phase == 1) {
        // The interface is withdrawn before the pointers are cleared, because its functions
        // dereference cameraMemory.
        manager->unregisterInterface("IKRXRenderCamera", sizeof(IKRXRenderCamera));
        cameraLogger = nullptr;
        cameraMemory = nullptr;
        cameraHasher = nullptr;
    }
}
