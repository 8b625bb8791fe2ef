// Render graphs executed on Mesa's software device: cleared attachments and the transitions
// between passes, imported textures left in their final states, a history texture whose
// previous frame is read back, and pool textures reused across frames.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "krx/CommandList.h"
#include "krx/PixelFormat.h"
#include "krx/Bindless.h"
#include "krx/CullingSystem.h"
#include "krx/PushContext.h"
#include "krx/Readback.h"
#include "krx/RenderCamera.h"
#include "krx/RenderEngine.h"
#include "krx/RenderGraph.h"
#include "krx/RenderScene.h"
#include "tests/krx/vulkan/LavapipeFixture.h"

// Named, not anonymous: the lavapipe program is built in unity batches.
namespace KrxRenderGraphLavapipe {

constexpr uint64_t copySource = 0x20000;
constexpr uint32_t storeFlag = 0x4; // the device keeps what the pass wrote
constexpr uint32_t size = 4;

struct ReadbackInfo {
    void* mapped;
    uint64_t values[2];
    uint32_t deviceIndex;
};

using Texel = std::array<float, 4>;

class RenderGraphLavapipeTest : public LavapipeDeviceTest {
protected:
    void SetUp() override
    {
        LavapipeDeviceTest::SetUp();
        for (KRXModuleEntry entry : modules)
            entry(manager, 0);
        krxRequest(manager, "IKRXRenderGraph", sizeof(IKRXRenderGraph), &rg);
        krxRequest(manager, "IKRXPushContext", sizeof(IKRXPushContext), &pushes);
        createRegisteredDevice();
    }
    void TearDown() override
    {
        if (device && pool) {
            KRXResourceContext* context = nullptr;
            renderer->acquireResourceContexts(1, &context);
            rg->destroyResourcePool(pool, context);
            renderer->waitSubmission(renderer->submit(1, &context, 0, nullptr), KRX_SUBMISSION_COMPLETE);
        }
        releaseDevice();
        for (auto it = modules.rbegin(); it != modules.rend(); ++it)
            (*it)(manager, 1);
        LavapipeDeviceTest::TearDown();
    }

    static KRXResourceContextState* state(KRXResourceContext* c)
    {
        return static_cast<KRXResourceContextState*>(c->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    }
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
        extra.push_back(push->getResourceContext(push));
        KRXCommandList* list = push->getCommandList(push);
        const KRXSubmissionTicket ticket = renderer->submit(uint32_t(extra.size()), extra.data(), 1, &list);
        renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
        pushes->destroyPushContext(push);
    }
    // Reads a whole texture that is in `state`, leaving it there.
    std::vector<Texel> readBack(uint32_t texture, uint64_t textureState)
    {
        KRXCommandList* list = nullptr;
        renderer->acquireCommandLists(1, &list);
        struct {
            uint32_t texture, x, y, z, width, height, depth, layer, mip;
            uint64_t before, after;
            KRXReadbackCallback callback;
        } desc{texture, 0, 0, 0, size, size, 1, 0, 0, textureState, textureState, {}};
        auto* context = static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
        const uint32_t handle = reinterpret_cast<KRXCommandReadbackFn>(list->operations[37])(context, 0, &desc);
        renderer->waitSubmission(renderer->submit(0, nullptr, 1, &list), KRX_SUBMISSION_COMPLETE);
        ReadbackInfo info{};
        std::vector<Texel> texels;
        if (!renderer->getReadbackResult(handle, 0, &info))
            return texels;
        texels.resize(info.values[0] / sizeof(Texel));
        if (info.mapped)
            std::memcpy(texels.data(), info.mapped, texels.size() * sizeof(Texel));
        renderer->disposeReadback(handle, 0);
        return texels;
    }
    void expectNoErrors() const
    {
        for (const auto& message : sink.messages)
            EXPECT_NE(message.level, KRX_LOG_ERROR) << message.category << ": " << message.text;
    }
    static void expectEvery(const std::vector<Texel>& texels, const Texel& expected)
    {
        ASSERT_EQ(texels.size(), size * size);
        for (const Texel& texel : texels)
            EXPECT_EQ(texel, expected);
    }

