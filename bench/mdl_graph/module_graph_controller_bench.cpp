// Loading the generated package of MDL graphs (10 graphs of 200 nodes) and building the
// module graph controller of every graph, beside loading the same package without
// controllers in the same run: the ratio is what the controllers cost.

#include "MDLGraphPackageGenerator.h"

#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "package/mdl/MDLDataFactory.h"
#include "package/mdl/MDLGraph.h"
#include "module/GraphDefinition.h"
#include "module/ModuleMgr.h"
#include "control/module/ModuleDataComponent.h"
#include "control/module/ModuleGraphController.h"
#include "control/module/WeakControllerCache.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/controllers/nodes/ConnectorLink.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace Dyx::ModuleDataControl;
using namespace Dyx::MDLData::Content;

class BenchModuleMgr : public Zelk::Module::ModuleMgr
{
protected:
    std::shared_ptr<Zelk::Module::Module> createModule(const std::string&, const std::string&) override { return nullptr; }
    std::vector<std::string> findModuleFiles(const std::string&) override { return {}; }
    std::string toModuleName(const std::string& name) const override { return name; }
};

// The graphs' one definition, max(float,float), in the module "mdl::math".
class BenchGraphDefinition : public Zelk::Module::GraphDefinition
{
public:
    BenchGraphDefinition() : GraphDefinition("bench")
    {
        using namespace Zelk::Module;
        auto manager = std::make_shared<BenchModuleMgr>();
        auto math = std::make_shared<CustomModule>("mdl::math", "");
        math->namedTypes = {{"mdl::float", Type(KindFloat)}};
        auto max = std::make_shared<PluginDesc>("mdl::math::max(float,float)", "function");
        for (const char* input : {"a", "b"})
            max->addInput(std::make_shared<PropertyDesc>(input, std::vector<Type>{Type(KindFloat)}));
        max->addOutput(std::make_shared<PropertyDesc>("output", std::vector<Type>{Type(KindFloat)}));
        math->getPluginDescMgr()->addPluginDesc(max);
        manager->addModule(math);
        setModuleMgr(manager);
    }
};

// Makes and owns the controllers, as the MDL data component will.
class BenchDataComponent : public ModuleDataComponent
{
public:
    explicit BenchDataComponent(std::shared_ptr<const Zelk::Module::GraphDefinition> definition_)
        : ModuleDataComponent(definition_)
        , definition(std::move(definition_))
    {
    }
    Zelk::QLMDataControl::GraphController* getGraphController(const Zelk::QLMDataControl::ObjectBox& box) const override
    {
        auto* graph = dynamic_cast<MDLGraph*>(box.get());
        if (!graph || !graph->isInDataTree())
            return nullptr;
        controllers.push_back(std::make_unique<ModuleGraphController>(
            ModuleGraphController::GraphBox(graph), definition, std::make_unique<ModuleGraphController::NodesManager>()));
        return controllers.back().get();
    }
    void clear() { controllers.clear(); }

private:
    std::shared_ptr<const Zelk::Module::GraphDefinition> definition;
    mutable std::vector<std::unique_ptr<ModuleGraphController>> controllers;
};

struct Setup
{
    // The package entries' file watchers need an application object.
    int argc = 1;
    char name[32] = "module_graph_controller_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("mdl_graphs.qlm"));
    bool written = VornikBench::writeMDLGraphPackage(path);
    QSharedPointer<BenchDataComponent> component;

    Setup()
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        const auto commands = registry->add(new Zelk::Core::CommandManager(nullptr));
        registry->add(new Zelk::Data::DataModifierAsync(commands));
        Vornik::Services::registerPackageComponents(registry);
        registry->add(new Dyx::MDLData::MDLDataFactory);
        component = registry->add(new BenchDataComponent(std::make_shared<BenchGraphDefinition>()));
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

bool loadPackage()
{
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    return Vornik::Services::loadPackageWithDependencies(loaded, {setup().path}, Zelk::Core::UrlAliases(), false) == 0;
}

// Builds the controller of every graph of the open package; the number of live links.
std::size_t buildControllers()
{
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    std::size_t links = 0;
    for (const auto& package : manager->getPackages())
        for (Zelk::Data::BaseObject* element : package->content)
            if (auto* graph = dynamic_cast<MDLGraph*>(element))
                if (ModuleGraphController* controller = ModuleGraphController::sGetController(ModuleGraphController::GraphBox(graph)))
                    for (const auto& record : controller->getLinks())
                        links += record.link->getInputConnector() && record.link->getOutputConnector() ? 1 : 0;
    return links;
}

// As in the program, the controllers go with their graphs.
void close()
{
    Vornik::Services::unregisterOpenPackages();
    setup().component->clear();
}

void BM_LoadPackage(benchmark::State& state)
{
    for (auto _ : state) {
        if (!loadPackage()) {
            state.SkipWithError("package not loaded");
            break;
        }
        close();
    }
}

void BM_LoadPackageAndBuildControllers(benchmark::State& state)
{
    for (auto _ : state) {
        if (!loadPackage()) {
            state.SkipWithError("package not loaded");
            break;
        }
        // Links between max instances are live; links from constants and dots are stored
        // but not linked, as those kinds get their connectors from the MDL node controllers.
        benchmark::DoNotOptimize(buildControllers());
        close();
    }
}

// Building the controllers alone over the open package (deleting them is not timed).
void BM_BuildControllers(benchmark::State& state)
{
    if (!loadPackage()) {
        state.SkipWithError("package not loaded");
        return;
    }
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildControllers());
        state.PauseTiming();
        // Forget the cached controllers so that the next round builds them again.
        for (const auto& package : manager->getPackages())
            for (Zelk::Data::BaseObject* element : package->content)
                if (WeakControllerCache* cache = findWeakControllerCache(*element)) {
                    element->removeListener(cache);
                    delete cache;
                }
        setup().component->clear();
        state.ResumeTiming();
    }
    close();
}

} // namespace

BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPackageAndBuildControllers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildControllers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
