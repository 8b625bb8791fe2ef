// Render graphs executed on Mesa's software device: cleared attachments and the transitions
// between passes, imported textures left in their final states, a history texture whose
// previous frame is read back, and pool textures reused across frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "krx/renderer/CommandList.h"
#include "krx/formats/PixelFormat.h"
#include "krx/resources/Bindless.h"
#include "krx/scenes/CullingSystem.h"
#include "krx/scenes/DebugDraw.h"
#include "krx/effects/EffectDatabase.h"
#include "krx/effects/Material.h"
#include "krx/scenes/MeshData.h"
#include "krx/frames/PushContext.h"
#include "krx/renderer/Readback.h"
#include "krx/scenes/RenderCamera.h"
#include "krx/frames/RenderEngine.h"
#include "krx/frames/RenderGraph.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/scenes/RenderScene.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderReflection.h"
#include "krx/states/StateContext.h"
#include "krx/StaticModules.h"
#include "krx/nimbrel/NimbrelEffectDescLoader.h"
#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "tests/krx/vulkan/LavapipeFixture.h"

// Named, not anonymous: the lavapipe program is built in unity batches.
namespace KrxRenderGraphLavapipe {

// State in which readBack expects a texture. Imports name it as their final state and passes use
// textures in it, so the copy after a frame needs no transition of its own.
constexpr uint64_t copySource = 0x20000;
constexpr uint32_t storeFlag = 0x4; // the device keeps what the pass wrote
// Side of the square targets in texels. expectEvery insists on size * size texels, so a texture of
// another extent needs its own check.
constexpr uint32_t size = 4;

using Texel = std::array<float, 4>;

// Holds the modules, the device and the graph interfaces for each test. A test creates `pool`
// itself, with the argument it needs, and TearDown destroys it. `device` may be null after SetUp,
// so tests check it first and skip.
class RenderGraphLavapipeTest : public LavapipeDeviceTest {
protected:
    void SetUp() override
    {
        LavapipeDeviceTest::SetUp();
        // Entries run in vector order, with 0 to load here and 1 to unload in TearDown. Derived
        // fixtures must therefore edit `modules` before they call this SetUp.
        for (KRXModuleEntry entry : modules)
            entry(manager, 0);
        krxRequest(manager, "IKRXRenderGraph", sizeof(IKRXRenderGraph), &rg);
        krxRequest(manager, "IKRXPushContext", sizeof(IKRXPushContext), &pushes);
        createRegisteredDevice();
    }
    void TearDown() override
    {
        // A skipped test never made a pool. Destroying one records work on a resource context,
        // which has to be submitted and finished while the device still exists.
        if (device && pool) {
            KRXResourceContext* context = nullptr;
            renderer->acquireResourceContexts(1, &context);
            rg->destroyResourcePool(pool, context);
            renderer->waitSubmission(renderer->submit(1, &context, 0, nullptr), KRX_SUBMISSION_COMPLETE);
        }
        releaseDevice();
        // Modules unload in the reverse of their loading order, so a module goes before those
        // loaded ahead of it.
        for (auto it = modules.rbegin(); it != modules.rend(); ++it)
            (*it)(manager, 1);
        LavapipeDeviceTest::TearDown();
    }

