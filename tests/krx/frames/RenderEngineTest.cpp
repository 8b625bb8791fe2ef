// The render engine's frame against the recording fake device: culling of the main view and the
// declared views through a render scene, submission of the graph's and the push context's
// objects, and at most one frame in flight (pipelined frames and unloading wait for the last).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/krx/KrxFrameFixture.h"
#include "krx/scenes/CullingSystem.h"
#include "krx/frames/RenderEngine.h"
#include "krx/scenes/RenderScene.h"

namespace {

struct KrxVisibilityLog {
    int main = 0;
    int views = 0;
    uint32_t mainViews = 99;
    uint32_t mainHandles = 99;
    uint32_t viewCount = 99;
    bool mainVisible = false;
    std::vector<bool> viewVisible;
};

// Holds the device inside `execute` until released, so a submission stays below state 3.
struct KrxExecuteGate {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> closed{false};
    std::atomic<int> entered{0};
    void pass()
    {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [this] { return !closed; });
    }
    void open()
    {
        std::lock_guard lock(mutex);
        closed = false;
        changed.notify_all();
    }
    void waitEntered(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered >= count; });
    }
};

class KrxRenderEngineTest : public KrxFrameTest {
protected:
    void SetUp() override
    {
        // The render engine's entry runs the batch-destroy interface in its place.
        stateModules[0] = krxRenderEngineModuleEntry;
        frameModules.insert(frameModules.begin(),
                            {krxFlatCullingModuleEntry, krxFrustumCullingModuleEntry, krxRenderSceneModuleEntry});
        KrxFrameTest::SetUp();
        krxRequest(manager, "IKRXRenderEngine", sizeof(IKRXRenderEngine), &engine);
        krxRequest(manager, "IKRXRenderScene", sizeof(IKRXRenderScene), &scenes);
        krxRequest(manager, "IKRXFrustumCullingSystem", sizeof(IKRXFrustumCullingSystem), &frustum);
        pool = rg->createResourcePool(1);
        listener.onMainVisibility = [](void* user, const KRXVisibilityResult* result, KRXRenderGraph*) {
            auto& log = *static_cast<KrxVisibilityLog*>(user);
            ++log.main;
            log.mainViews = result->viewCount;
            log.mainHandles = result->handleCount;
            log.mainVisible = result->visibleBits && result->handleCount > 1 && (result->visibleBits[0] & 2);
        };
        listener.onViewVisibility = [](void* user, const KRXVisibilityResult* result, KRXPushContext*) {
            auto& log = *static_cast<KrxVisibilityLog*>(user);
            ++log.views;
            log.viewCount = result->viewCount;
            log.viewVisible.clear();
            for (uint32_t v = 0; v < result->viewCount && result->handleCount > 1; ++v) {
                const uint32_t bit = 1 * result->viewCount + v;
                log.viewVisible.push_back(result->visibleBits[bit / 8] >> (bit % 8) & 1);
            }
        };
        listener.userData = &log;
        device.onExecute = [this](uint32_t) {
            ++executions;
            if (gate.closed)
                gate.pass();
        };
    }
    void TearDown() override
    {
        gate.open();
        device.onExecute = nullptr;
        for (KRXRenderGraph* graph : graphs)
            rg->destroyGraph(graph);
        if (scene)
            scenes->destroyScene(scene);
        if (culling)
            frustum->destroyCullingSystem(culling);
        rg->destroyResourcePool(pool, resources);
        KrxFrameTest::TearDown();
    }
    KRXRenderGraph* newGraph(bool withCamera, uint32_t declaredViews = 0)
    {
        KRXRenderGraph* graph = rg->createGraph(pool);
        graphs.push_back(graph);
        camera = rg->createCamera(graph);
        const double eye[3] = {0, 0, 5}, center[3] = {0, 0, 0}, up[3] = {0, 1, 0};
        camera->setLookAt(camera->instance, eye, center, up, 0);
        camera->setPerspective(camera->instance, 1.0f, 1, 1, 0.1f, 100, 0, 1);
        if (withCamera)
            rg->setCamera(graph, camera, 0, 1, 0); // any mask 1
        // Each pass declares one view: through the camera, or (odd passes) looking away.
        for (uint32_t v = 0; v < declaredViews; ++v) {
            KRXPassHandle* pass = rg->addPass(graph);
            KRXRenderCamera* viewCamera = camera;
            if (v % 2) {
                viewCamera = rg->createCamera(graph);
                const double away[3] = {0, 0, 10};
                viewCamera->setLookAt(viewCamera->instance, eye, away, up, 0);
                viewCamera->setPerspective(viewCamera->instance, 1.0f, 1, 1, 0.1f, 100, 0, 1);
            }
            rg->setPassExecute(
                pass,
                [](void* data, KRXPassContext* context) {
                    KRXPushView view{};
                    view.camera = *static_cast<KRXRenderCamera**>(data);
                    view.anyMask = 1;
                    context->pushContext->addView(context->pushContext, &view, nullptr);
                },
                sizeof viewCamera, &viewCamera, 1);
        }
        return graph;
    }
    // A scene whose culling system holds one sphere at the origin.
    void makeScene(bool withCulling)
    {
        scene = scenes->createScene();
        scene->addVisibilityListener(scene->instance, &listener);
        if (!withCulling)
            return;
        culling = frustum->createCullingSystem();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        KRXCullingObject sphere{};
        sphere.transformIndex = culling->addTransform(culling->instance, identity);
        sphere.flags = 1;
        sphere.boundsType = KRX_BOUNDS_SPHERE;
        sphere.bounds[3] = 1;
        culling->addObject(culling->instance, &sphere);
        scene->setCullingSystem(scene->instance, culling);
    }
    void render(KRXRenderGraph* graph, uint32_t pipelined = 0)
    {
        const KRXRenderFrameDesc desc{graph, scene, pipelined};
        engine->renderFrame(&desc);
    }

    IKRXRenderEngine* engine = nullptr;
    IKRXRenderScene* scenes = nullptr;
    IKRXFrustumCullingSystem* frustum = nullptr;
    KRXResourcePool* pool = nullptr;
    KRXRenderScene* scene = nullptr;
    KRXCullingSystem* culling = nullptr;
    KRXRenderCamera* camera = nullptr;
    std::vector<KRXRenderGraph*> graphs;
    KRXSceneListener listener{};
    KrxVisibilityLog log;
    KrxExecuteGate gate;
    std::atomic<int> executions{0};
};

TEST_F(KrxRenderEngineTest, FramesCullThroughTheSceneOnlyWhenItCanAndAlwaysSubmitOnce)
{
    struct Case {
        const char* name;
        bool scene, culling, camera;
        uint32_t declaredViews;
        int executions, mainCalls, viewCalls;
        uint32_t mainViews, viewCount;
    };
    const Case cases[] = {
        {"no scene", false, false, true, 1, 1, 0, 0, 99, 99},
        {"no main camera", true, true, false, 1, 0, 0, 0, 99, 99},
        {"zero views", true, true, true, 0, 1, 1, 1, 1, 0},
        {"two views", true, true, true, 2, 1, 1, 1, 1, 2},
        {"scene without culling", true, false, false, 1, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = {};
        executions = 0;
        if (c.scene)
            makeScene(c.culling);
        render(newGraph(c.camera, c.declaredViews));
        EXPECT_EQ(executions.load(), c.executions);
        EXPECT_EQ(log.main, c.mainCalls);
        EXPECT_EQ(log.views, c.viewCalls);
        EXPECT_EQ(log.mainViews, c.mainViews);
        EXPECT_EQ(log.viewCount, c.viewCount);
        if (c.culling && c.camera) {
            EXPECT_EQ(log.mainHandles, 2u);
            EXPECT_TRUE(log.mainVisible);
        }
        if (c.declaredViews == 2) {
            // The view through the camera sees the sphere; the one looking away does not.
            EXPECT_EQ(log.viewVisible, (std::vector<bool>{true, false}));
        }
        if (scene)
            scenes->destroyScene(scene);
        if (culling)
            frustum->destroyCullingSystem(culling);
        scene = nullptr;
        culling = nullptr;
    }
    // One submission of two contexts and two lists per rendered frame.
    int frames = 0;
    for (const std::string& call : device.calls())
        frames += call.rfind("execute ", 0) == 0 && call.find(" lists 2 contexts 2") != std::string::npos;
    EXPECT_EQ(frames, 4);
}

TEST_F(KrxRenderEngineTest, APipelinedFrameReturnsEarlyAndTheNextOneWaitsForIt)
{
    gate.closed = true;
    render(newGraph(true), 1); // returns while the device still holds the submission
    gate.waitEntered(1);
    EXPECT_EQ(executions.load(), 1);

    std::atomic<bool> second{false};
    std::thread next([&] {
        render(newGraph(true), 1);
        second = true;
    });
    // The second frame cannot submit before the first has been handed over.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(second.load());
    gate.open();
    next.join();
    EXPECT_TRUE(second.load());
    EXPECT_TRUE(eventually([&] { return executions.load() == 2; }));

    // A frame that is not pipelined returns only once its own submission is handed over, and
    // the frame after it has nothing to wait for.
    render(newGraph(true), 0);
    EXPECT_EQ(executions.load(), 3);
    gate.closed = true;
    std::thread last([&] { render(newGraph(true), 0); });
    gate.waitEntered(2);
    gate.open();
    last.join();
    EXPECT_EQ(executions.load(), 4);
}

TEST_F(KrxRenderEngineTest, UnloadingWaitsForTheLastPipelinedFrame)
{
    gate.closed = true;
    render(newGraph(true), 1);
    std::atomic<bool> unloaded{false};
    // What unloading the module runs first. (Unloading the module alone here would free the
    // batch-destroy interface that the fixture's later modules still hold.)
    std::thread unload([&] {
        Zelk::KRX::renderEngineFinishFrames();
        unloaded = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(unloaded.load());
    gate.open();
    unload.join();
    EXPECT_TRUE(unloaded.load());
}

} // namespace
