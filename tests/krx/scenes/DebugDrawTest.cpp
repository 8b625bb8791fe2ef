// Debug drawing against the recording fake device: the line mesh a build makes from queued
// frusta and boxes, the draws into every view of a push context, and the missing "DebugLine".
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/krx/KrxFrameFixture.h"
#include "krx/scenes/DebugDraw.h"
#include "krx/effects/EffectDatabase.h"
#include "krx/effects/Material.h"
#include "krx/scenes/MeshData.h"
#include "krx/formats/PixelFormat.h"

namespace {

// The effect database the debug draw asks for "DebugLine": the fixture's test effect.
KRXEffect* krxDebugLineEffect = nullptr;

// A module entry that acts on phase 0 by publishing the table and on phase 1 by withdrawing it,
// and ignores other phases. Both calls pass the same name and size.
void krxTestEffectDbEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    // The manager is handed the address of this table, so it has static storage and outlives the
    // call that registers it.
    static const IKRXEffectDB table = [] {
        IKRXEffectDB db{};
        // A lambda without captures converts to the plain function pointer the table needs. It
        // reads the global at call time, so one table serves every test although each fixture sets
        // its own effect. Other names get null.
        db.getEffect = [](const char* name) { return std::strcmp(name, "DebugLine") == 0 ? krxDebugLineEffect : nullptr; };
        return db;
    }();
    if (phase == 0)
        manager->registerInterface("IKRXEffectDB", sizeof table, &table);
    else if (phase == 1)
        manager->unregisterInterface("IKRXEffectDB", sizeof table);
}

// One recorded indexed draw, cut down to what the tests compare. The defaulted equality lets whole
// lists be checked at once, order included.
struct DrawIndexed {
    uint64_t key;
    uint32_t indexCount, instanceCount, firstIndex;
    bool operator==(const DrawIndexed&) const = default;
};

class KrxDebugDrawTest : public KrxFrameTest {
protected:
    // The effect database module is a parameter so that a derived fixture can swap it and keep the
    // rest of the set-up.
    explicit KrxDebugDrawTest(KRXModuleEntry effects = krxTestEffectDbEntry)
    {
        // Appended in the constructor because googletest runs SetUp afterwards, so the list is
        // complete before the base set-up begins.
        frameModules.insert(frameModules.end(),
                            {krxMeshDataModuleEntry, krxMaterialModuleEntry, effects, krxDebugUtilsModuleEntry});
    }
    void SetUp() override
    {
        effect.effect.getPropertyLayout = [](KRXEffect*, KRXPropertyLayout* out) { *out = {}; };
        effect.desc.stageCount = 1;
        effect.desc.stages = &stage;
        // Set before the base set-up and createDebugDraw, so a lookup of "DebugLine" during either
        // already finds the effect instead of null.
        krxDebugLineEffect = &effect.effect;
        KrxFrameTest::SetUp();
        krxRequest(manager, "IKRXDebugUtils", sizeof(IKRXDebugUtils), &utils);
        debugDraw = utils->createDebugDraw();
        context = debugDraw->createContext(debugDraw);
        push = pushes->createPushContext();
        executed.push_back(push);
    }
    void TearDown() override
    {
        // Things go in reverse order of creation: the context before the debug draw that made it,
        // then the cameras while the base fixture is still up.
        debugDraw->destroyContext(context);
        utils->destroyDebugDraw(debugDraw);
        for (KRXRenderCamera* camera : madeCameras)
            cameras->destroyCamera(camera);
        KrxFrameTest::TearDown();
        // The effect is a member of this fixture, which dies after the test. Clearing the pointer
        // keeps the next test from seeing a dangling one.
        krxDebugLineEffect = nullptr;
    }