    // The operations take the context's state, not the context, as their first argument. It is
    // kept in a slot of the same untyped table as the functions.
    static KRXResourceContextState* state(KRXResourceContext* c)
    {
        return static_cast<KRXResourceContextState*>(c->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    }
    // Four 32-bit floats per texel, the same 16 bytes as Texel, which is what lets readBack copy
    // the bytes straight across.
    static KRXGraphTextureDesc target()
    {
        KRXGraphTextureDesc desc{};
        desc.width = desc.height = size;
        desc.arraySize = desc.mipCount = desc.sampleCount = 1;
        desc.format = KRX_FORMAT_R32G32B32A32_SFLOAT;
        desc.usage = 0x5;
        return desc;
    }
    // Executes the graph into a push context, with `extra` contexts submitted first, and waits.
    void executeAndWait(KRXRenderGraph* graph, std::vector<KRXResourceContext*> extra = {})
    {
        KRXPushContext* push = pushes->createPushContext();
        rg->execute(graph, push);
        // The graph's own resource context goes last, so a texture created in one of the `extra`
        // contexts exists before the graph's work touches it. `extra` is a copy, and the caller's
        // list does not grow.
        extra.push_back(push->getResourceContext(push));
        KRXCommandList* list = push->getCommandList(push);
        const KRXSubmissionTicket ticket = renderer->submit(uint32_t(extra.size()), extra.data(), 1, &list);
        renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
        // Destroyed only after the wait, since the submission uses its command list and resource
        // context.
        pushes->destroyPushContext(push);
    }
    // Reads a whole square texture that is in `state`, leaving it there.
    std::vector<Texel> readBack(uint32_t texture, uint64_t textureState, uint32_t extent = size)
    {
        const std::vector<uint8_t> bytes = readTexture(texture, extent, extent, textureState);
        // The count comes from the bytes returned: a 4 by 4 texture gives 256 bytes, hence 16
        // texels.
        std::vector<Texel> texels(bytes.size() / sizeof(Texel));
        std::memcpy(texels.data(), bytes.data(), texels.size() * sizeof(Texel));
        return texels;
    }
    // A square RGBA float colour target, made and released on submissions of their own.
    uint32_t createTarget(uint32_t extent)
    {
        KRXResourceContext* c = nullptr;
        renderer->acquireResourceContexts(1, &c);
        const KRXTextureDesc desc{1, extent, extent, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
        uint32_t texture = 0;
        // The table is untyped, so slot number and cast must agree: slot 8 with CreateTexture
        // here, slot 10 with Destroy in destroyTexture.
        reinterpret_cast<KRXResourceContextOps::CreateTexture>(c->operations[8])(state(c), &desc, &texture);
        // Waiting here lets the caller hand the texture to a frame that makes its own submissions.
        renderer->waitSubmission(renderer->submit(1, &c, 0, nullptr), KRX_SUBMISSION_COMPLETE);
        return texture;
    }
    void destroyTexture(uint32_t texture)
    {
        KRXResourceContext* c = nullptr;
        renderer->acquireResourceContexts(1, &c);
        reinterpret_cast<KRXResourceContextOps::Destroy>(c->operations[10])(state(c), texture);
        renderer->waitSubmission(renderer->submit(1, &c, 0, nullptr), KRX_SUBMISSION_COMPLETE);
    }
    // Looks at the messages logged up to the call, so it belongs after the waits and readbacks
    // whose errors should count.
    void expectNoErrors() const
    {
        for (const auto& message : sink.messages)
            EXPECT_NE(message.level, KRX_LOG_ERROR) << message.category << ": " << message.text;
    }
    // Compares floats exactly. That works because the tests clear to values such as 0.25 and 0.5
    // that a 32-bit float holds without rounding. A wrong texel count ends this helper, not the
    // calling test.
    static void expectEvery(const std::vector<Texel>& texels, const Texel& expected)
    {
        ASSERT_EQ(texels.size(), size * size);
        for (const Texel& texel : texels)
            EXPECT_EQ(texel, expected);
    }

    // Resolves the pass's used textures into `devices` during execution.
    struct Capture {
        // `devices` is filled in the order of `handles`, one entry per handle for each run of the
        // pass, so tests can index it by position.
        const IKRXRenderGraph* rg;
        std::vector<uint32_t> handles;
        std::vector<uint32_t> devices;
        static void run(void* data, KRXPassContext* context)
        {
            // The pass data is the Capture pointer itself, so `data` points to a pointer and needs
            // two steps to reach the object.
            auto* capture = *static_cast<Capture**>(data);
            for (uint32_t handle : capture->handles)
                capture->devices.push_back(capture->rg->checkTextureHandle(context->pass, handle));
        }
    };
    void capture(KRXPassHandle* pass, Capture* into)
    {
        // Only a pointer is handed over as pass data, so the Capture must stay alive until the
        // graph has executed.
        rg->setPassExecute(pass, Capture::run, sizeof into, &into, 1);
    }

    std::vector<KRXModuleEntry> modules = {krxRenderCameraModuleEntry, krxPushContextModuleEntry,
                                           krxRenderGraphModuleEntry};
    IKRXRenderGraph* rg = nullptr;
    IKRXPushContext* pushes = nullptr;
    KRXResourcePool* pool = nullptr;
};

TEST_F(RenderGraphLavapipeTest, PassesClearTheirTargetsAndImportsEndInTheirFinalStates)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    pool = rg->createResourcePool(2); // with 1, the transient would go with its execution
    KRXResourceContext* c = nullptr;
    renderer->acquireResourceContexts(1, &c);
    KRXGraphTextureDesc graphDesc = target();
    const KRXTextureDesc desc{1, size, size, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
    uint32_t imported = 0;
    // Recorded on `c` but not submitted yet. executeAndWait submits `c` ahead of the graph's
    // contexts, which creates the texture in time.
    reinterpret_cast<KRXResourceContextOps::CreateTexture>(c->operations[8])(state(c), &desc, &imported);

    KRXRenderGraph* graph = rg->createGraph(pool);
    const uint32_t transient = rg->createSizedTexture(graph, &graphDesc);
    // The last field is the state the graph must leave the import in. The readback of `imported`
    // below relies on it.
    const KRXImportedTexture import{imported, 0x1, copySource};
    const uint32_t output = rg->importTexture(graph, &import);
    KRXPassHandle* first = rg->addPass(graph);
    rg->setColorAttachment(first, transient, 0, storeFlag);
    // The two passes clear to different colours, so a swapped attachment or clear would show up in
    // the readbacks.
    rg->setClearColor(first, 0, 0.25f, 0.5f, 0.75f, 1);
    // The second pass reads the first one's target as a copy source while it clears the import.
    KRXPassHandle* second = rg->addPass(graph);
    // This is the transient's last use in the graph, so it stays in copySource for the readback
    // after execution.
    rg->useTexture(second, transient, copySource);
    rg->setColorAttachment(second, output, 0, storeFlag);
    rg->setClearColor(second, 0, 1, 0, 0.5f, 1);
    Capture seen{rg, {transient}, {}};
    capture(second, &seen);
    executeAndWait(graph, {c});
    rg->destroyGraph(graph);

    // One entry means the second pass ran its callback exactly once. Checking it first also keeps
    // the indexing below in range.
    ASSERT_EQ(seen.devices.size(), 1u);
    ASSERT_NE(seen.devices[0], 0u);
    expectEvery(readBack(seen.devices[0], copySource), {0.25f, 0.5f, 0.75f, 1});
    expectEvery(readBack(imported, copySource), {1, 0, 0.5f, 1});
    expectNoErrors();

    destroyTexture(imported);
}

TEST_F(RenderGraphLavapipeTest, HistoriesKeepThePreviousFrameAndPoolTexturesAreReused)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    pool = rg->createResourcePool(2);
    const KRXGraphTextureDesc desc = target();
    std::vector<uint32_t> transients;
    std::vector<uint32_t> currents;
    // Four frames are enough for each of the two history textures to come round twice, which the
    // comparisons of `currents` at the end need.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        KRXRenderGraph* graph = rg->createGraph(pool);
        // The key 42 ties this call to getPersistentTexture below, where 1 asks for the texture of
        // one frame back.
        const uint32_t current = rg->createPersistentTexture(graph, &desc, 42, 2);
        const uint32_t previous = rg->getPersistentTexture(graph, 42, 1);
        const uint32_t scratch = rg->createSizedTexture(graph, &desc);
        // The previous frame's texture is read before this frame clears its current one.
        KRXPassHandle* read = rg->addPass(graph);
        rg->useTexture(read, previous, copySource);
        // Nothing draws into `scratch`. Using it makes the graph give it a device texture, and
        // only the identity of that texture is compared between frames.
        rg->useTexture(read, scratch, copySource);
        Capture seen{rg, {previous, scratch}, {}};
        capture(read, &seen);
        KRXPassHandle* draw = rg->addPass(graph);
        rg->setColorAttachment(draw, current, 0, storeFlag);
        // Each frame leaves its own mark in red: frame 1 clears to 2, and frame 2 must read 2 back
        // as its previous frame. The float format keeps values above 1 unclamped.
        rg->setClearColor(draw, 0, float(frame + 1), 0, 0, 1);
        Capture drawn{rg, {current}, {}};
        rg->useTexture(draw, current, 0x1000000);
        capture(draw, &drawn);
        executeAndWait(graph);
        rg->destroyGraph(graph);

        ASSERT_EQ(seen.devices.size(), 2u);
        ASSERT_EQ(drawn.devices.size(), 1u);
        // Entry 1 is `scratch`, because the handles were given as previous, then scratch.
        transients.push_back(seen.devices[1]);
        currents.push_back(drawn.devices[0]);
        // Frame 0 has no earlier frame to compare with, so its previous texture is resolved but
        // not checked.
        if (frame > 0) {
            EXPECT_EQ(seen.devices[0], currents[frame - 1]);
            // The read pass left this texture in copySource and the draw pass touched only the
            // current one, so it can be read after the graph is gone.
            expectEvery(readBack(seen.devices[0], copySource), {float(frame), 0, 0, 1});
        }
    }
    // Two history textures alternate; the transient is the same pooled texture every frame.
    EXPECT_NE(currents[0], currents[1]);
    EXPECT_EQ(currents[0], currents[2]);
    EXPECT_EQ(currents[1], currents[3]);
    for (uint32_t transient : transients)
        EXPECT_EQ(transient, transients[0]);
    expectNoErrors();
}

// The render engine's frame on the device: the scene's culling system feeds its listener, and
// the graph's work reaches the image.
class RenderFrameLavapipeTest : public RenderGraphLavapipeTest {
protected:
    void SetUp() override
    {
        // The scene, culling and bindless modules go in front of the base list and the engine goes
        // at the end, all before the base SetUp runs the entries.
        modules.insert(modules.begin(), {krxFlatCullingModuleEntry, krxFrustumCullingModuleEntry,
                                         krxRenderSceneModuleEntry, krxBindlessModuleEntry});
        modules.push_back(krxRenderEngineModuleEntry);
        RenderGraphLavapipeTest::SetUp();
        krxRequest(manager, "IKRXRenderEngine", sizeof(IKRXRenderEngine), &engine);
        krxRequest(manager, "IKRXRenderScene", sizeof(IKRXRenderScene), &scenes);
        krxRequest(manager, "IKRXFrustumCullingSystem", sizeof(IKRXFrustumCullingSystem), &frustum);
    }

