/*
 * Implements a fly camera as a heap-allocated struct of function pointers plus its state. Each
 * update turns the packed mouse position into a smoothed delta, applies it to yaw and pitch when
 * mouse look is on, eases the velocity toward the direction of the held keys, and then writes
 * position and target. Setters change fields directly and leave target alone, so it follows at the
 * next update. Framing a box solves for an eye position in screen space and converts the result
 * back to yaw and pitch. The module entry must run phase 0 before a controller is created, because
 * creation and destruction use the memory service it requests.
 */
#include "krx/scenes/CameraController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"

namespace {

IKRXLogger* controllerLogger = nullptr;
// Its heap both allocates and releases controllers, so they have to be destroyed before phase 1
// clears this pointer.
IKRXMemory* controllerMemory = nullptr;

// USB HID keyboard usage ids.
constexpr int32_t keyW = 26, keyA = 4, keyS = 22, keyD = 7, keyLeftShift = 225, keyLeftControl = 224;
constexpr float smoothingWindow = 0.02f;    // seconds of mouse history that count
constexpr float heldMotionTime = 0.0166667f; // a still mouse keeps its last delta this long
constexpr double lookRate = 0.2;            // radians per pixel per second
// Slightly below a quarter turn (about 1.5708), so the clamped forward vector keeps a small
// horizontal part and is never parallel to the y axis.
constexpr double pitchLimit = 1.57;

// Unit vector for the two angles: yaw 0 and pitch 0 give (0, 0, -1), a quarter turn of yaw gives
// (-1, 0, 0), and positive pitch looks up.
glm::dvec3 forward(double yaw, double pitch)
{
    return {-std::cos(pitch) * std::sin(yaw), std::sin(pitch), -std::cos(pitch) * std::cos(yaw)};
}

glm::dvec3 load3(const double* v)
{
    return {v[0], v[1], v[2]};
}

void store3(const glm::dvec3& v, double* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void controllerGetPosition(KRXCameraController* controller, double* out)
{
    std::memcpy(out, controller->position, sizeof controller->position);
}

void controllerSetPosition(KRXCameraController* controller, const double* position)
{
    std::memcpy(controller->position, position, sizeof controller->position);
}

void controllerGetTarget(KRXCameraController* controller, double* out)
{
    std::memcpy(out, controller->target, sizeof controller->target);
}

void controllerSetPitch(KRXCameraController* controller, double pitch)
{
    controller->pitch = pitch;
}

void controllerSetYaw(KRXCameraController* controller, double yaw)
{
    controller->yaw = yaw;
}

void controllerSetSpeed(KRXCameraController* controller, double speed)
{
    controller->speed = speed;
}

void controllerSetDamping(KRXCameraController* controller, double damping)
{
    controller->damping = damping;
}

void controllerSetMouseLook(KRXCameraController* controller, int32_t enabled)
{
    controller->mouseLook = enabled;
}

// A 32-bit signed difference that wraps instead of overflowing.
int32_t wrappingDifference(int32_t a, int32_t b)
{
    // Unsigned subtraction is defined modulo 2^32: a = -2147483648 and b = 2147483647 give 1,
    // where the signed subtraction would be undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The mouse delta of this update, smoothed over the last 0.02 s of history with weights falling
// from 1 now to 0.01 at the window's end; the result is recorded in the history.
glm::vec2 smoothedMouseDelta(KRXCameraController* c, uint64_t mouse, float dt)
{
    const auto mx = static_cast<int32_t>(static_cast<uint32_t>(mouse));
    const auto my = static_cast<int32_t>(static_cast<uint32_t>(mouse >> 32));
    // The first reading becomes its own predecessor, so the first delta is zero instead of a jump
    // from (0, 0).
    if (c->historyCursor == -1) {
        c->lastMouseX = mx;
        c->lastMouseY = my;
        c->historyCursor = 0;
    }
    // The clock advances before ages are taken, so the sample stored by the previous update is dt
    // old here.
    c->clock += dt;
    glm::vec2 delta(static_cast<float>(wrappingDifference(mx, c->lastMouseX)),
                    static_cast<float>(wrappingDifference(my, c->lastMouseY)));
    // An unchanged position reuses the last delta but does not renew lastMotionTime, so the hold
    // runs out and the delta then drops to zero.
    if (mx == c->lastMouseX && my == c->lastMouseY) {
        if (c->clock - c->lastMotionTime < heldMotionTime)
            delta = {c->lastDx, c->lastDy}; // steady motion across frames without a mouse event
    } else {
        c->lastMotionTime = c->clock;
    }
    c->lastDx = delta.x;
    c->lastDy = delta.y;
    c->lastMouseX = mx;
    c->lastMouseY = my;

    // Scales age so that 0.4^(age * k) reaches 0.01 at the window's end: k is about 251, and an
    // age of 0.01 s gets weight 0.1.
    const float k = std::log(0.01f) / std::log(0.4f) / smoothingWindow;
    glm::vec2 sum = delta;
    float weight = 1.0f;
    // The history holds earlier smoothed results, not raw deltas. With one sample of 10 from 0.01
    // s ago and no motion now, the result is (0 + 0.1 * 10) / 1.1, about 0.91.
    for (const KRXCameraMouseSample& sample : c->mouseHistory) {
        const float age = c->clock - sample.time;
        if (age > smoothingWindow)
            continue;
        const float w = std::pow(0.4f, age * k);
        sum += w * glm::vec2(sample.dx, sample.dy);
        weight += w;
    }
    const glm::vec2 smoothed = sum / weight;
    // The cursor wraps after 16 entries, so the oldest sample is the one replaced.
    c->mouseHistory[c->historyCursor] = {smoothed.x, smoothed.y, c->clock};
    c->historyCursor = (c->historyCursor + 1) % 16;
    return smoothed;
}

void flyUpdate(KRXCameraController* c, const KRXCameraInput* input, void* context, float dt)
{
    // Read even while mouse look is off; this keeps the last position current, so turning it on
    // later does not swing the view by the distance moved meanwhile.
    const glm::vec2 mouse = smoothedMouseDelta(c, input->getMousePosition(context), dt);
    const double step = dt;
    if (c->mouseLook) {
        // Moving the mouse toward +x lowers yaw, which turns the view toward +x from yaw 0. A
        // delta of 10 pixels at dt 0.01 turns it by 0.02 radians.
        c->yaw -= mouse.x * (step * lookRate);
        c->pitch -= mouse.y * (step * lookRate);
        c->pitch = std::clamp(c->pitch, -pitchLimit, pitchLimit);
    }
    const glm::dvec3 f = forward(c->yaw, c->pitch);
    // Built from yaw alone, so sideways movement stays horizontal at any pitch; yaw 0 gives +x.
    const glm::dvec3 right(std::cos(c->yaw), 0.0, -std::sin(c->yaw));
    glm::dvec3 d(0.0);
    if (input->isKeyDown(context, keyW))
        d += f;
    if (input->isKeyDown(context, keyA))
        d -= right;
    if (input->isKeyDown(context, keyS))
        d -= f;
    if (input->isKeyDown(context, keyD))
        d += right;
    if (input->isKeyDown(context, keyLeftShift))
        d.y += 1.0;
    if (input->isKeyDown(context, keyLeftControl))
        d.y -= 1.0;
    // Only longer directions are shortened, so pitch reduces the horizontal part of forward.
    if (const double length = glm::length(d); length > 1.0)
        d /= length;
    glm::dvec3 velocity = load3(c->velocity);
    // Closes the fraction dt * damping of the gap to the wanted direction: damping 10 at dt 0.01
    // closes a tenth per update. With no key held the same step slows the camera down.
    velocity += (d - velocity) * (step * c->damping);
    const glm::dvec3 position = load3(c->position) + velocity * (step * c->speed);
    store3(position, c->position);
    store3(position + f, c->target);
    // A tiny remainder is cut to zero so the camera comes to rest. The threshold applies before
    // speed is multiplied in.
    store3(glm::length(velocity) < 0.001 ? glm::dvec3(0.0) : velocity, c->velocity);
}

void controllerUpdate(KRXCameraController* controller, const KRXCameraInput* input, void* context, float dt)
{
    if (controller->updateFunction)
        controller->updateFunction(controller, input, context, dt);
}

// Starts one diagonal away from the box's center along the direction, finds the corner nearest
// the screen edge and moves along the direction until that corner sits at 90% of the
// half-screen on its limiting axis.
void controllerFrameBox(KRXCameraController* controller, const float* direction, const float* boxMin,
                        const float* boxMax, uint32_t width, uint32_t height, float fovY)
{
    const glm::vec3 lo(boxMin[0], boxMin[1], boxMin[2]), hi(boxMax[0], boxMax[1], boxMax[2]);
    const glm::vec3 dir(direction[0], direction[1], direction[2]);
    const glm::vec3 c = (lo + hi) * 0.5f;
    const float diag = glm::length(hi - lo);
    // The direction may have any length except zero, and must not be parallel to the y axis, which
    // serves as the up vector below.
    const glm::vec3 n = dir / glm::length(dir);
    const glm::vec3 e0 = c - n * diag;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float t = std::tan(fovY * 0.5f);
    const float xs = 1.0f / ((w / h) * t), ys = 1.0f / t;
    const glm::mat4 look = glm::lookAtRH(e0, c, glm::vec3(0.0f, 1.0f, 0.0f));

    float best = 3.4028235e38f;
    bool vertical = false;
    glm::vec3 kept(0.0f);
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        const glm::vec4 q = look * glm::vec4(corner, 1.0f);
        // The view looks down -z, so -q.z is the depth; the result is a pixel coordinate between 0
        // and w for a corner on screen.
        const float px = ((xs * q.x) / (-q.z) * 0.5f + 0.5f) * w;
        const float py = ((ys * q.y) / (-q.z) * 0.5f + 0.5f) * h;
        // Distance to the nearer edge on each axis. It is negative for a corner off screen, which
        // makes that corner win the search for the smallest margin.
        const float mx = std::min(px, w - px), my = std::min(py, h - py);
        const float m = mx <= my ? mx : my;
        if (m < best) {
            kept = corner;
            best = m;
            vertical = my <= mx;
        }
    }
    const float s = vertical ? h : w;
    const float a = std::fabs(s * 0.5f - best) * 2.0f / s;
    // Here a is the corner's offset from the screen center as a fraction of the half-screen.
    // Offset shrinks with depth, so depth must be scaled by a / 0.9: at depth 10 and a = 0.45 the
    // eye moves 5 closer, and the halved depth doubles the offset to 0.9.
    const float dist = glm::dot(kept - e0, n) * (a / 0.9f - 1.0f) + diag;
    const glm::vec3 e = c - n * dist;

    store3(glm::dvec3(e), controller->position);
    store3(glm::dvec3(0.0), controller->velocity);
    const glm::dvec3 v = glm::dvec3(e) - glm::dvec3(c);
    const double length = glm::length(v);
    // Inverts forward() for the view from the eye to the center; v points the other way, hence the
    // sign. An eye on the +z side of the box gives yaw 0 and looks along -z.
    controller->pitch = std::asin(-v.y / length);
    controller->yaw = std::atan2(v.x / length, v.z / length);
}

KRXCameraController* controllerCreate()
{
    const KRXAllocator* heap = controllerMemory->heap;
    auto* controller =
        static_cast<KRXCameraController*>(heap->allocate(heap->userData, sizeof(KRXCameraController), 16));
    if (!controller)
        return nullptr;
    // Speed, damping and mouse look thus start at zero, and the camera does not move by keys or
    // turn by mouse until the caller sets them.
    std::memset(controller, 0, sizeof *controller);
    controller->getPosition = controllerGetPosition;
    controller->setPosition = controllerSetPosition;
    controller->getTarget = controllerGetTarget;
    controller->setPitch = controllerSetPitch;
    controller->setYaw = controllerSetYaw;
    controller->setSpeed = controllerSetSpeed;
    controller->setDamping = controllerSetDamping;
    controller->setMouseLook = controllerSetMouseLook;
    controller->frameBox = controllerFrameBox;
    controller->update = controllerUpdate;
    controller->instance = controller;
    controller->updateFunction = flyUpdate;
    // Puts unused samples far outside the smoothing window. With time 0 they would count as zero
    // motion during the first 0.02 s and weaken it.
    for (KRXCameraMouseSample& sample : controller->mouseHistory)
        sample.time = -1.0e16f;
    controller->historyCursor = -1;
    return controller;
}

void controllerDestroy(KRXCameraController* controller)
{
    if (controller)
        controllerMemory->heap->release(controllerMemory->heap->userData, controller);
}

constexpr IKRXCameraController controllerTable = {controllerCreate, controllerDestroy};

} // namespace

void krxCameraControllerModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    // The services are requested before the interface is registered, so the memory pointer is set
    // by the time a caller can reach controllerCreate.
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &controllerLogger);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &controllerMemory);
        manager->registerInterface("IKRXCameraController", sizeof(IKRXCameraController), &controllerTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXCameraController", sizeof(IKRXCameraController));
        controllerLogger = nullptr;
        controllerMemory = nullptr;
    }
}