    // Cameras made here belong to the fixture: TearDown destroys them, so a test must not. A test
    // can also reach them through madeCameras in creation order.
    KRXRenderCamera* camera(int32_t leftHanded, int32_t zeroToOne, float zNear, float zFar)
    {
        KRXRenderCamera* made = cameras->createCamera();
        // 90 degrees vertically, twice as wide as high: a near corner at (±2n, ±n).
        made->setPerspective(made->instance, 1.5707963f, 2, 1, zNear, zFar, leftHanded, zeroToOne);
        madeCameras.push_back(made);
        return made;
    }
    // The planes come from the camera's projection settings, while the placement is a separate
    // matrix of 16 floats, so the vector must hold at least that many.
    void addFrustum(KRXRenderCamera* of, const std::vector<float>& transform)
    {
        float planes[24];
        of->getFrustumPlanes(of->instance, planes);
        context->addFrustum(context->instance, planes, transform.data());
    }
    void addBox(const std::vector<float>& min, const std::vector<float>& max, const std::vector<float>& transform)
    {
        context->addBox(context->instance, min.data(), max.data(), transform.data());
    }
    // Plays the renderer's part by calling the context's listener directly, with null as the
    // second argument and the fixture's push context as the target.
    void dispatch() { listener()->onViewVisibility(listener()->userData, nullptr, push); }
    KRXSceneListener* listener() { return context->getSceneListener(context->instance); }
    void addView(KRXRenderCamera* view, uintptr_t sortKey)
    {
        KRXPushView record{};
        record.camera = view;
        // The sort key travels as the view's user data pointer and comes back as the key of the
        // recorded draws, which is how a test tells which view a draw went to.
        push->addView(push, &record, reinterpret_cast<void*>(sortKey));
    }
    // Rereads the whole command list each time, so the result grows over a test: a later dispatch
    // adds to the earlier draws and does not replace them.
    std::vector<DrawIndexed> draws() const
    {
        std::vector<DrawIndexed> found;
        for (const Command& command : commandsOf(push))
            if (command.type == drawIndexedType) {
                uint32_t words[8];
                // The payload is copied out rather than cast, which avoids alignment and aliasing
                // trouble. Words 3, 4 and 5 hold index count, instance count and first index.
                std::memcpy(words, command.payload, sizeof words);
                found.push_back({command.key, words[3], words[4], words[5]});
            }
        return found;
    }
    // A shape has 8 corners of 3 floats, so shape 2 starts at float 48. This holds only while
    // stream 0 contains tightly packed positions.
    static std::vector<float> corners(const KRXMesh* mesh, uint32_t shape)
    {
        const auto* first = static_cast<const float*>(mesh->streamData[0]) + 24 * shape;
        return {first, first + 24};
    }
    // A shape has 12 edges of 2 indices, so shape 1 starts at index 24. The cast relies on 32-bit
    // indices, which the build test checks first.
    static std::vector<uint32_t> indices(const KRXMesh* mesh, uint32_t shape)
    {
        const auto* first = static_cast<const uint32_t*>(mesh->indexData) + 24 * shape;
        return {first, first + 24};
    }

    static constexpr uint32_t drawIndexedType = 2; // the command list's record type
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    KRXPipelineStageShort stage{0x1, 0, 0, nullptr};
    IKRXDebugUtils* utils = nullptr;
    KRXDebugDraw* debugDraw = nullptr;
    KRXDebugDrawContext* context = nullptr;
    KRXPushContext* push = nullptr;
    std::vector<KRXRenderCamera*> madeCameras;
};

// The corners of a frustum seen from its eye: near then far, each face from its top left.
std::vector<float> frustumCorners(float zNear, float zFar, float depthSign)
{
    // At depth d the view reaches 2d sideways and d up or down. With depth 10 and sign -1 the
    // first far corner is (-20, 10, -10).
    std::vector<float> expected;
    for (float depth : {zNear, zFar})
        for (auto [x, y] : {std::pair{-2.0f, 1.0f}, {2.0f, 1.0f}, {2.0f, -1.0f}, {-2.0f, -1.0f}})
            expected.insert(expected.end(), {x * depth, y * depth, depthSign * depth});
    return expected;
}