    IKRXRenderEngine* engine = nullptr;
    IKRXRenderScene* scenes = nullptr;
    IKRXFrustumCullingSystem* frustum = nullptr;
};

// The test never runs the culling itself. renderFrame reaches it through the scene, reports the
// result to the listener and executes the graph, so one call is checked from both ends.
TEST_F(RenderFrameLavapipeTest, AFrameCullsThroughItsSceneAndDrawsIntoItsTarget)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    pool = rg->createResourcePool(1);
    // Created and completed beforehand, as renderFrame takes no extra contexts to submit in front
    // of its own.
    const uint32_t imported = createTarget(size);

    // Two spheres: one in front of the camera, one behind it.
    KRXCullingSystem* culling = frustum->createCullingSystem();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (float z : {0.0f, 20.0f}) {
        KRXCullingObject sphere{};
        sphere.flags = 1;
        sphere.transformIndex = culling->addTransform(culling->instance, identity);
        // The camera stands at z = 5 and looks towards the origin. The sphere at z = 0 is 5 units
        // ahead, while the one at z = 20 is 15 behind, far more than its radius of 1.
        sphere.bounds[2] = z;
        sphere.bounds[3] = 1;
        culling->addObject(culling->instance, &sphere);
    }
    KRXRenderScene* scene = scenes->createScene();
    scene->setCullingSystem(scene->instance, culling);
    struct Seen {
        int calls = 0;
        std::vector<bool> visible;
    } seen;
    KRXSceneListener listener{};
    // The lambda captures nothing so that it can serve as a plain function pointer. Its results go
    // out through userData, so `seen` must outlive the frame.
    listener.onMainVisibility = [](void* user, const KRXVisibilityResult* result, KRXRenderGraph*) {
        auto& out = *static_cast<Seen*>(user);
        ++out.calls;
        // Handles start at 1 and handleCount is an exclusive bound, so two objects give a count of
        // 3. The bit of handle h is bit h % 8 of byte h / 8: handle 1 is bit 1 of byte 0.
        for (uint32_t h = 1; h < result->handleCount; ++h)
            out.visible.push_back(result->visibleBits[h / 8] >> (h % 8) & 1);
    };
    listener.userData = &seen;
    scene->addVisibilityListener(scene->instance, &listener);

