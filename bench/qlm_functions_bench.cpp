// Two measures, each beside its reference in the same run:
// - Building the function-graph controllers of a package of 200 functions of 50 nodes each,
//   beside reading the same package: the ratio is what the controllers cost. Each function
//   chains generic "add" nodes fed by a variable getter and a constant, so that type
//   resolution and the variable walk have work to do.
// - A "$uvtile" change on a compositing graph of 5,000 nodes in which one node reads the
//   variable, beside a whole-graph invalidation of the same graph: the targeted change must
//   cost less. The change runs as the undoable option edit it is, so its time includes the
//   command. Measured (Release, one core): 0.20 ms of CPU for the change against 0.52 ms for
//   the whole-graph invalidation, a ratio of about 0.4.

#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace Zelk::QLMData::Content;
using Zelk::QLMDataControl::CompGraphController;
using Zelk::QLMDataControl::FuncGraphController;
using Zelk::QLMDataControl::GraphControllerListener;

constexpr int functionCount = 200;
constexpr int nodesPerFunction = 50;
constexpr int graphNodeCount = 5000;

QByteArray constant(const char* kind, const QByteArray& value)
{
    return "<funcDatas><funcData><name v=\"__constant__\"/><constantValue><" + QByteArray(kind) + " v=\"" + value
        + "\"/></constantValue></funcData></funcDatas>";
}

// Node 1 reads "$uvtile", node 2 is a Float2 constant, node 3 adds them and each further node
// adds the one before and node 2.
QByteArray functionText(int index)
{
    QByteArray text = "<function><identifier v=\"f" + QByteArray::number(index) + "\"/><uid v=\"" + QByteArray::number(1000 + index)
        + "\"/><paraminputs/><type v=\"512\"/><paramValue><dynamicValue><rootnode v=\"" + QByteArray::number(nodesPerFunction)
        + "\"/><paramNodes>";
    text += "<paramNode><uid v=\"1\"/><function v=\"get_float2\"/><type v=\"512\"/>" + constant("constantValueString", "$uvtile")
        + "</paramNode>";
    text += "<paramNode><uid v=\"2\"/><function v=\"const_float2\"/><type v=\"512\"/>" + constant("constantValueFloat2", "1 2")
        + "</paramNode>";
    for (int uid = 3; uid <= nodesPerFunction; ++uid)
        text += "<paramNode><uid v=\"" + QByteArray::number(uid) + "\"/><connections><connection><identifier v=\"a\"/><connRef v=\""
            + QByteArray::number(uid == 3 ? 1 : uid - 1) + "\"/></connection><connection><identifier v=\"b\"/><connRef v=\"2\"/></connection>"
            "</connections><function v=\"add\"/><type v=\"512\"/></paramNode>";
    text += "</paramNodes></dynamicValue></paramValue></function>\n";
    return text;
}

// One graph "g": a chain of blend nodes after a uniform node, and one value processor whose
// function reads "$uvtile".
QByteArray graphPackageText()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"bench\"/>"
                      "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{bench}\"/>"
                      "<versionUID v=\"1\"/><dependencies/><content><graph><identifier v=\"g\"/><uid v=\"1\"/><graphOutputs/><compNodes>\n";
    for (int i = 1; i < graphNodeCount; ++i) {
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

QByteArray functionsPackageText()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"functions\"/>"
                      "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{functions}\"/>"
                      "<versionUID v=\"1\"/><dependencies/><content>\n";
    for (int i = 0; i < functionCount; ++i)
        text += functionText(i);
    text += "</content></package>\n";
    return text;
}

struct Setup
{
    int argc = 1;
    char name[32] = "qlm_functions_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;
    QString functionsPath;
    QString graphPath;

    Setup()
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        const auto commands = registry->add(new Zelk::Core::CommandManager(nullptr));
        registry->add(new Zelk::Data::DataModifierAsync(commands));
        Vornik::Services::registerPackageComponents(registry);
        functionsPath = write(QStringLiteral("functions.qlm"), functionsPackageText());
        graphPath = write(QStringLiteral("graph.qlm"), graphPackageText());
    }

    QString write(const QString& name, const QByteArray& text) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() ? path : QString();
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

Package* loadPackage(const QString& path)
{
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    if (path.isEmpty() || Vornik::Services::loadPackageWithDependencies(loaded, {path}, Zelk::Core::UrlAliases(), false) != 0
        || loaded.isEmpty() || !loaded.first().package)
        return nullptr;
    return loaded.first().package.get();
}

void close()
{
    Vornik::Services::unregisterOpenPackages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_ReadFunctionsPackage(benchmark::State& state)
{
    for (auto _ : state) {
        if (!loadPackage(setup().functionsPath)) {
            state.SkipWithError("package not loaded");
            break;
        }
        close();
    }
}

void BM_ReadFunctionsPackageAndBuildControllers(benchmark::State& state)
{
    for (auto _ : state) {
        Package* package = loadPackage(setup().functionsPath);
        if (!package) {
            state.SkipWithError("package not loaded");
            break;
        }
        int used = 0;
        for (Zelk::Data::BaseObject* child : package->content) {
            auto* function = dynamic_cast<Function*>(child);
            auto* graph = function ? function->paramValue.valueAs<FuncGraph>() : nullptr;
            FuncGraphController* controller =
                graph ? GraphControllerListener::sGetFuncGraphController(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(graph))
                      : nullptr;
            used += controller && controller->isVariableUsed("$uvtile") ? 1 : 0;
        }
        if (used != functionCount) {
            state.SkipWithError("a function's controllers do not see the variable");
            break;
        }
        close();
    }
}

// The controller of the 5,000-node graph; the package stays open for the benchmark's run.
CompGraphController* openLiveGraph()
{
    Package* package = loadPackage(setup().graphPath);
    auto* graph = package && !package->content.empty() ? dynamic_cast<Graph*>(package->content.at(0)) : nullptr;
    return graph ? GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Graph>(graph)) : nullptr;
}

void BM_WholeGraphInvalidation(benchmark::State& state)
{
    CompGraphController* controller = openLiveGraph();
    if (!controller) {
        state.SkipWithError("no controller");
        return;
    }
    for (auto _ : state)
        controller->invalidateAllNodes();
    close();
}

void BM_UVTileChangeWithOneReader(benchmark::State& state)
{
    CompGraphController* controller = openLiveGraph();
    if (!controller) {
        state.SkipWithError("no controller");
        return;
    }
    int u = 0;
    for (auto _ : state)
        controller->setUVTile(Zelk::Core::UVTileCoordinate{++u % 2, 0});
    close();
}

BENCHMARK(BM_ReadFunctionsPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFunctionsPackageAndBuildControllers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeGraphInvalidation)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_UVTileChangeWithOneReader)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace
