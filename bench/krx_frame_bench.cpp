// The frustum culling system's `cullViews` of 100000 spheres against 4 views, beside a plain
// loop over the same spheres and transforms that only computes their eye distances (the
// reference of the same run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "krx/scenes/CullingSystem.h"
#include "krx/scenes/RenderCamera.h"
#include "krx/StaticModules.h"

namespace {

constexpr uint32_t sphereCount = 100000;
constexpr uint32_t viewCount = 4;

// Spheres spread around the origin, each with its own transform; four cameras at the origin
// looking along ±X and ±Z, so about a quarter of the spheres is visible in each view.
struct Scene {
    Scene()
    {
        manager = Zelk::VumoUtils::loadStaticModules();
        IKRXFrustumCullingSystem* frustum = nullptr;
        IKRXRenderCamera* cameras = nullptr;
        krxRequest(manager, "IKRXFrustumCullingSystem", sizeof(IKRXFrustumCullingSystem), &frustum);
        krxRequest(manager, "IKRXRenderCamera", sizeof(IKRXRenderCamera), &cameras);
        system = frustum->createCullingSystem();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f), size(0.1f, 2.0f);
        for (uint32_t i = 0; i < sphereCount; ++i) {
            double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, place(random), place(random), place(random), 1};
            KRXCullingObject object{1, system->addTransformD(system, m), KRX_BOUNDS_SPHERE, {0, 0, 0, size(random)}};
            system->addObject(system, &object);
        }
        const double centers[viewCount][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
        for (uint32_t v = 0; v < viewCount; ++v) {
            KRXRenderCamera* camera = cameras->createCamera();
            const double eye[3] = {0, 0, 0}, up[3] = {0, 1, 0};
            camera->setLookAt(camera, eye, centers[v], up, 0);
            camera->setPerspective(camera, 1.5f, 1920, 1080, 0.1f, 150.0f, 0, 0);
            views[v] = Zelk::KRX::cullingViewOfCamera(camera, 0, 1, 0);
            cameras->destroyCamera(camera);
        }
    }
    ~Scene()
    {
        IKRXFrustumCullingSystem* frustum = nullptr;
        krxRequest(manager, "IKRXFrustumCullingSystem", sizeof(IKRXFrustumCullingSystem), &frustum);
        frustum->destroyCullingSystem(system);
        Zelk::VumoUtils::unloadStaticModules(manager);
    }
    const IKRXComponentManager* manager = nullptr;
    KRXCullingSystem* system = nullptr;
    KRXCullingView views[viewCount] = {};
};

Scene& scene()
{
    static Scene instance;
    return instance;
}

void BM_CullViews(benchmark::State& state)
{
    Scene& s = scene();
    uint64_t visible = 0;
    for (auto _ : state) {
        KRXVisibilityResult result;
        s.system->cullViews(s.system, viewCount, s.views, &result);
        benchmark::DoNotOptimize(result.visibleBits[result.handleCount * viewCount / 16]);
        visible = 0;
        for (uint32_t i = 0; i < (result.handleCount * viewCount + 7) / 8; ++i)
            visible += __builtin_popcount(result.visibleBits[i]);
        result.release(&result);
    }
    state.counters["visible_pairs"] = double(visible);
    state.SetItemsProcessed(int64_t(state.iterations()) * sphereCount * viewCount);
}
BENCHMARK(BM_CullViews)->Unit(benchmark::kMillisecond);

// The reference: world centers and eye distances of every pair, straight from the system's
// tables, into an array of the result's size.
void BM_DistancesOnly(benchmark::State& state)
{
    Scene& s = scene();
    const KRXCullingSystem* system = s.system;
    std::vector<float> distances((sphereCount + 1) * viewCount);
    for (auto _ : state) {
        for (uint32_t i = 0; i < sphereCount; ++i) {
            const KRXCullingObject& object = system->objects[i];
            const double* m = system->transforms[object.transformIndex];
            const double c[3] = {object.bounds[0], object.bounds[1], object.bounds[2]};
            double w[3];
            for (int r = 0; r < 3; ++r)
                w[r] = m[r] * c[0] + m[4 + r] * c[1] + m[8 + r] * c[2] + m[12 + r];
            float* out = &distances[uint64_t(system->objectHandles[i]) * viewCount];
            for (uint32_t v = 0; v < viewCount; ++v) {
                const double* eye = s.views[v].eye;
                out[v] = float(std::sqrt((eye[0] - w[0]) * (eye[0] - w[0]) + (eye[1] - w[1]) * (eye[1] - w[1]) +
                                         (eye[2] - w[2]) * (eye[2] - w[2])));
            }
        }
        benchmark::DoNotOptimize(distances.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * sphereCount * viewCount);
}
BENCHMARK(BM_DistancesOnly)->Unit(benchmark::kMillisecond);

} // namespace
