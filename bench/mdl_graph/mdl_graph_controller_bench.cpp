// Loading the generated package of MDL graphs (10 graphs of 200 nodes) and building the MDL
// graph controller of every graph (first request: node controllers, links, the type refresh
// of every function instance and the missing standard annotations), beside the same load
// building the module graph controller with the plain node manager, in the same run.

#include "MDLGraphComponents.h"
#include "MDLGraphPackageGenerator.h"

#include "app/Services.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliases.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/module/ModuleGraphController.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackagesListManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace Dyx::MDLData::Content;

struct Setup
{
    // The package entries' file watchers need an application object.
    int argc = 1;
    char name[32] = "mdl_graph_controller_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("mdl_graphs.qlm"));
    bool written = VornikBench::writeMDLGraphPackage(path);

    Setup()
    {
        VornikBench::registerMDLGraphComponents(Zelk::Core::ComponentsTable::instance());
    }
    // The runtime goes down before the application object and the registry.
    ~Setup() { Zelk::Core::ComponentsTable::instance()->clear(); }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

// Loads the package, runs build on every graph, closes the package (the controllers go with
// their graphs).
bool loadAndBuild(const std::function<void(MDLGraph*)>& build)
{
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    if (Vornik::Services::loadPackageWithDependencies(loaded, {setup().path}, Zelk::Core::UrlAliases(), false) != 0)
        return false;
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    for (const auto& package : manager->getPackages())
        for (Zelk::Data::BaseObject* element : package->content)
            if (auto* graph = dynamic_cast<MDLGraph*>(element))
                build(graph);
    Vornik::Services::unregisterOpenPackages();
    return true;
}

void run(benchmark::State& state, const std::function<void(MDLGraph*)>& build)
{
    for (auto _ : state)
        if (!loadAndBuild(build)) {
            state.SkipWithError("package not loaded");
            break;
        }
}

void BM_LoadPackage(benchmark::State& state)
{
    run(state, [](MDLGraph*) {});
}

// The reference: module graph controllers with the plain node manager.
void BM_LoadPackageAndBuildModuleControllers(benchmark::State& state)
{
    run(state, [](MDLGraph* graph) {
        Dyx::ModuleDataControl::ModuleGraphController controller(
            Dyx::ModuleDataControl::ModuleGraphController::GraphBox(graph), nullptr,
            std::make_unique<Dyx::ModuleDataControl::ModuleGraphController::NodesManager>());
        benchmark::DoNotOptimize(controller.getNodeControllers().size());
    });
}

void BM_LoadPackageAndBuildMDLControllers(benchmark::State& state)
{
    run(state, [](MDLGraph* graph) {
        benchmark::DoNotOptimize(
            Dyx::MDLDataControl::MDLGraphController::sGetController(Dyx::MDLDataControl::MDLGraphController::GraphBox(graph)));
    });
}

} // namespace

BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPackageAndBuildModuleControllers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPackageAndBuildMDLControllers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
