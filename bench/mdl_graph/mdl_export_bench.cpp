// Exporting one generated MDL graph of 200 nodes (chains of max(a, b), 20 exposed
// constants, dots, a material at the end) as MDLE and as a module, in stages: loading the
// package alone is the in-run reference; then load + evaluation with the wait; + module
// generation; + writing (the whole MDLE export), and the whole package export. The times the
// wait slept until an event are counted by the wait itself ("wait_sleeps", per iteration).
// Run: build/bench/mdl_export_bench

#include "MDLGraphComponents.h"
#include "MDLGraphPackageGenerator.h"

#include "app/Services.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliases.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/MDLDataComponent.h"
#include "control/mdl/exporters/MDLEMaterialRequest.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "export/MDLGraphNodeEvaluatorCache.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackagesListManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using Dyx::MDLDataControl::MDLExporter;
using Dyx::MDLDataControl::MDLGraphController;

// The order of the members matters: QCoreApplication keeps referring to argc and argv, so they are
// declared before it and outlive it, and path is built from dir, which must exist first.
struct Setup
{
    int argc = 1;
    char name[32] = "mdl_export_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("mdl_material_bench.qlm"));
    bool written = false;

    Setup()
    {
        QFile file(path);
        const QByteArray text = VornikBench::generateMDLMaterialPackage(200);
        // A failed open or a short write leaves this false, and run then skips the benchmark
        // instead of loading a broken package.
        written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        file.close();
        auto* registry = Zelk::Core::ComponentsTable::instance();
        VornikBench::registerMDLGraphComponents(registry);
        registry->add(new Dyx::MDLDataControl::MDLDataComponent);
        registry->add(new Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorCache);
    }
    // The body runs before the members are destroyed, so the components are released while the
    // application object and the temporary directory still exist.
    ~Setup() { Zelk::Core::ComponentsTable::instance()->clear(); }

    Zelk::IRay::Context* context() const
    {
        const auto manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
        return manager ? manager->getContext() : nullptr;
    }
};

// Built on first use and shared by all the benchmarks. run calls it before its timed loop, so
// starting the components is not part of any figure.
Setup& setup()
{
    static Setup instance;
    return instance;
}

// Load, Evaluate and Generate build on one another inside runStages. The last two instead hand the
// work to an MDLExporter as a whole, so the order of the values is not a plain scale of progress.
enum class Stage { Load, Evaluate, Generate, WriteMDLE, ExportModule };

// One iteration: loads the package, runs the stages up to the given one, closes the package.
bool runStages(Stage last)
{
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    if (Vornik::Services::loadPackageWithDependencies(loaded, {setup().path}, Zelk::Core::UrlAliases(), false) != 0)
        return false;
    bool ok = true;
    const auto package = loaded.constFirst().package;
    // The generated package holds a single graph, so it is the first content element. Any other
    // type gives a null graph and then a null controller.
    auto* graph = dynamic_cast<Dyx::MDLData::Content::MDLGraph*>(package->content.at(0));
    MDLGraphController* controller = graph ? MDLGraphController::sGetController(MDLGraphController::GraphBox(graph)) : nullptr;
    if (last == Stage::WriteMDLE) {
        MDLExporter exporter(setup().context());
        ok = exporter.exportMDLE(controller, setup().dir.filePath(QStringLiteral("out.mdle")));
    } else if (last == Stage::ExportModule) {
        MDLExporter exporter(setup().context());
        QString written;
        ok = exporter.exportMDLPackage(written, package, setup().dir.filePath(QStringLiteral("out.mdl")));
    } else if (last != Stage::Load) {
        const auto context = std::make_shared<Dyx::MDLDataControl::MDLGraphNodeEvaluationContext>(setup().context());
        const auto* root = controller ? controller->getRootNodeController() : nullptr;
        const auto evaluator = root ? Dyx::MDLDataControl::MDLGraphNodeEvaluatorComponent::sGetEvaluator(
                                          Zelk::Data::NodeInstancePath(root->getData().get()), context)
                                    : nullptr;
        // The definition instance is asked for only after this wait, since the evaluation need not
        // be finished when the evaluator is handed out.
        Dyx::ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(evaluator);
        ok = evaluator && evaluator->getDefinitionInstance(std::string());
        if (ok && last == Stage::Generate) {
            Dyx::MDLDataControl::ExposedParameterSearch search;
            const Zelk::IRay::MaterialToGenerate request = Dyx::MDLDataControl::makeMaterialToGenerate(evaluator, search);
            // Filled by generateMDLModule. The && chain reads it only after GenerateSucceeded, so
            // a failed generation never dereferences it.
            std::shared_ptr<Zelk::IRay::MDLModule> module;
            // Every constant is exposed and feeds the chain at least once.
            ok = request.exposedParameters.size() >= 20
                 && Zelk::IRay::generateMDLModule(setup().context(), module, {request}) == Zelk::IRay::GenerateSucceeded
                 && module->getMaterialDefinitions().size() == 1;
        }
    }
    // Reached on success and on a failed stage alike, so the next iteration loads the package
    // afresh. The exporter or evaluator of the stage has left its scope by now and no longer holds
    // on to the graph from here.
    Vornik::Services::unregisterOpenPackages();
    return ok;
}

void run(benchmark::State& state, Stage last)
{
    if (!setup().written || !setup().context()) {
        state.SkipWithError("no package or no MDL runtime");
        return;
    }
    // The counter keeps running across benchmarks, so only its growth during this loop is
    // reported: 30 more sleeps over 10 iterations give 3.
    const std::uint64_t sleepsBefore = Dyx::ModuleDataControl::evaluationWaitSleepCount();
    for (auto _ : state)
        if (!runStages(last)) {
            // SkipWithError does not leave a range-based loop by itself, hence the break.
            state.SkipWithError("stage failed");
            break;
        }
    // Plain loading starts no evaluation here, so it gets no wait_sleeps figure; the module export
    // reports none either.
    if (last != Stage::Load && last != Stage::ExportModule)
        state.counters["wait_sleeps"] = benchmark::Counter(
            double(Dyx::ModuleDataControl::evaluationWaitSleepCount() - sleepsBefore) / double(state.iterations()));
}

void BM_Load(benchmark::State& state)
{
    run(state, Stage::Load);
}
void BM_LoadEvaluate(benchmark::State& state)
{
    run(state, Stage::Evaluate);
}
void BM_LoadEvaluateGenerate(benchmark::State& state)
{
    run(state, Stage::Generate);
}
void BM_ExportMDLE(benchmark::State& state)
{
    run(state, Stage::WriteMDLE);
}
void BM_ExportModule(benchmark::State& state)
{
    run(state, Stage::ExportModule);
}

} // namespace

// Subtracting BM_Load from BM_LoadEvaluate, and that from BM_LoadEvaluateGenerate, gives the cost
// of each added stage. Without UseRealTime the iteration count follows the calling thread's CPU
// time, so time spent asleep in the wait shows in the wall time column only.
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadEvaluate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadEvaluateGenerate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ExportMDLE)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ExportModule)->Unit(benchmark::kMillisecond)->MinTime(1.0);
