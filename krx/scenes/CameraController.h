#pragma once
// "IKRXCameraController": a first-person fly camera. It keeps a position, yaw, pitch and a
// velocity, reads keys and the mouse once per `update`, and gives the position and a look-at
// target for a render camera's `setLookAt`.
#include <cstdint>

#include "krx/ComponentManager.h"

// The caller's input table; the controller calls slots 8 and 11 only.
struct KRXCameraInput {
    void* unusedSlots0[8];
    int32_t (*isKeyDown)(void* context, int32_t key); // USB HID usage ids
    void* unusedSlots9[2];
    uint64_t (*getMousePosition)(void* context); // x in bits 0-31, y in bits 32-63 (signed)
};

struct KRXCameraMouseSample {
    float dx;
    float dy;
    float time;
};

// Operations take the controller's `instance` first.
struct KRXCameraController {
    void (*getPosition)(KRXCameraController* controller, double* out);
    void (*setPosition)(KRXCameraController* controller, const double* position);
    void (*getTarget)(KRXCameraController* controller, double* out);
    void (*setPitch)(KRXCameraController* controller, double pitch);
    void (*setYaw)(KRXCameraController* controller, double yaw);
    void (*setSpeed)(KRXCameraController* controller, double speed);
    void (*setDamping)(KRXCameraController* controller, double damping);
    void (*setMouseLook)(KRXCameraController* controller, int32_t enabled);
    // Places the controller so the box fills 90% of the view along its tighter screen axis.
    void (*frameBox)(KRXCameraController* controller, const float* direction, const float* boxMin,
                     const float* boxMax, uint32_t width, uint32_t height, float fovY);
    void (*update)(KRXCameraController* controller, const KRXCameraInput* input, void* context, float dt);
    KRXCameraController* instance;
    double position[3];
    double target[3]; // position + forward as of the last update
    void (*updateFunction)(KRXCameraController* controller, const KRXCameraInput* input, void* context, float dt);
    int32_t mouseLook;
    double yaw;   // radians
    double pitch; // radians, clamped to [-1.57, 1.57] by a mouse-look update
    double speed;
    double damping; // per second
    double velocity[3];
    float clock;          // sum of every dt given to update
    float lastMotionTime; // clock of the last update that saw the mouse move
    KRXCameraMouseSample mouseHistory[16];
    int32_t historyCursor; // -1 until the first mouse position is read
    int32_t lastMouseX;
    int32_t lastMouseY;
    float lastDx;
    float lastDy;
};

struct IKRXCameraController {
    KRXCameraController* (*createCameraController)();
    void (*destroyCameraController)(KRXCameraController* controller);
};
static_assert(sizeof(IKRXCameraController) == 16);

void krxCameraControllerModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
