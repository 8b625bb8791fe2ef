/*
 * Checks object culling by masks and by frustum planes, and the scenes that pass its results on to
 * listeners. The fixture registers four modules, and its helpers build systems, views and objects.
 * A test adds transforms, then objects that refer to them by index, then culls against one or more
 * views. The result holds a visibility bit and a distance for each pair of handle and view, and
 * the test releases it after reading. Flat systems apply the masks, while frustum systems also
 * test bounds against the planes, so the flat result serves as a reference.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "krx/scenes/CullingSystem.h"
#include "krx/scenes/RenderCamera.h"
#include "krx/scenes/RenderScene.h"

namespace {

using Matrix = std::array<double, 16>;
const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class KrxCulling : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxFlatCullingModuleEntry(manager, 0);
        krxFrustumCullingModuleEntry(manager, 0);
        krxRenderCameraModuleEntry(manager, 0);
        krxRenderSceneModuleEntry(manager, 0);
        krxRequest(manager, "IKRXFlatCullingSystem", sizeof(IKRXFlatCullingSystem), &flat);
        krxRequest(manager, "IKRXFrustumCullingSystem", sizeof(IKRXFrustumCullingSystem), &frustum);
        krxRequest(manager, "IKRXRenderCamera", sizeof(IKRXRenderCamera), &cameras);
        krxRequest(manager, "IKRXRenderScene", sizeof(IKRXRenderScene), &scenes);
    }
    // Systems are destroyed before their modules are unregistered, and the modules go in the
    // reverse order of SetUp. The flat interface destroys both kinds, so the list needn't record
    // which interface created a system.
    void TearDown() override
    {
        for (KRXCullingSystem* system : systems)
            flat->destroyCullingSystem(system);
        krxRenderSceneModuleEntry(manager, 1);
        krxRenderCameraModuleEntry(manager, 1);
        krxFrustumCullingModuleEntry(manager, 1);
        krxFlatCullingModuleEntry(manager, 1);
        KrxServicesTest::TearDown();
    }
    // The fixture owns the returned system and destroys it in TearDown, so a test must not destroy
    // it as well.
    KRXCullingSystem* make(bool withPlanes)
    {
        KRXCullingSystem* system = withPlanes ? frustum->createCullingSystem() : flat->createCullingSystem();
        systems.push_back(system);
        return system;
    }
    // A view as the frame builds it from a camera: right-handed, clip depth -1..1, 90° square.
    KRXCullingView cameraView(const std::array<double, 3>& eye, const std::array<double, 3>& center,
                              uint32_t required = 0, uint32_t any = ~0u, uint32_t exclude = 0)
    {
        // The camera is needed just long enough to fill the view, which is returned by value after
        // the camera is gone. The default masks require nothing, exclude nothing and accept any
        // object with at least one flag set.
        KRXRenderCamera* camera = cameras->createCamera();
        const double up[3] = {0, 1, 0};
        camera->setLookAt(camera, eye.data(), center.data(), up, 0);
        camera->setPerspective(camera, float(M_PI / 2), 100, 100, 1, 100, 0, 0);
        const KRXCullingView view = Zelk::KRX::cullingViewOfCamera(camera, required, any, exclude);
        cameras->destroyCamera(camera);
        return view;
    }
    IKRXFlatCullingSystem* flat = nullptr;
    IKRXFrustumCullingSystem* frustum = nullptr;
    IKRXRenderCamera* cameras = nullptr;
    IKRXRenderScene* scenes = nullptr;
    std::vector<KRXCullingSystem*> systems;
};

KRXCullingObject sphere(uint32_t transform, float x, float y, float z, float radius, uint32_t flags = 1)
{
    // The first four bounds values are the center and the radius; the rest stay 0.
    return {flags, transform, KRX_BOUNDS_SPHERE, {x, y, z, radius, 0, 0, 0, 0}};
}

KRXCullingObject box(uint32_t transform, std::array<float, 3> lo, std::array<float, 3> hi, uint32_t flags = 1)
{
    // The values 0.25 and 0.75 fill the unused w places, so a test can tell whether they were
    // copied along with the corners.
    return {flags, transform, KRX_BOUNDS_BOX, {lo[0], lo[1], lo[2], 0.25f, hi[0], hi[1], hi[2], 0.75f}};
}

// Takes the object by value so that a temporary can be passed, and its address is valid for the
// length of the call.
uint32_t add(KRXCullingSystem* system, KRXCullingObject object)
{
    return system->addObject(system, &object);
}

bool bit(const KRXVisibilityResult& result, uint32_t handle, uint32_t view = 0)
{
    // Pairs are numbered handle first, then view, and packed eight to a byte from the lowest bit.
    // With 3 views, handle 2 and view 2 give 2 × 3 + 2 = 8, which is bit 0 of byte 1. Widening to
    // 64 bits before the multiplication keeps large products from wrapping.
    const uint64_t i = uint64_t(handle) * result.viewCount + view;
    return (result.visibleBits[i / 8] >> (i % 8)) & 1;
}

float distance(const KRXVisibilityResult& result, uint32_t handle, uint32_t view = 0)
{
    // Uses the same pair number as the bits, but with one float per pair.
    return result.distances[uint64_t(handle) * result.viewCount + view];
}

Matrix translation(double x, double y, double z)
{
    Matrix m = identity;
    // Matrices are stored by columns, so the translation sits in elements 12 to 14.
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

TEST_F(KrxCulling, HandlesAndTransformsAreReservedAndReusedLastFreedFirst)
{
    KRXCullingSystem* s = make(false);
    // An empty system already counts one slot of each kind: index 0 is reserved, and the first
    // index handed out is 1.
    EXPECT_EQ(s->getTransformSlotCount(s), 1u);
    EXPECT_EQ(s->getHandleSlotCount(s), 1u);
    const uint32_t t1 = s->addTransformD(s, identity.data());
    const uint32_t t2 = s->addTransformD(s, translation(1, 2, 3).data());
    EXPECT_EQ(t1, 1u);
    EXPECT_EQ(t2, 2u);
    for (uint32_t expected = 1; expected <= 4; ++expected)
        EXPECT_EQ(add(s, (sphere(t1, 0, 0, 0, 1))), expected);
    s->removeObject(s, 2);
    s->removeObject(s, 3);
    // Handle 3 was freed last and so comes back first, then 2. The slot count stays at 5, four
    // objects plus the reserved slot, because reuse doesn't grow the table.
    EXPECT_EQ(add(s, (sphere(t1, 0, 0, 0, 1))), 3u);
    EXPECT_EQ(add(s, (sphere(t1, 0, 0, 0, 1))), 2u);
    EXPECT_EQ(s->getHandleSlotCount(s), 5u);

    s->removeTransform(s, t1);
    s->removeTransform(s, t2);
    // Transforms follow the same rule: t2, then t1, and a new index 3 once no freed one is left.
    EXPECT_EQ(s->addTransformD(s, identity.data()), t2);
    EXPECT_EQ(s->addTransformD(s, identity.data()), t1);
    EXPECT_EQ(s->addTransformD(s, identity.data()), 3u);
    EXPECT_EQ(s->getTransformSlotCount(s), 4u);

    // Float transforms widen on the way in and round on the way out.
    std::array<float, 16> f;
    for (int i = 0; i < 16; ++i)
        f[i] = 0.1f * float(i + 1);
    s->setTransform(s, 3, f.data());
    Matrix d;
    s->getTransformD(s, 3, d.data());
    // Every float has an exact double, so strict equality holds in this direction.
    EXPECT_EQ(d[4], double(f[4]));
    d[4] = 0.1;
    s->setTransformD(s, 3, d.data());
    std::array<float, 16> out;
    s->getTransform(s, 3, out.data());
    EXPECT_EQ(out[4], 0.1f);
}

TEST_F(KrxCulling, SwapRemoveKeepsHandlesAndTransforms)
{
    // Three different translations and three different bounds make it possible to tell which
    // object a handle reaches after the removal.
    KRXCullingSystem* s = make(false);
    const uint32_t ta = s->addTransformD(s, translation(1, 0, 0).data());
    const uint32_t tb = s->addTransformD(s, translation(2, 0, 0).data());
    const uint32_t tc = s->addTransformD(s, translation(3, 0, 0).data());
    const uint32_t a = add(s, (sphere(ta, 0, 0, 0, 1)));
    const uint32_t b = add(s, (box(tb, {-1, -2, -3}, {1, 2, 3})));
    const uint32_t c = add(s, (sphere(tc, 5, 6, 7, 2)));
    s->removeObject(s, b);
    // The last object moved into the middle slot; its handle still reaches it.
    EXPECT_EQ(s->getObjectTransformIndex(s, c), tc);
    EXPECT_EQ(s->getObjectTransformIndex(s, a), ta);
    Matrix m;
    s->getObjectTransformD(s, c, m.data());
    EXPECT_EQ(m[12], 3.0);

    uint32_t count = 0;
    // With a null array the call just reports the object count, which tells the caller how much
    // room the second call needs.
    s->listObjectBounds(s, &count, nullptr);
    ASSERT_EQ(count, 2u);
    KRXCullingBoundsItem items[2];
    // Fills the items with bytes that read as huge floats, so a field that the call fails to write
    // can't pass for a right value.
    std::memset(items, 0x7f, sizeof items);
    s->listObjectBounds(s, &count, items);
    // A sphere is listed as its enclosing box: 5 - 2 = 3 for the lowest x and 7 + 2 = 9 for the
    // highest z. The bounds stay in the object's own space and the transform is given beside them;
    // applied to the bounds, it would have made that x 6.
    EXPECT_EQ(items[1].minimum[0], 3.0f); // object c, now second
    EXPECT_EQ(items[1].maximum[2], 9.0f);
    EXPECT_EQ(items[1].transform[12], 3.0f);

    // A box's bounds are copied whole, w included; an item count below the object count fills that many.
    const KRXCullingObject boxed = box(ta, {-1, -2, -3}, {1, 2, 3});
    // Replaces a sphere with a box under the same handle, so the bounds kind has to change along
    // with the values.
    s->updateObject(s, a, &boxed);
    count = 1;
    std::memset(items, 0, sizeof items);
    s->listObjectBounds(s, &count, items);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(items[0].minimum[3], 0.25f);
    EXPECT_EQ(items[0].maximum[1], 2.0f);
    // The second item keeps its zeros, which shows that the call wrote no further than the count
    // it was given.
    EXPECT_EQ(items[1].maximum[2], 0.0f);
}

TEST_F(KrxCulling, ResultsCoverEveryHandleSlot)
{
    KRXCullingSystem* s = make(true);
    const uint32_t t = s->addTransformD(s, identity.data());
    for (int i = 0; i < 4; ++i)
        add(s, (sphere(t, 0, 0, -10, 1)));
    // Freed handles keep their places in the result, so a caller can index it by handle without
    // checking how many objects are left. Here that means 5 slots with no object in them.
    for (uint32_t h = 1; h <= 4; ++h)
        s->removeObject(s, h);
    const KRXCullingView view = cameraView({0, 0, 0}, {0, 0, -1});
    KRXVisibilityResult result;
    s->cullView(s, &view, &result);
    EXPECT_EQ(result.handleCount, 5u);
    EXPECT_EQ(result.viewCount, 1u);
    // The five pairs fit in one byte, so comparing it whole also checks that the three spare bits
    // are 0.
    EXPECT_EQ(result.visibleBits[0], 0);
    for (uint32_t h = 0; h < 5; ++h)
        EXPECT_EQ(result.distances[h], 0.0f);
    // The caller must release a result once it is done; that also clears the pointer and the
    // counts, so stale reads are easier to notice.
    result.release(&result);
    EXPECT_EQ(result.visibleBits, nullptr);
    EXPECT_EQ(result.handleCount, 0u);
}

TEST_F(KrxCulling, MaskRules)
{
    struct Case {
        uint32_t flags, required, any, exclude;
        bool single, multiple; // cullView, cullViews
    };
    // An object passes when it has all the required bits, at least one bit of any and none of the
    // excluded ones. The two calls differ when any is 0: cullView finds no common bit and rejects
    // the object, while cullViews skips that test. In the fifth row, flags 0b0011 meet the
    // required 0b0001, so the outcome depends on any alone.
    const Case cases[] = {
        {0b0011, 0b0001, 0b0010, 0b0000, true, true},
        {0b0011, 0b0101, 0b0010, 0b0000, false, false}, // a required bit missing
        {0b0011, 0b0000, 0b0100, 0b0000, false, false}, // no bit of any
        {0b0011, 0b0000, 0b0011, 0b0010, false, false}, // an excluded bit
        {0b0011, 0b0001, 0b0000, 0b0000, false, true},  // any 0: passes cullViews only
        {0b0000, 0b0000, 0b0000, 0b0000, false, true},
    };
    for (bool withPlanes : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "flags " << c.flags << " R " << c.required << " A " << c.any << " X "
                                            << c.exclude << (withPlanes ? " frustum" : " flat"));
            KRXCullingSystem* s = make(withPlanes);
            const uint32_t t = s->addTransformD(s, translation(0, 0, -4).data());
            // The transform's -4 and the sphere's own -1 put the center 5 in front of the camera,
            // well inside the planes, so both kinds of system must agree and the masks alone
            // decide.
            const uint32_t h = add(s, (sphere(t, 0, 0, -1, 1, c.flags)));
            const KRXCullingView view = cameraView({0, 0, 0}, {0, 0, -1}, c.required, c.any, c.exclude);
            KRXVisibilityResult one, many;
            s->cullView(s, &view, &one);
            s->cullViews(s, 1, &view, &many);
            EXPECT_EQ(bit(one, h), c.single);
            EXPECT_EQ(bit(many, h), c.multiple);
            // The distance is measured to the center and not to the surface, so it is 5 and not 4.
            // A pair that fails the masks keeps 0.
            EXPECT_FLOAT_EQ(distance(one, h), c.single ? 5.0f : 0.0f);
            EXPECT_FLOAT_EQ(distance(many, h), c.multiple ? 5.0f : 0.0f);
            EXPECT_FALSE(bit(one, 0));
            one.release(&one);
            many.release(&many);
        }
    }
}

// Against a camera at the origin looking down -Z: 90° square, near 1, far 100.
TEST_F(KrxCulling, FrustumTestsBySphereAndBox)
{
    const double c = std::cos(M_PI / 4), sn = std::sin(M_PI / 4);
    const Matrix aroundY = {c, 0, -sn, 0, 0, 1, 0, 0, sn, 0, c, 0, 0, 0, 0, 1};
    const Matrix aroundZ = {c, sn, 0, 0, -sn, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Takes the matrix by value, so the shared rotations stay unchanged.
    auto moved = [](Matrix m, double x, double y, double z) {
        m[12] = x;
        m[13] = y;
        m[14] = z;
        return m;
    };
    Matrix stretchedY = moved(identity, -11.8, 0, -10);
    // A sphere's radius grows by the largest axis scale, here to 2 in every direction. The object
    // therefore counts as visible although it is stretched along y, which doesn't bring it nearer
    // to the left plane.
    stretchedY[5] = 2; // scales by 2 along y only
    struct Case {
        const char* name;
        KRXCullingObject object;
        Matrix transform;
        bool visible;
    };
    // Each pair of nearby cases brackets a limit. For the boxes, x = -11.9 puts the center 1.9
    // outside along n, within the plain cube's reach of 2 but not within √2; x = -12.2 puts it 2.2
    // outside, within 2.41 but not within 2. For the near plane, a normal left at length 2 would
    // compare about -1 with the radius 0.6 and lose a sphere that should be seen.
    const Case cases[] = {
        {"sphere ahead", sphere(0, 0, 0, -10, 1), identity, true},
        {"sphere behind", sphere(0, 0, 0, 10, 1), identity, false},
        {"sphere beyond the far plane", sphere(0, 0, 0, -102, 1), identity, false},
        {"sphere just past the far plane", sphere(0, 0, 0, -100.5, 1), identity, true},
        // True distance to the left plane x = z is -1.8/√2 ≈ -1.27: out with radius 1, in once scaled to 2.
        {"sphere left of the view", sphere(0, 0, 0, 0, 1), moved(identity, -11.8, 0, -10), false},
        {"sphere scaled by 2 along one axis", sphere(0, 0, 0, 0, 1), stretchedY, true},
        // 0.5 in front of the camera, reaching 0.1 past the near plane (whose normal is about 2 long).
        {"sphere across the near plane", sphere(0, 0, 0, -0.5f, 0.6f), identity, true},
        {"sphere short of the near plane", sphere(0, 0, 0, -0.5f, 0.4f), identity, false},
        {"box ahead", box(0, {-1, -1, -11}, {1, 1, -9}), identity, true},
        {"box behind", box(0, {-1, -1, 9}, {1, 1, 11}), identity, false},
        // Left plane n = (1, 0, -1): the unit cube reaches 2 along n, turned 45° about y √2, about z 2.41.
        {"box touching the left plane", box(0, {-1, -1, -1}, {1, 1, 1}), moved(identity, -11.9, 0, -10), true},
        {"box turned away from the left plane", box(0, {-1, -1, -1}, {1, 1, 1}), moved(aroundY, -11.9, 0, -10),
         false},
        {"box cornering into the view", box(0, {-1, -1, -1}, {1, 1, 1}), moved(aroundZ, -12.2, 0, -10), true},
        {"unrotated box outside", box(0, {-1, -1, -1}, {1, 1, 1}), moved(identity, -12.2, 0, -10), false},
        {"no bounds, far behind", {1, 0, 2, {}}, moved(identity, 0, 0, 1000), true},
    };
    KRXCullingSystem* s = make(true);
    KRXCullingSystem* f = make(false);
    std::vector<uint32_t> handles;
    for (const Case& c : cases) {
        // Both systems get the same objects in the same order, so a handle from the first one is
        // valid for the same case in the second.
        for (KRXCullingSystem* system : {s, f}) {
            KRXCullingObject object = c.object;
            object.transformIndex = system->addTransformD(system, c.transform.data());
            const uint32_t handle = system->addObject(system, &object);
            // Handles start at 1 while cases start at 0, so they are stored and not computed from
            // the position in the table.
            if (system == s)
                handles.push_back(handle);
        }
    }
    const KRXCullingView view = cameraView({0, 0, 0}, {0, 0, -1});
    KRXVisibilityResult planes, masks;
    s->cullView(s, &view, &planes);
    f->cullView(f, &view, &masks);
    for (size_t i = 0; i < handles.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(bit(planes, handles[i]), cases[i].visible);
        // The flat system ignores bounds, so an object that only the planes reject is still
        // visible there.
        EXPECT_TRUE(bit(masks, handles[i]));
        // Culled pairs keep the distance the flat pass found.
        EXPECT_EQ(distance(planes, handles[i]), distance(masks, handles[i]));
    }
    EXPECT_FLOAT_EQ(distance(planes, handles[0]), 10.0f);
    // The sphere behind the camera also gives 10, because the distance carries no sign for the
    // viewing direction.
    EXPECT_FLOAT_EQ(distance(planes, handles[1]), 10.0f);
    EXPECT_FLOAT_EQ(distance(planes, handles.back()), 0.0f); // the world origin, its transform unused
    planes.release(&planes);
    masks.release(&masks);
}

TEST_F(KrxCulling, SeveralViewsIndexPairsByHandleThenView)
{
    KRXCullingSystem* s = make(true);
    const uint32_t t = s->addTransformD(s, identity.data());
    const uint32_t ahead = add(s, (sphere(t, 0, 0, -10, 1, 0b01)));
    const uint32_t behind = add(s, (sphere(t, 0, 0, 10, 1, 0b11)));
    const uint32_t gone = add(s, (sphere(t, 0, 0, -5, 1)));
    s->removeObject(s, gone);
    // The first two views look in opposite directions from the origin. The third stands at z = 2,
    // looks along +Z and requires bit 0b10, which the object at z = -10 lacks.
    const KRXCullingView views[3] = {cameraView({0, 0, 0}, {0, 0, -1}), cameraView({0, 0, 0}, {0, 0, 1}),
                                     cameraView({0, 0, 2}, {0, 0, 3}, 0b10)};
    KRXVisibilityResult result;
    s->cullViews(s, 3, views, &result);
    ASSERT_EQ(result.handleCount, 4u);
    ASSERT_EQ(result.viewCount, 3u);
    // Rows are handles and columns are views. Row 0 is the reserved slot and row 3 the removed
    // object. The 12 pairs spill into a second byte, so a wrong pair order would show up.
    const bool expected[4][3] = {{false, false, false}, {true, false, false}, {false, true, true}, {false, false, false}};
    for (uint32_t h = 0; h < 4; ++h)
        for (uint32_t v = 0; v < 3; ++v)
            EXPECT_EQ(bit(result, h, v), expected[h][v]) << "handle " << h << " view " << v;
    EXPECT_FLOAT_EQ(distance(result, ahead, 1), 10.0f); // culled by the planes, distance kept
    // The object at z = 10 is 8 away from the eye at z = 2, so distances belong to a view and not
    // to the object alone.
    EXPECT_FLOAT_EQ(distance(result, behind, 2), 8.0f);
    EXPECT_FLOAT_EQ(distance(result, ahead, 2), 0.0f); // failed the masks
    result.release(&result);
}

// --- Render scenes ----------------------------------------------------------------------------

struct KrxListenerLog {
    std::vector<std::string> calls;
    static void onMain(void* user, const KRXVisibilityResult* result, KRXRenderGraph* graph)
    {
        // user must point to exactly this pair type, since the cast can't check it. The tag tells
        // apart listeners that share one log.
        auto* tag = static_cast<std::pair<KrxListenerLog*, const char*>*>(user);
        tag->first->calls.push_back(std::string("main ") + tag->second + " " + std::to_string(result->handleCount) +
                                    (graph ? " graph" : ""));
    }
    static void onView(void* user, const KRXVisibilityResult* result, KRXPushContext* context)
    {
        auto* tag = static_cast<std::pair<KrxListenerLog*, const char*>*>(user);
        tag->first->calls.push_back(std::string("view ") + tag->second + " " + std::to_string(result->viewCount) +
                                    (context ? " context" : ""));
    }
};

TEST_F(KrxCulling, ScenesDispatchToListenersInOrder)
{
    KRXRenderScene* scene = scenes->createScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getCullingSystem(scene), nullptr);
    KRXVisibilityResult empty{};
    scene->dispatchMainVisibility(scene, &empty, nullptr); // no listeners: nothing happens

    KrxListenerLog log;
    std::pair<KrxListenerLog*, const char*> a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    // A listener may leave callbacks null. The scene then skips it for that kind of dispatch,
    // which is why b is missing from the view calls and c from the main calls below.
    KRXSceneListener first{KrxListenerLog::onMain, nullptr, KrxListenerLog::onView, &a};
    KRXSceneListener mainOnly{KrxListenerLog::onMain, nullptr, nullptr, &b};
    KRXSceneListener viewOnly{nullptr, nullptr, KrxListenerLog::onView, &c};
    scene->addVisibilityListener(scene, &first);
    scene->addVisibilityListener(scene, &mainOnly);
    scene->addVisibilityListener(scene, &viewOnly);
    scene->addVisibilityListener(scene, &first); // twice: called twice

    KRXCullingSystem* system = make(true);
    scene->setCullingSystem(scene, system);
    EXPECT_EQ(scene->getCullingSystem(scene), system);
    const KRXCullingView views[2] = {cameraView({0, 0, 0}, {0, 0, -1}), cameraView({0, 0, 0}, {0, 0, 1})};
    KRXVisibilityResult main, more;
    system->cullView(system, &views[0], &main);
    system->cullViews(system, 2, views, &more);
    auto* graph = reinterpret_cast<KRXRenderGraph*>(&log);
    auto* context = reinterpret_cast<KRXPushContext*>(&log);
    scene->dispatchMainVisibility(scene, &main, graph);
    scene->dispatchViewVisibility(scene, &more, context);
    // Listeners are called in the order they were added, with the second entry of a after the
    // others. The system has no objects, so handleCount is 1 for the reserved slot, and viewCount
    // is 2 for the two views.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"main a 1 graph", "main b 1 graph", "main a 1 graph",
                                                   "view a 2 context", "view c 2 context", "view a 2 context"}));
    main.release(&main);
    more.release(&more);

    // Destroying the scene leaves its culling system and listeners to their owners.
    scenes->destroyScene(scene);
    // Destroying a null scene is accepted and does nothing.
    scenes->destroyScene(nullptr);
    // The system still takes objects and culls them after its scene is gone; as its first object,
    // this one gets handle 1.
    EXPECT_EQ(add(system, (sphere(system->addTransformD(system, identity.data()), 0, 0,
                                                                -3, 1))),
              1u);
    // main was released above, so it can be filled again, and it needs its own release afterwards.
    system->cullView(system, &views[0], &main);
    EXPECT_TRUE(bit(main, 1));
    main.release(&main);
    KRXRenderScene* other = scenes->createScene();
    other->addVisibilityListener(other, &first);
    other->dispatchViewVisibility(other, &empty, nullptr);
    // The zeroed result reports 0 views and the context is null, so the entry has no suffix. The
    // same listener works in a second scene after the first was destroyed.
    EXPECT_EQ(log.calls.back(), "view a 0");
    scenes->destroyScene(other);
}

} // namespace
