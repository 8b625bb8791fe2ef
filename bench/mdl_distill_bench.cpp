// The distill action's work on the textured fixture material (a ::base::file_texture lookup
// feeding a diffuse tint, tests/data/mdl_export/mdl/distill.mdl) for the "ue4" target at
// 1024 x 1024: compile, distil, bake every map whole, save every map through the codec manager
// (the action bakes its texture maps band by band as it writes them). Counters:
// "bake_s" (compile, distil and bake, with the copy of each texture off its canvas), "save_s", "maps", "texture_maps",
// the bake time per texture map ("bake_s_per_texture_map": the step less the same step at 1 x 1, divided by the texture
// maps) and each map's save time ("save_ms_<map>"). Reference in the same run: saving one 1024 x 1024 RGB32F EXR
// through the codec manager. Aim: the whole step under 3 s. Run: build/bench/mdl_distill_bench

#include "mdl/wrapper/distillation/BakedMapSurfaces.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/surfaces/Surface.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/distillation/DistilledMaterial.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <mi/MdlRuntime.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Zelk::IRay::DistilledMaterial;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSide = DistilledMaterial::BakeRequest::defaultSide;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Setup
{
    int argc = 1;
    char name[32] = "mdl_distill_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;
    Zelk::IRay::IRayMgr manager;
    std::shared_ptr<Zelk::IRay::MaterialInstanceProxy> material;
    std::string problem;

    Setup()
    {
        Zelk::Image::Codec::SurfaceCodecManager::instance()->addFactory(
            QSharedPointer<Zelk::Image::Codec::SurfaceCodecFactory>(new Zelk::Image::Codec::FreeimageSurfaceCodecFactory({})));
        Zelk::IRay::IRayMgr::InitParams params;
        params.sdkPath = VORNIK_BENCH_MDL_RUNTIME_DIR;
        Zelk::IRay::IRayMgr::SDKConfig config;
        config.plugins = {0};
        if (manager.init(params) != Zelk::IRay::IRayMgr::InitOk || !manager.configure(config) || !manager.start(false)) {
            problem = "the MDL runtime does not start";
            return;
        }
        auto* context = dynamic_cast<Zelk::IRay::IRayContext*>(manager.getContext());
        context->getMdlConfiguration()->add_mdl_path(VORNIK_BENCH_MDL_ROOT);
        {
            const mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexp(
                context->getImpexpApi()->get_interface<mi::neuraylib::IMdl_impexp_api>());
            const Zelk::IRay::TransactionGuard transaction = Zelk::IRay::TransactionGuard::ofCurrentScope(context);
            if (impexp->load_module(transaction.get(), "::distill") < 0) {
                problem = "the module ::distill does not load";
                return;
            }
        }
        const auto definition = Zelk::IRay::MaterialDefinitionMgr(context).getMaterialDefinition("mdl::distill::textured");
        material = definition ? context->getMaterialInstanceMgr()->createMaterialInstance("textured_bench", definition)
                              : nullptr;
        if (!material || !material->getMaterialInstance())
            problem = "no instance of mdl::distill::textured";
    }
    ~Setup()
    {
        material.reset();
        // The bench's figures are taken: a runtime that does not stop or unload changes none.
        (void)manager.stop(false);
        (void)manager.unload();
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

struct BakedSurface
{
    std::string name;
    std::shared_ptr<Zelk::Surfaces::Surface> surface; // empty: the map gave none
    bool texture = false;
};

// Every map of the material distilled to "ue4" at that side, baked whole; none when distilling failed.
std::optional<std::vector<BakedSurface>> distil(std::uint32_t side)
{
    const auto distilled =
        DistilledMaterial::create(*setup().material->getMaterialInstance(), DistilledMaterial::target("ue4"),
                                  DistilledMaterial::BakeRequest{1, side, side, 0, 0});
    if (!distilled)
        return std::nullopt;
    std::vector<BakedSurface> surfaces;
    const auto& maps = distilled->getMaps();
    for (std::size_t position = 0; position < maps.size(); ++position) {
        std::string name = Zelk::IRay::bakedMapName(distilled->getTarget().get(), maps[position].kind, position);
        auto surface = Zelk::IRay::bakedMapSurface(maps[position], name);
        surfaces.push_back({std::move(name), std::move(surface), maps[position].texture != nullptr});
    }
    return surfaces;
}

void BM_DistilTexturedToUE4(benchmark::State& state)
{
    if (!setup().problem.empty()) {
        state.SkipWithError(setup().problem.c_str());
        return;
    }
    double bake = 0, save = 0, bakeSmall = 0;
    std::size_t maps = 0, textures = 0;
    std::map<std::string, double> saves;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const auto list = distil(kSide);
        const double baked = secondsSince(start);
        if (!list) {
            state.SkipWithError("distilling failed");
            return;
        }
        for (const auto& [name, surface, texture] : *list) {
            const Clock::time_point mapStart = Clock::now();
            if (!surface || !Zelk::Image::Codec::SurfaceCodecManager::instance()->save(
                                surface, setup().dir.filePath(Zelk::IRay::bakedMapFileName(name, *surface)), nullptr)) {
                state.SkipWithError(("saving failed: " + name).c_str());
                return;
            }
            saves[name] += secondsSince(mapStart) * 1000.0;
        }
        bake += baked;
        save += secondsSince(start) - baked;
        maps = list->size();
        textures = 0;
        for (const auto& map : *list)
            textures += map.texture ? 1 : 0;

        // The same step at 1 x 1 leaves compiling and distilling with next to no baking.
        state.PauseTiming();
        const Clock::time_point smallStart = Clock::now();
        benchmark::DoNotOptimize(distil(1));
        bakeSmall += secondsSince(smallStart);
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["bake_s"] = bake / iterations;
    state.counters["save_s"] = save / iterations;
    state.counters["maps"] = double(maps);
    state.counters["texture_maps"] = double(textures);
    if (textures > 0)
        state.counters["bake_s_per_texture_map"] = (bake - bakeSmall) / iterations / double(textures);
    for (const auto& [name, milliseconds] : saves)
        state.counters["save_ms_" + name] = milliseconds / iterations;
}
BENCHMARK(BM_DistilTexturedToUE4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Reference: one 1024 x 1024 RGB32F image saved as EXR through the codec manager.
void BM_SaveRGB32FExr(benchmark::State& state)
{
    Zelk::Surfaces::SurfaceDesc desc(kSide, kSide, Zelk::Surfaces::PF_RGB32F);
    desc.stride = 0;
    const auto surface = Zelk::Surfaces::makeSharedSurface(Zelk::Surfaces::Surface(desc, 64));
    for (std::uint32_t y = 0; y < kSide; ++y) {
        auto* row = reinterpret_cast<float*>(surface->row(y));
        for (std::uint32_t i = 0; i < kSide * 3; ++i)
            row[i] = float((y * kSide * 3 + i) % 1021) / 1021.0f;
    }
    const QString path = setup().dir.filePath(QStringLiteral("reference.exr"));
    for (auto _ : state)
        if (!Zelk::Image::Codec::SurfaceCodecManager::instance()->save(surface, path, nullptr)) {
            state.SkipWithError("saving failed");
            return;
        }
}
BENCHMARK(BM_SaveRGB32FExr)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
