/*
 * Drives a camera controller with scripted keys, mouse positions and time steps, then checks its
 * pose, velocity, target and mouse history. The fixture registers the controller and camera
 * modules, requests their interfaces and creates one controller; tests that need a clean state per
 * case create their own. A test edits the shared input and calls update, which reads it through a
 * table of callbacks. The box framing test also projects corners through a render camera, so the
 * framing distance is judged by what a view would show and not by a copied formula.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "tests/krx/KrxModules.h"
#include "krx/scenes/CameraController.h"
#include "krx/scenes/RenderCamera.h"

namespace {

// Keys held and the mouse position, read through the controller's input table.
struct KrxFakeInput {
    std::set<int32_t> keys;
    int32_t x = 0, y = 0;
    // A set holds a key at most once, so count gives 0 or 1 and can serve as the flag.
    static int32_t isKeyDown(void* self, int32_t key) { return static_cast<KrxFakeInput*>(self)->keys.count(key); }
    static uint64_t mouse(void* self)
    {
        auto* input = static_cast<KrxFakeInput*>(self);
        // x fills the low 32 bits and y the high 32. Going through uint32_t prevents sign
        // extension: x = -1 widened directly would set the upper half too and wipe out y.
        return uint64_t(uint32_t(input->x)) | uint64_t(uint32_t(input->y)) << 32;
    }
};

KRXCameraInput krxFakeInputTable()
{
    // Zeroed first, so an entry not assigned below is null and not garbage.
    KRXCameraInput table{};
    table.isKeyDown = KrxFakeInput::isKeyDown;
    table.getMousePosition = KrxFakeInput::mouse;
    return table;
}

class KrxCameraControllers : public KrxServicesTest {
protected:
    // The base comes first because the module entries need its manager, and the interfaces are
    // requested after the entries have run with 0.
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxCameraControllerModuleEntry(manager, 0);
        krxRenderCameraModuleEntry(manager, 0);
        krxRequest(manager, "IKRXCameraController", sizeof(IKRXCameraController), &controllers);
        krxRequest(manager, "IKRXRenderCamera", sizeof(IKRXRenderCamera), &cameras);
        controller = controllers->createCameraController();
    }
    // Undoes SetUp backwards: the controller goes while its module is still registered, and the
    // base goes last.
    void TearDown() override
    {
        controllers->destroyCameraController(controller);
        krxRenderCameraModuleEntry(manager, 1);
        krxCameraControllerModuleEntry(manager, 1);
        KrxServicesTest::TearDown();
    }
    // The address of input is what the callbacks cast back from self, so it has to be a
    // KrxFakeInput.
    void update(float dt) { controller->update(controller, &table, &input, dt); }
    std::array<double, 3> position()
    {
        std::array<double, 3> p;
        controller->getPosition(controller, p.data());
        return p;
    }
    IKRXCameraController* controllers = nullptr;
    IKRXRenderCamera* cameras = nullptr;
    KRXCameraController* controller = nullptr;
    KrxFakeInput input;
    KRXCameraInput table = krxFakeInputTable();
};

TEST_F(KrxCameraControllers, StartsStillWithAnEmptyHistory)
{
    EXPECT_EQ(controller->historyCursor, -1);
    // An unwritten slot is dated so far in the past that its age cannot fall inside the smoothing
    // window.
    EXPECT_EQ(controller->mouseHistory[15].time, -1.0e16f);
    input.keys = {26};
    update(0.1f); // no speed yet: nothing moves, but the target is computed
    EXPECT_EQ(position(), (std::array<double, 3>{0, 0, 0}));
    std::array<double, 3> target;
    controller->getTarget(controller, target.data());
    EXPECT_EQ(target, (std::array<double, 3>{0, 0, -1})); // yaw 0, pitch 0 look down -Z
    // The first update wrote slot 0 and left the cursor on the next slot, so it goes from -1 to 1.
    EXPECT_EQ(controller->historyCursor, 1);
}

TEST_F(KrxCameraControllers, MouseLookTurnsByTheSmoothedDelta)
{
    for (int32_t look : {0, 1}) {
        SCOPED_TRACE(look);
        KRXCameraController* c = controllers->createCameraController();
        c->setMouseLook(c, look);
        c->setPitch(c, 3.0);
        input.x = 100;
        input.y = 50;
        c->update(c, &table, &input, 0.1f); // takes the reference position: no turn
        EXPECT_EQ(c->yaw, 0.0);
        input.x = 110; // 10 pixels right; no sample younger than 0.02 s, so no smoothing
        c->update(c, &table, &input, 0.1f);
        // 10 pixels give 10 × 0.1 × 0.2 = 0.2 radians, negative because a move to the right lowers
        // yaw.
        EXPECT_NEAR(c->yaw, look ? -10 * 0.1 * 0.2 : 0.0, 1e-7);
        // The clamp runs with the turn only.
        EXPECT_EQ(c->pitch, look ? 1.57 : 3.0);
        // The history is filled with mouse look off as well, so both passes expect the same entry.
        EXPECT_EQ(c->mouseHistory[1].dx, 10.0f);
        EXPECT_FLOAT_EQ(c->mouseHistory[1].time, 0.2f);
        EXPECT_EQ(c->historyCursor, 2);
        controllers->destroyCameraController(c);
    }
}

TEST_F(KrxCameraControllers, SmoothingAndHeldMotion)
{
    controller->setMouseLook(controller, 1);
    update(0.01f);
    input.x = 10;
    update(0.01f);                                   // raw 10; the first sample (0 at age 0.01) has weight 0.1
    const float w = std::pow(0.01f, 0.5f);
    // The weighted mean is (10 × 1 + 0 × 0.1) / 1.1 ≈ 9.09. The raw 10 is kept apart in lastDx,
    // which the next step reuses.
    EXPECT_NEAR(controller->mouseHistory[1].dx, 10.0f / (1.0f + w), 1e-4f);
    update(0.01f); // the mouse did not move within 1/60 s: its last raw delta is reused
    EXPECT_EQ(controller->lastDx, 10.0f);
    update(0.01f); // 0.02 s since the last motion: still
    EXPECT_EQ(controller->lastDx, 0.0f);
    // The history's cursor wraps after 16 entries.
    for (int i = 0; i < 12; ++i)
        update(0.01f);
    // 4 + 12 = 16 updates filled slots 0 to 15, which brings the cursor back to 0.
    EXPECT_EQ(controller->historyCursor, 0);
}

TEST_F(KrxCameraControllers, KeysGiveTheWantedDirection)
{
    struct Case {
        std::set<int32_t> keys;
        double yaw, pitch;
        std::array<double, 3> velocity;
    };
    const double r = 1 / std::sqrt(2.0);
    // At yaw 0, 26 moves along -Z, 22 backwards, 4 to the left and 7 to the right; 225 and 224
    // move up and down. Pitch tilts forward and backward motion, but the vertical keys stay on the
    // world's Y axis, as the last row shows: its length is about 1.61, so it becomes (0, -0.80,
    // 0.59).
    const Case cases[] = {
        {{26}, 0, 0, {0, 0, -1}},
        {{26, 7}, 0, 0, {r, 0, -r}}, // length √2, shortened to 1
        {{26}, 0, 0.5, {0, std::sin(0.5), -std::cos(0.5)}},
        {{22}, M_PI / 2, 0, {1, 0, 0}},
        {{4}, 0, 0, {-1, 0, 0}},
        {{4}, M_PI / 2, 0, {0, 0, 1}},
        {{225}, 0, 0, {0, 1, 0}},
        {{225, 224}, 0, 0, {0, 0, 0}},
        {{22, 224}, 0, 0.3, {0, -std::sin(0.3) - 1, std::cos(0.3)}}, // longer than 1: shortened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        // A new controller starts at the origin with zero velocity, so one update shows the whole
        // effect of the keys.
        KRXCameraController* k = controllers->createCameraController();
        k->setYaw(k, c.yaw);
        k->setPitch(k, c.pitch);
        k->setSpeed(k, 2.0);
        k->setDamping(k, 10.0); // dt × damping = 1: the velocity takes the wanted direction at once
        input.keys = c.keys;
        k->update(k, &table, &input, 0.1f);
        std::array<double, 3> expected = c.velocity;
        const double length = std::hypot(expected[0], expected[1], expected[2]);
        // Shorter vectors stay as they are, which also keeps the opposed keys' zero vector from
        // being divided by zero.
        if (length > 1)
            for (double& v : expected)
                v /= length;
        double p[3];
        k->getPosition(k, p);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(k->velocity[i], expected[i], 1e-6);
            EXPECT_NEAR(p[i], expected[i] * 0.1f * 2.0, 1e-6); // position moves by velocity × dt × speed
        }
        controllers->destroyCameraController(k);
    }
}

TEST_F(KrxCameraControllers, VelocityEasesAndStops)
{
    controller->setSpeed(controller, 1.0);
    controller->setDamping(controller, 2.0);
    input.keys = {26};
    update(0.1f); // closes 0.2 of the gap
    EXPECT_NEAR(controller->velocity[2], -0.2, 1e-7);
    update(0.1f);
    EXPECT_NEAR(controller->velocity[2], -0.36, 1e-7);
    input.keys.clear();
    // Each step keeps 0.8 of the velocity, so 40 steps would still leave about 0.00005; the exact
    // zero below needs the cutoff.
    for (int i = 0; i < 40; ++i)
        update(0.1f);
    EXPECT_EQ(controller->velocity[2], 0.0); // below 0.001: set to 0
}

// Projects the box corners as a camera at the controller's pose sees them; the largest
// coordinate along the limiting axis.
double largestCornerExtent(IKRXRenderCamera* cameras, KRXCameraController* controller, const float* lo,
                           const float* hi, float width, float height, float fovY, bool vertical)
{
    KRXRenderCamera* camera = cameras->createCamera();
    const double center[3] = {(lo[0] + hi[0]) * 0.5, (lo[1] + hi[1]) * 0.5, (lo[2] + hi[2]) * 0.5};
    const double up[3] = {0, 1, 0};
    // Takes the position from the controller but aims at the box's center, so a wrong yaw or pitch
    // doesn't show here and is checked separately by the caller.
    camera->setLookAt(camera, controller->position, center, up, 0);
    camera->setPerspective(camera, fovY, width, height, 0.1f, 1000.0f, 0, 0);
    double m[16];
    camera->getMatrixD(camera, KRX_CAMERA_VIEW_PROJECTION, m);
    cameras->destroyCamera(camera);
    double largest = 0;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose low or high for x, y and z, which gives the eight corners.
        const double p[3] = {i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]};
        double clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
        // After the division by w the edge of the view lies at ±1, so 0.9 means ninety percent of
        // the half width or half height.
        largest = std::max(largest, std::fabs(clip[vertical ? 1 : 0] / clip[3]));
    }
    return largest;
}

TEST_F(KrxCameraControllers, FrameBoxFillsNinetyPercentOfTheTighterAxis)
{
    struct Case {
        std::array<float, 3> direction, lo, hi;
        uint32_t width, height;
        bool vertical;
        double pitch, yaw;
    };
    // In the first row the near face is 1 closer than the center, so 1 / ((d - 1) × tan 0.5) = 0.9
    // gives a distance d of about 3.03. The last direction isn't of unit length, so its length
    // must not affect the result.
    const Case cases[] = {
        {{0, 0, -1}, {-1, -1, -1}, {1, 1, 1}, 800, 600, true, 0, 0},
        {{0, 0, -1}, {-1, -1, -1}, {1, 1, 1}, 600, 800, false, 0, 0},
        {{0, 0, -1}, {-4, -1, 2}, {4, 1, 3}, 800, 800, false, 0, 0}, // wide box: x limits
        {{-1, 0, 0}, {-1, -1, -1}, {1, 1, 1}, 800, 600, true, 0, M_PI / 2},
        {{0, -1, -1}, {-1, -1, -1}, {1, 1, 1}, 800, 600, true, -M_PI / 4, 0},
    };
    const float fovY = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " direction " << c.direction[0] << ","
                                        << c.direction[1] << "," << c.direction[2]);
        // The controller is reused from case to case; a leftover speed shows that framing stops
        // the motion.
        controller->velocity[0] = 3;
        controller->frameBox(controller, c.direction.data(), c.lo.data(), c.hi.data(), c.width, c.height, fovY);
        EXPECT_EQ(controller->velocity[0], 0.0);
        EXPECT_NEAR(largestCornerExtent(cameras, controller, c.lo.data(), c.hi.data(), float(c.width),
                                        float(c.height), fovY, c.vertical),
                    0.9, 1e-4);
        EXPECT_NEAR(controller->pitch, c.pitch, 1e-6);
        EXPECT_NEAR(controller->yaw, c.yaw, 1e-6);
        // The next update aims at the box's center.
        update(0.0f);
        std::array<double, 3> target;
        controller->getTarget(controller, target.data());
        const std::array<double, 3> p = position();
        const double center[3] = {(c.lo[0] + c.hi[0]) * 0.5, (c.lo[1] + c.hi[1]) * 0.5, (c.lo[2] + c.hi[2]) * 0.5};
        const double toCenter = std::hypot(center[0] - p[0], center[1] - p[1], center[2] - p[2]);
        // The target lies one unit from the position, so the offset is compared with a unit vector
        // towards the center.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(target[i] - p[i], (center[i] - p[i]) / toCenter, 1e-6);
    }
}

} // namespace