    KRXRenderGraph* graph = rg->createGraph(pool);
    KRXRenderCamera* camera = rg->createCamera(graph);
    const double eye[3] = {0, 0, 5}, center[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    camera->setLookAt(camera->instance, eye, center, up, 0);
    camera->setPerspective(camera->instance, 1.0f, 1, 1, 0.1f, 100, 0, 1);
    rg->setCamera(graph, camera, 0, 1, 0);
    const KRXImportedTexture import{imported, 0x1, copySource};
    const uint32_t output = rg->importTexture(graph, &import);
    KRXPassHandle* pass = rg->addPass(graph);
    rg->setColorAttachment(pass, output, 0, storeFlag);
    rg->setClearColor(pass, 0, 0.5f, 0.25f, 1, 1);
    const KRXRenderFrameDesc frame{graph, scene, 0};
    engine->renderFrame(&frame);
    // renderFrame hands back no ticket to wait on here, so the whole device is drained before the
    // graph is destroyed and the image read.
    renderer->waitIdle();
    rg->destroyGraph(graph);

    EXPECT_EQ(seen.calls, 1);
    // The order is that of the addObject calls: the sphere in front, then the one behind.
    EXPECT_EQ(seen.visible, (std::vector<bool>{true, false}));
    expectEvery(readBack(imported, copySource), {0.5f, 0.25f, 1, 1});
    expectNoErrors();

    // The scene refers to the culling system, so it goes first.
    scenes->destroyScene(scene);
    frustum->destroyCullingSystem(culling);
    destroyTexture(imported);
}

// Debug drawing in a rendered frame: a box and a second camera's frustum, drawn with the tests'
// "DebugLine" into the view a pass declares, light the pixels their edges project to.
void krxTestProjection(uint64_t, uint32_t totalSize, void* out, uint64_t camera, uint64_t, uint64_t, uint64_t)
{
    // Supplies the value of a constant semantic. The camera arrives as an integer, and 64 bytes
    // are written only if there is a camera and room for a full matrix. Otherwise `out` is left as
    // it was.
    auto* renderCamera = reinterpret_cast<KRXRenderCamera*>(camera);
    if (renderCamera && totalSize >= 16 * sizeof(float))
        renderCamera->getMatrix(renderCamera->instance, KRX_CAMERA_PROJECTION, static_cast<float*>(out));
}

// Adds the shader, effect and material modules and an effect loader of its own, from which the
// debug draw gets its effect. The loader must be registered before the debug draw is created and
// must outlast the effect.
class DebugDrawLavapipeTest : public RenderFrameLavapipeTest {
protected:
    void SetUp() override
    {
        // The derived SetUp methods nest, so the base class then puts the culling and scene
        // modules in front of these, and the engine after the debug utilities.
        modules.insert(modules.begin(), {krxShaderCompilerModuleEntry, krxShaderReflectionModuleEntry,
                                         krxShaderReflection2ModuleEntry, krxShaderCacheModuleEntry,
                                         krxBatchDestroyModuleEntry, krxStateModuleEntry, krxEffectModuleEntry,
                                         krxRenderPipelineModuleEntry, krxMaterialModuleEntry,
                                         krxNimbrelLoaderModuleEntry, krxMeshDataModuleEntry});
        modules.push_back(krxDebugUtilsModuleEntry);
        RenderFrameLavapipeTest::SetUp();
        krxRequest(manager, "IKRXEffectDB", sizeof(IKRXEffectDB), &effects);
        krxRequest(manager, "IKRXRenderCamera", sizeof(IKRXRenderCamera), &cameras);
        krxRequest(manager, "IKRXDebugUtils", sizeof(IKRXDebugUtils), &utils);
        IKRXRenderPipeline* pipelines = nullptr;
        krxRequest(manager, "IKRXRenderPipeline", sizeof(IKRXRenderPipeline), &pipelines);
        // Declared before any effect is loaded, so the semantic is already known when
        // createDebugDraw runs below.
        pipelines->declareConstantSemantic("test_projectionMatrix", krxTestProjection, "Camera", nullptr, nullptr,
                                           nullptr);
        // "DebugLine" from the tests' effect folder, asked before the default loader.
        krxRequest(manager, "IKRXNimbrelEffectDescLoader", sizeof(IKRXNimbrelEffectDescLoader), &loaders);
        const std::string folder = std::string(std::getenv("VORNIK_TEST_DATA_DIR")) + "/krx/effects/debug_line";
        // The array points into `folder`, so both have to stay alive through createLoader.
        const char* const paths[] = {folder.c_str()};
        const KRXNimbrelEffectDescLoaderSettings settings{1, paths, 0, nullptr, 0, nullptr};
        loader = loaders->createLoader(manager, &settings);
        manager->addListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader), loaderRecord());
        debugDraw = utils->createDebugDraw();
        context = debugDraw->createContext(debugDraw);
    }
    void TearDown() override
    {
        // Frames may still be using the debug draw's resources, so the device is drained before
        // they are destroyed. The rest of the teardown runs without a device too, as SetUp creates
        // these objects either way.
        if (device)
            renderer->waitIdle();
        debugDraw->destroyContext(context);
        utils->destroyDebugDraw(debugDraw);
        effects->releaseAll(); // the effect goes before its description
        // loaderRecord asks the loader for its record, so the listener has to be removed before
        // the loader is destroyed.
        manager->removeListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader), loaderRecord());
        loaders->destroyLoader(manager, loader);
        // The event needs the modules still loaded, and the base TearDown unloads them.
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        RenderFrameLavapipeTest::TearDown();
    }
    // Adding and removing the listener both go through here, so they name the same record.
    const IKRXEffectDescLoader* loaderRecord() const { return loader->getEffectDescLoader(loader->context); }

    IKRXEffectDB* effects = nullptr;
    IKRXRenderCamera* cameras = nullptr;
    IKRXDebugUtils* utils = nullptr;
    IKRXNimbrelEffectDescLoader* loaders = nullptr;
    KRXNimbrelEffectDescLoader* loader = nullptr;
    KRXDebugDraw* debugDraw = nullptr;
    KRXDebugDrawContext* context = nullptr;
};