// The tolerance is 1e-4 for small values and grows with larger ones: an expected 20 may be off by
// 0.002. A size mismatch leaves the helper before the loop can read past the shorter vector.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f * std::max(1.0f, std::abs(expected[i]))) << "value " << i;
}

TEST_F(KrxDebugDrawTest, ABuildPutsFrustaThenBoxesIntoOneLineMesh)
{
    // The translation (5, 6, 7) sits in elements 12 to 14 of the matrix.
    const std::vector<float> moved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    addBox({0, 0, 0}, {1, 2, 3}, moved);     // queued first, drawn as shape 2
    addFrustum(camera(0, 0, 1, 10), identity); // right-handed, depth -1 to 1
    addFrustum(camera(1, 1, 2, 8), moved);      // left-handed, depth 0 to 1
    context->build(context->instance);

    const KRXMesh* mesh = context->mesh;
    ASSERT_NE(mesh, nullptr);
    // Three shapes of 8 corners and 24 indices give 24 vertices and 72 indices.
    EXPECT_EQ(mesh->vertexCount, 24u);
    EXPECT_EQ(mesh->indexCount, 72u);
    EXPECT_EQ(mesh->indexSize, 4u);
    ASSERT_EQ(mesh->attributeCount, 1u);
    const KRXVertexAttribute& position = mesh->attributes[0];
    EXPECT_EQ((std::vector<uint32_t>{position.semantic, position.componentType, position.componentCount, position.stream,
                                     position.offset, position.stride}),
              (std::vector<uint32_t>{0, KRX_COMPONENT_FLOAT32, 3, 0, 0, 12}));

    // A right-handed camera looks down -z, a left-handed one down +z: the corners lie in front.
    expectNear(corners(mesh, 0), frustumCorners(1, 10, -1));
    // This frustum was queued with the moved matrix, yet its corners are still untranslated: the
    // mesh keeps local positions and the matrices stay beside it in transforms.
    expectNear(corners(mesh, 1), frustumCorners(2, 8, 1));
    // Compared exactly, since the values are just the box's own minimum and maximum. Each face
    // runs round its rim, at z 0 and then z 3, so the edge list for frusta fits boxes too.
    EXPECT_EQ(corners(mesh, 2), (std::vector<float>{0, 0, 0, 0, 2, 0, 1, 2, 0, 1, 0, 0, 0, 0, 3, 0, 2, 3, 1, 2, 3, 1, 0, 3}));
    // Four edges round the first face, four round the second, then four joining corner i to corner
    // i + 4.
    const std::vector<uint32_t> edges = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    for (uint32_t shape = 0; shape < 3; ++shape) {
        std::vector<uint32_t> expected = edges;
        // All shapes share one vertex buffer, so indices are shifted by the corners before them:
        // the first edge of shape 2 is 16, 17.
        for (uint32_t& index : expected)
            index += 8 * shape;
        EXPECT_EQ(indices(mesh, shape), expected) << "shape " << shape;
    }
    // Sixteen floats per shape, in mesh order and not in the order of queueing.
    const std::vector<float> transforms(context->transforms, context->transforms + 48);
    std::vector<float> expected = identity;
    expected.insert(expected.end(), moved.begin(), moved.end());
    expected.insert(expected.end(), moved.begin(), moved.end());
    EXPECT_EQ(transforms, expected);
    EXPECT_EQ(context->builtFrusta, 2u);
    EXPECT_EQ(context->builtBoxes, 1u);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(KrxDebugDrawTest, ADrawUploadsOnceAndDrawsEveryShapeIntoEveryViewOnce)
{
    addView(camera(0, 0, 1, 10), 0x11);
    addView(camera(0, 1, 1, 10), 0x22);
    dispatch(); // nothing built: nothing asked of the device
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(count(KRX_LIST_CREATE_INPUT_ASSEMBLY), 0u);

    // The view cameras double as the frusta's sources, giving three shapes to draw in two views.
    addFrustum(madeCameras[0], identity);
    addFrustum(madeCameras[1], identity);
    addBox({0, 0, 0}, {1, 1, 1}, identity);
    context->build(context->instance);
    dispatch();
    // Per shape, one draw of its 24 indices into each view, keyed by the view's user data.
    EXPECT_EQ(draws(), (std::vector<DrawIndexed>{{0x11, 24, 1, 0},
                                                 {0x22, 24, 1, 0},
                                                 {0x11, 24, 1, 24},
                                                 {0x22, 24, 1, 24},
                                                 {0x11, 24, 1, 48},
                                                 {0x22, 24, 1, 48}}));
    const auto assemblies = itemsOf(push, KRX_LIST_CREATE_INPUT_ASSEMBLY);
    ASSERT_EQ(assemblies.size(), 1u);
    EXPECT_EQ(itemsOf(push, KRX_LIST_CREATE_BUFFER).size(), 2u); // the indices and the positions
    // 32-bit indices and one stream of float3 positions at location 0.
    KRXInputAssemblyFields ia;
    std::memcpy(&ia, assemblies[0].item, sizeof ia);
    EXPECT_EQ(ia.indexSize, 4u);
    EXPECT_EQ(ia.vertexBufferCount, 1u);
    EXPECT_EQ(ia.strides[0], 12u);
    ASSERT_EQ(ia.attributeCount, 1u);
    EXPECT_EQ((std::vector<uint32_t>{ia.attributes[0].location, ia.attributes[0].bufferIndex, ia.attributes[0].format,
                                     ia.attributes[0].offset}),
              (std::vector<uint32_t>{0, 0, KRX_FORMAT_R32G32B32_SFLOAT, 0}));

    // The draw consumed the mesh: a second dispatch records nothing until the next build.
    dispatch();
    // Still the six draws of the earlier dispatch, because draws() counts from the start of the
    // list.
    EXPECT_EQ(draws().size(), 6u);
    EXPECT_EQ(context->mesh, nullptr);
    addBox({0, 0, 0}, {1, 1, 1}, identity);
    context->build(context->instance);
    dispatch();
    // One box in two views adds two draws to the six.
    EXPECT_EQ(draws().size(), 8u);
    // The new build made a new mesh, which uploads its own index and position buffers on top of
    // the first two.
    EXPECT_EQ(itemsOf(push, KRX_LIST_CREATE_BUFFER).size(), 4u);

    // An empty build makes a mesh without vertices, which draws nothing.
    context->build(context->instance);
    // Nothing was queued since the last build, so zero vertices also shows that a build empties
    // the queue.
    ASSERT_NE(context->mesh, nullptr);
    EXPECT_EQ(context->mesh->vertexCount, 0u);
    dispatch();
    EXPECT_EQ(draws().size(), 8u);
    EXPECT_TRUE(sink.messages.empty());
}

// The program's own effect database, which no loader supplies "DebugLine" to.
class KrxDebugDrawWithoutEffectTest : public KrxDebugDrawTest {
protected:
    // SetUp still fills krxDebugLineEffect, but the table that reads it is not registered here, so
    // the pointer has no effect on the lookup.
    KrxDebugDrawWithoutEffectTest() : KrxDebugDrawTest(krxEffectModuleEntry) {}
};

TEST_F(KrxDebugDrawWithoutEffectTest, TheMissingEffectIsReportedOnceAndNothingIsDrawn)
{
    EXPECT_EQ(debugDraw->effect, nullptr);
    // A second context would expose a report made per context instead of once.
    KRXDebugDrawContext* second = debugDraw->createContext(debugDraw);
    addView(camera(0, 0, 1, 10), 1);
    addBox({0, 0, 0}, {1, 1, 1}, identity);
    // One box and one view would give one draw if the effect existed, so the empty list below is
    // due to the effect alone.
    context->build(context->instance);
    dispatch();
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(messages("Effect not found: DebugLine"), 1);
    EXPECT_EQ(sink.messages.size(), 1u);
    // TearDown destroys only the fixture's own context, so this one must go here, before its debug
    // draw does.
    debugDraw->destroyContext(second);
}

} // namespace
