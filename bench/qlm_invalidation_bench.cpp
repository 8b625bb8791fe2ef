// A "$uvtile" change on a compositing graph of 5,000 nodes in which one node reads the
// variable, beside a whole-graph invalidation of the same graph in the same run (the
// reference): the targeted change must cost less. The change runs as the undoable option edit
// it is, so its time includes the command. Measured (Release, one core): 0.20 ms of CPU for
// the change against 0.52 ms for the whole-graph invalidation, a ratio of about 0.4.

#include "app/Services.h"
#include "core/CommandManager.h"
#include "core/ComponentsTable.h"
#include "core/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "qlm/content/Graph.h"
#include "qlm/content/Package.h"
#include "qlm/control/PackagesListManager.h"
#include "qlm/control/controllers/CompGraphController.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace Zelk::QLMData::Content;
using Zelk::QLMDataControl::CompGraphController;
using Zelk::QLMDataControl::GraphControllerListener;

constexpr int nodeCount = 5000;

// One graph "g": a chain of blend nodes after a uniform node, and one value processor whose
// function reads "$uvtile".
QByteArray packageText()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"bench\"/>"
                      "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{bench}\"/>"
                      "<versionUID v=\"1\"/><dependencies/><content><graph><identifier v=\"g\"/><uid v=\"1\"/><graphOutputs/><compNodes>\n";
    for (int i = 1; i < nodeCount; ++i) {
        text += "<compNode><uid v=\"" + QByteArray::number(10 * i) + "\"/>";
        if (i > 1)
            text += "<connections><connection><identifier v=\"source\"/><connRef v=\"" + QByteArray::number(10 * (i - 1))
                + "\"/><connRefOutput v=\"" + QByteArray::number(10 * (i - 1) + 1) + "\"/></connection></connections>";
        text += "<compOutputs><compOutput><uid v=\"" + QByteArray::number(10 * i + 1)
            + "\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\""
            + QByteArray(i == 1 ? "uniform" : "blend") + "\"/><parameters/></compFilter></compImplementation></compNode>\n";
    }
    text += "<compNode><uid v=\"5\"/><compOutputs><compOutput><uid v=\"6\"/><comptype v=\"512\"/></compOutput></compOutputs>"
            "<compImplementation><compFilter><filter v=\"valueprocessor\"/><parameters><parameter><name v=\"function\"/>"
            "<paramValue><dynamicValue><rootnode v=\"7\"/><paramNodes><paramNode><uid v=\"7\"/><function v=\"get_float2\"/>"
            "<type v=\"512\"/><funcDatas><funcData><name v=\"__constant__\"/><constantValue><constantValueString v=\"$uvtile\"/>"
            "</constantValue></funcData></funcDatas></paramNode></paramNodes></dynamicValue></paramValue></parameter>"
            "</parameters></compFilter></compImplementation></compNode>\n";
    text += "</compNodes><baseParameters/><root><rootOutputs/></root></graph></content></package>\n";
    return text;
}

struct Setup
{
    // The package entries' file watchers need an application object.
    int argc = 1;
    char name[32] = "qlm_invalidation_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;
    CompGraphController* controller = nullptr;

    Setup()
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        const auto commands = registry->add(new Zelk::Core::CommandManager(nullptr));
        registry->add(new Zelk::Data::DataModifierAsync(commands));
        Vornik::Services::registerPackageComponents(registry);
        const QString path = dir.filePath(QStringLiteral("graph.qlm"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(packageText()) < 0)
            return;
        file.close();
        QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
        if (Vornik::Services::loadPackageWithDependencies(loaded, {path}, Zelk::Core::UrlAliases(), false) != 0
            || loaded.isEmpty() || !loaded.first().package)
            return;
        auto* graph = dynamic_cast<Graph*>(loaded.first().package->content.at(0));
        controller = graph ? GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Graph>(graph)) : nullptr;
    }

    // The controllers go before the application object.
    ~Setup() { Vornik::Services::unregisterOpenPackages(); }
};

CompGraphController* liveGraph()
{
    static Setup instance;
    return instance.controller;
}

void BM_UVTileChangeWithOneReader(benchmark::State& state)
{
    CompGraphController* controller = liveGraph();
    if (!controller) {
        state.SkipWithError("no controller");
        return;
    }
    int u = 0;
    for (auto _ : state)
        controller->setUVTile(Zelk::Core::UVTileCoordinate{++u % 2, 0});
}

void BM_WholeGraphInvalidation(benchmark::State& state)
{
    CompGraphController* controller = liveGraph();
    if (!controller) {
        state.SkipWithError("no controller");
        return;
    }
    for (auto _ : state)
        controller->invalidateAllNodes();
}

} // namespace

BENCHMARK(BM_WholeGraphInvalidation)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_UVTileChangeWithOneReader)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