using Point = std::array<double, 3>;

// Matrices are column-major, with the translation in elements 12 to 14. The result is not divided
// by w; a caller with a projective matrix takes w through the last argument and divides.
Point transformPoint(const double* m, const Point& p, double* w = nullptr)
{
    Point out{};
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    const double last = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
    if (w)
        *w = last;
    return out;
}

// Computes a * b in column-major order, so b is applied to a point first. `out` must not be a or
// b, because it is overwritten while both are still being read.
void multiply(const double* a, const double* b, double* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            out[4 * c + r] = 0;
            for (int k = 0; k < 4; ++k)
                out[4 * c + r] += a[4 * k + r] * b[4 * c + k];
        }
}

// The twelve edges of a hexahedron whose corners 0-3 and 4-7 go round its two opposite faces.
void addEdges(const std::array<Point, 8>& corners, std::vector<std::array<Point, 2>>& edges)
{
    // Each step adds one edge of either face and the edge joining them, 4 * 3 = 12 in all. The
    // modulo closes the rings: k = 3 joins corner 3 to 0 and 7 to 4.
    for (int k = 0; k < 4; ++k) {
        edges.push_back({corners[k], corners[(k + 1) % 4]});
        edges.push_back({corners[4 + k], corners[4 + (k + 1) % 4]});
        edges.push_back({corners[k], corners[4 + k]});
    }
}