    // Resolves the pass's used textures into `devices` during execution.
    struct Capture {
        const IKRXRenderGraph* rg;
        std::vector<uint32_t> handles;
        std::vector<uint32_t> devices;
        static void run(void* data, KRXPassContext* context)
        {
            auto* capture = *static_cast<Capture**>(data);
            for (uint32_t handle : capture->handles)
                capture->devices.push_back(capture->rg->checkTextureHandle(context->pass, handle));
        }
    };
    void capture(KRXPassHandle* pass, Capture* into)
    {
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
    reinterpret_cast<KRXResourceContextOps::CreateTexture>(c->operations[8])(state(c), &desc, &imported);

    KRXRenderGraph* graph = rg->createGraph(pool);
    const uint32_t transient = rg->createSizedTexture(graph, &graphDesc);
    const KRXImportedTexture import{imported, 0x1, copySource};
    const uint32_t output = rg->importTexture(graph, &import);
    KRXPassHandle* first = rg->addPass(graph);
    rg->setColorAttachment(first, transient, 0, storeFlag);
    rg->setClearColor(first, 0, 0.25f, 0.5f, 0.75f, 1);
    // The second pass reads the first one's target as a copy source while it clears the import.
    KRXPassHandle* second = rg->addPass(graph);
    rg->useTexture(second, transient, copySource);
    rg->setColorAttachment(second, output, 0, storeFlag);
    rg->setClearColor(second, 0, 1, 0, 0.5f, 1);
    Capture seen{rg, {transient}, {}};
    capture(second, &seen);
    executeAndWait(graph, {c});
    rg->destroyGraph(graph);

    ASSERT_EQ(seen.devices.size(), 1u);
    ASSERT_NE(seen.devices[0], 0u);
    expectEvery(readBack(seen.devices[0], copySource), {0.25f, 0.5f, 0.75f, 1});
    expectEvery(readBack(imported, copySource), {1, 0, 0.5f, 1});
    expectNoErrors();

    KRXResourceContext* release = nullptr;
    renderer->acquireResourceContexts(1, &release);
    reinterpret_cast<KRXResourceContextOps::Destroy>(release->operations[10])(state(release), imported);
    renderer->waitSubmission(renderer->submit(1, &release, 0, nullptr), KRX_SUBMISSION_COMPLETE);
}

TEST_F(RenderGraphLavapipeTest, HistoriesKeepThePreviousFrameAndPoolTexturesAreReused)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    pool = rg->createResourcePool(2);
    const KRXGraphTextureDesc desc = target();
    std::vector<uint32_t> transients;
    std::vector<uint32_t> currents;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        KRXRenderGraph* graph = rg->createGraph(pool);
        const uint32_t current = rg->createPersistentTexture(graph, &desc, 42, 2);
        const uint32_t previous = rg->getPersistentTexture(graph, 42, 1);
        const uint32_t scratch = rg->createSizedTexture(graph, &desc);
        // The previous frame's texture is read before this frame clears its current one.
        KRXPassHandle* read = rg->addPass(graph);
        rg->useTexture(read, previous, copySource);
        rg->useTexture(read, scratch, copySource);
        Capture seen{rg, {previous, scratch}, {}};
        capture(read, &seen);
        KRXPassHandle* draw = rg->addPass(graph);
        rg->setColorAttachment(draw, current, 0, storeFlag);
        rg->setClearColor(draw, 0, float(frame + 1), 0, 0, 1);
        Capture drawn{rg, {current}, {}};
        rg->useTexture(draw, current, 0x1000000);
        capture(draw, &drawn);
        executeAndWait(graph);
        rg->destroyGraph(graph);

        ASSERT_EQ(seen.devices.size(), 2u);
        ASSERT_EQ(drawn.devices.size(), 1u);
        transients.push_back(seen.devices[1]);
        currents.push_back(drawn.devices[0]);
        if (frame > 0) {
            EXPECT_EQ(seen.devices[0], currents[frame - 1]);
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

TEST_F(RenderFrameLavapipeTest, AFrameCullsThroughItsSceneAndDrawsIntoItsTarget)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    pool = rg->createResourcePool(1);
    KRXResourceContext* c = nullptr;
    renderer->acquireResourceContexts(1, &c);
    const KRXTextureDesc desc{1, size, size, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
    uint32_t imported = 0;
    reinterpret_cast<KRXResourceContextOps::CreateTexture>(c->operations[8])(state(c), &desc, &imported);
    renderer->waitSubmission(renderer->submit(1, &c, 0, nullptr), KRX_SUBMISSION_COMPLETE);

    // Two spheres: one in front of the camera, one behind it.
    KRXCullingSystem* culling = frustum->createCullingSystem();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (float z : {0.0f, 20.0f}) {
        KRXCullingObject sphere{};
        sphere.flags = 1;
        sphere.transformIndex = culling->addTransform(culling->instance, identity);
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
    listener.onMainVisibility = [](void* user, const KRXVisibilityResult* result, KRXRenderGraph*) {
        auto& out = *static_cast<Seen*>(user);
        ++out.calls;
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
    renderer->waitIdle();
    rg->destroyGraph(graph);

    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.visible, (std::vector<bool>{true, false}));
    expectEvery(readBack(imported, copySource), {0.5f, 0.25f, 1, 1});
    expectNoErrors();

    scenes->destroyScene(scene);
    frustum->destroyCullingSystem(culling);
    KRXResourceContext* release = nullptr;
    renderer->acquireResourceContexts(1, &release);
    reinterpret_cast<KRXResourceContextOps::Destroy>(release->operations[10])(state(release), imported);
    renderer->waitSubmission(renderer->submit(1, &release, 0, nullptr), KRX_SUBMISSION_COMPLETE);
}

} // namespace KrxRenderGraphLavapipe