// Projects the point onto the line and clamps to the ends. For the segment (0,0)-(10,0) and the
// point (13,4), t is 1.3, clamped to 1, and the distance is 5. The two ends must differ, or the
// division is 0 / 0.
double segmentDistance(double px, double py, const std::array<double, 4>& s)
{
    const double dx = s[2] - s[0], dy = s[3] - s[1];
    const double t = std::clamp(((px - s[0]) * dx + (py - s[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (s[0] + t * dx), py - (s[1] + t * dy));
}

TEST_F(DebugDrawLavapipeTest, TheLinesOfABoxAndAFrustumLandOnTheirProjectedPixels)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    // Without its effect the debug draw has nothing to draw with, so a failed load is reported
    // here and not as missing pixels later.
    ASSERT_NE(debugDraw->effect, nullptr);
    constexpr uint32_t extent = 64;
    pool = rg->createResourcePool(1);
    const uint32_t imported = createTarget(extent);

    // A camera looking down -z from (1, 0, 1), its frustum placed by its inverse view, and a box.
    KRXRenderCamera* observed = cameras->createCamera();
    const double observedEye[3] = {1, 0, 1}, observedCenter[3] = {1, 0, -1}, up[3] = {0, 1, 0};
    observed->setLookAt(observed->instance, observedEye, observedCenter, up, 0);
    observed->setPerspective(observed->instance, 0.8f, 1, 1, 0.3f, 1.5f, 0, 1);
    float planes[24], placement[16];
    // Six planes of four floats each.
    observed->getFrustumPlanes(observed->instance, planes);
    observed->getMatrix(observed->instance, KRX_CAMERA_INVERSE_VIEW, placement);
    context->addFrustum(context->instance, planes, placement);
    const float boxMin[3] = {-1.5f, -0.75f, -0.75f}, boxMax[3] = {0, 0.75f, 0.75f};
    // A pure translation by (-0.3, 0.2, 0), which moves the box to x from -1.8 to -0.3 and y from
    // -0.55 to 0.95.
    const float shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.3f, 0.2f, 0, 1};
    context->addBox(context->instance, boxMin, boxMax, shifted);
    // Comes after the last shape is added and before the frame that draws them.
    context->build(context->instance);

    KRXCullingSystem* culling = frustum->createCullingSystem();
    KRXRenderScene* scene = scenes->createScene();
    // The culling system holds no objects. The lines reach the frame through the context's
    // listener on the scene, added next.
    scene->setCullingSystem(scene->instance, culling);
    scene->addVisibilityListener(scene->instance, context->getSceneListener(context->instance));

    // The pass declares the main camera's view with its own command phase as the sort key.
    KRXRenderGraph* graph = rg->createGraph(pool);
    KRXRenderCamera* camera = rg->createCamera(graph);
    const double eye[3] = {0, 0, 5}, center[3] = {0, 0, 0};
    camera->setLookAt(camera->instance, eye, center, up, 0);
    camera->setPerspective(camera->instance, 1.0f, extent, extent, 0.1f, 100, 0, 1);
    rg->setCamera(graph, camera, 0, 1, 0);
    const KRXImportedTexture import{imported, 0x1, copySource};
    const uint32_t output = rg->importTexture(graph, &import);
    KRXPassHandle* pass = rg->addPass(graph);
    rg->setColorAttachment(pass, output, 0, storeFlag);
    // Black, so a red value above 0.5 can only come from a line.
    rg->setClearColor(pass, 0, 0, 0, 0, 1);
    rg->setPassExecute(
        pass,
        [](void* data, KRXPassContext* passContext) {
            // `data` points to the camera pointer given as pass data. The view is added while the
            // pass executes, when its sort key is available.
            KRXPushView view{};
            view.camera = *static_cast<KRXRenderCamera**>(data);
            KRXPushContext* push = passContext->pushContext;
            push->addView(push, &view, reinterpret_cast<void*>(passContext->sortKey));
        },
        sizeof camera, &camera, 1);
    const KRXRenderFrameDesc frame{graph, scene, 0};
    engine->renderFrame(&frame);
    renderer->waitIdle();
    const std::vector<Texel> texels = readBack(imported, copySource, extent);
    expectNoErrors();

    // The edges on the CPU: the frustum's corners from the observed camera's inverse
    // view-projection, the box's through its transform, all through the main camera.
    std::vector<std::array<Point, 2>> edges;
    std::array<Point, 8> corners;
    double inverse[16];
    observed->getMatrixD(observed->instance, KRX_CAMERA_INVERSE_VIEW_PROJECTION, inverse);
    // The corners go round the face, as addEdges requires; listing them row by row would turn two
    // edges into diagonals.
    const double ring[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int k = 0; k < 8; ++k) {
        double w = 1;
        // k / 4 is an integer division, giving depth 0 for the first four corners and 1 for the
        // other four, the two ends of the depth range.
        const Point p = transformPoint(inverse, {ring[k % 4][0], ring[k % 4][1], double(k / 4)}, &w);
        corners[k] = {p[0] / w, p[1] / w, p[2] / w};
    }
    addEdges(corners, edges);
    for (int k = 0; k < 8; ++k) {
        // Walks the same kind of ring: for k % 4 = 0 to 3 the (x, y) pairs are (min, min), (min,
        // max), (max, max) and (max, min).
        const float x = k % 4 < 2 ? boxMin[0] : boxMax[0], y = k % 4 == 1 || k % 4 == 2 ? boxMax[1] : boxMin[1];
        // Adding elements 12 to 14 is the whole transform, because the rest of `shifted` is the
        // identity.
        corners[k] = {x + shifted[12], y + shifted[13], (k < 4 ? boxMin[2] : boxMax[2]) + shifted[14]};
    }
    addEdges(corners, edges);
    double view[16], projection[16], viewProjection[16];
    camera->getMatrixD(camera->instance, KRX_CAMERA_VIEW, view);
    camera->getMatrixD(camera->instance, KRX_CAMERA_PROJECTION, projection);
    multiply(projection, view, viewProjection);
    // The device flips the viewport: clip y = +1 is the first row.
    const auto pixel = [&](const Point& p) {
        // The division needs points in front of the camera. It holds here: the camera is at z = 5
        // looking down -z, and no corner lies beyond z = 1. A clip position of (0, 0) maps to
        // pixel (32, 32).
        double w = 1;
        const Point clip = transformPoint(viewProjection, p, &w);
        return std::array<double, 2>{(clip[0] / w + 1) / 2 * extent, (1 - clip[1] / w) / 2 * extent};
    };
    std::vector<std::array<double, 4>> segments;
    for (const auto& edge : edges) {
        const auto a = pixel(edge[0]), b = pixel(edge[1]);
        segments.push_back({a[0], a[1], b[0], b[1]});
    }

    ASSERT_EQ(texels.size(), size_t(extent) * extent);
    // Positions outside the image count as unlit, so the neighbourhood search below may step over
    // the border.
    const auto lit = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < int(extent) && y < int(extent) && texels[size_t(y) * extent + x][0] > 0.5f;
    };
    // Pixels two or more away from every edge stay as cleared.
    int strays = 0, litCount = 0;
    for (int y = 0; y < int(extent); ++y)
        for (int x = 0; x < int(extent); ++x) {
            double nearest = 1e9;
            for (const auto& segment : segments)
                nearest = std::min(nearest, segmentDistance(x + 0.5, y + 0.5, segment));
            litCount += lit(x, y);
            if (lit(x, y) && nearest > 2.0) {
                ++strays;
                ADD_FAILURE() << "lit far from every edge: " << x << ", " << y;
            }
        }
    // Every point along every edge has a lit pixel beside it.
    int gaps = 0;
    for (const auto& segment : segments)
        for (int step = 1; step < 16; ++step) {
            const double t = step / 16.0;
            // floor comes before the cast because a cast alone rounds towards zero and would move
            // -0.5 into column 0 instead of -1.
            const int x = int(std::floor(segment[0] + t * (segment[2] - segment[0])));
            const int y = int(std::floor(segment[1] + t * (segment[3] - segment[1])));
            bool found = false;
            // Searches the 3 by 3 block round the sample, as the rasterized line may fall one
            // pixel to either side of the computed one.
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = lit(x + dx, y + dy);
            gaps += !found;
        }
    EXPECT_EQ(strays, 0);
    EXPECT_EQ(gaps, 0);
    // An image with no lines at all has no strays either, so the amount drawn gets a lower bound
    // of its own.
    EXPECT_GT(litCount, 100);

    rg->destroyGraph(graph);
    scenes->destroyScene(scene);
    frustum->destroyCullingSystem(culling);
    // This camera was created by the test and not by the graph, so the test has to destroy it.
    cameras->destroyCamera(observed);
    destroyTexture(imported);
}

} // namespace KrxRenderGraphLavapipe
