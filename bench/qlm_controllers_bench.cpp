// Building the compositing-graph controller tree of generated graphs of 1,000 and 10,000
// nodes, beside reading the same package in the same run (the reference): the ratio is what
// the controllers cost. Also one modification that inserts 1,000 nodes into a graph whose
// controllers are live.

#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace Zelk::QLMData::Content;
using Zelk::QLMDataControl::CompGraphController;
using Zelk::QLMDataControl::GraphControllerListener;

// One graph "g": a uniform node, then blend nodes each fed by the one before.
QByteArray packageText(int nodes)
{
    // The text is assembled by hand and holds exactly one graph, which is why loadGraph can take
    // the first content entry.
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"bench\"/>"
                      "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{bench}\"/>"
                      "<versionUID v=\"1\"/><dependencies/><content><graph><identifier v=\"g\"/><uid v=\"1\"/><graphOutputs/><compNodes>\n";
    for (int i = 1; i <= nodes; ++i) {
        // Node i gets uid 10 * i and its single output 10 * i + 1, so node 3 is 30 with output 31.
        // The insertion benchmark depends on this numbering when it attaches to the last loaded
        // node.
        const QByteArray uid = QByteArray::number(10 * i);
        const QByteArray output = QByteArray::number(10 * i + 1);
        text += "<compNode><uid v=\"" + uid + "\"/>";
        // Node 1 has nothing before it and stays unconnected. Node 3 refers to node 20 and its
        // output 21, which makes the graph one chain as long as the node count.
        if (i > 1)
            text += "<connections><connection><identifier v=\"source\"/><connRef v=\"" + QByteArray::number(10 * (i - 1))
                + "\"/><connRefOutput v=\"" + QByteArray::number(10 * (i - 1) + 1) + "\"/></connection></connections>";
        text += "<compOutputs><compOutput><uid v=\"" + output + "\"/><comptype v=\"1\"/></compOutput></compOutputs>"
                "<compImplementation><compFilter><filter v=\"" + QByteArray(i == 1 ? "uniform" : "blend")
            + "\"/><parameters/></compFilter></compImplementation></compNode>\n";
    }
    text += "</compNodes><baseParameters/><root><rootOutputs/></root></graph></content></package>\n";
    return text;
}

// Process-wide state shared by the benchmarks here. Members are initialised in declaration order,
// so argc, name and argv must stay above application: QCoreApplication keeps referring to them for
// as long as it lives.
struct Setup
{
    // The package entries' file watchers need an application object.
    int argc = 1;
    // A writable array, because argv needs char pointers that are not const.
    char name[32] = "qlm_controllers_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;

    Setup()
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        // The command manager comes first because the data modifier is constructed with the handle
        // that add returns.
        const auto commands = registry->add(new Zelk::Core::CommandManager(nullptr));
        registry->add(new Zelk::Data::DataModifierAsync(commands));
        Vornik::Services::registerPackageComponents(registry);
    }

    // Gives the path of the package with that many nodes. The text is generated once per count, so
    // later iterations measure reading and not generation.
    QString packageOf(int nodes)
    {
        const QString path = dir.filePath(QStringLiteral("graph%1.qlm").arg(nodes));
        if (!QFile::exists(path)) {
            // The file is local to this block, so its destructor flushes and closes it before the
            // path is handed to the loader.
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(packageText(nodes));
        }
        return path;
    }
};

Setup& setup()
{
    // Constructed on the first call, when a benchmark body runs, and not during static
    // initialisation; later calls share the same registry and directory.
    static Setup instance;
    return instance;
}

// Returns null when loading fails or the first entry is not a graph. The graph belongs to its
// package and the list is local, so the pointer is to be used only until close().
Graph* loadGraph(int nodes)
{
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    if (Vornik::Services::loadPackageWithDependencies(loaded, {setup().packageOf(nodes)}, Zelk::Core::UrlAliases(), false) != 0
        || loaded.isEmpty() || !loaded.first().package)
        return nullptr;
    return dynamic_cast<Graph*>(loaded.first().package->content.at(0));
}

// Ends an iteration. No event loop runs here, so objects given to deleteLater would pile up from
// one iteration to the next; once the packages are unregistered, their pending deletions are
// delivered by hand.
void close()
{
    Vornik::Services::unregisterOpenPackages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The reference: it loads and closes exactly as the next benchmark does, both inside the timed
// region, so the difference between the two is the controller work.
void BM_ReadPackage(benchmark::State& state)
{
    for (auto _ : state) {
        if (!loadGraph(static_cast<int>(state.range(0)))) {
            state.SkipWithError("package not loaded");
            // SkipWithError does not leave a range-for loop by itself, hence the break.
            break;
        }
        close();
    }
}

void BM_ReadPackageAndBuildControllers(benchmark::State& state)
{
    for (auto _ : state) {
        Graph* graph = loadGraph(static_cast<int>(state.range(0)));
        CompGraphController* controller = graph ? GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Graph>(graph)) : nullptr;
        if (!controller) {
            state.SkipWithError("no controller");
            break;
        }
        // Reading the links uses the built tree, and DoNotOptimize keeps the compiler from
        // dropping the read.
        benchmark::DoNotOptimize(controller->getLinks().size());
        close();
    }
}

// One modification adding 1,000 chained nodes to a live graph of 1,000 (loading and closing
// are not timed).
void BM_InsertNodesIntoLiveGraph(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Graph* graph = loadGraph(1000);
        // The controller is fetched before timing resumes, so the measured part covers a tree that
        // follows the insertion, not one built from scratch.
        CompGraphController* controller = graph ? GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Graph>(graph)) : nullptr;
        if (!controller) {
            state.SkipWithError("no controller");
            break;
        }
        state.ResumeTiming();
        Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
            [graph](Zelk::Data::ModificationContext& context) {
                for (unsigned int i = 0; i < 1000; ++i) {
                    auto* node = new CompNode;
                    // New uids run from 1000000 to 1009990 and outputs from 1000001 to 1009991,
                    // clear of the loaded graph, whose highest number is 10001. The node is filled
                    // in before it joins the graph, so only the final pushBack takes the context.
                    node->uid.setValueWithoutHistory(1000000 + 10 * i);
                    auto* output = new CompOutput;
                    output->uid.setValueWithoutHistory(1000001 + 10 * i);
                    output->comptype.setValueWithoutHistory(1);
                    node->compOutputs.pushBackWithoutHistory(output);
                    auto* filter = new CompFilter;
                    filter->filter.setValueWithoutHistory("blend");
                    node->compImplementation.setValueWithoutHistory(filter);
                    auto* connection = new Connection;
                    connection->identifier.setValueWithoutHistory("source");
                    // The first new node hangs on node 10000 and output 10001, the end of a
                    // 1,000-node chain; for i = 5 the source is 1000040 and 1000041. Changing the
                    // size passed to loadGraph means changing these two constants as well.
                    connection->connRef.setValueWithoutHistory(i == 0 ? 10000 : 1000000 + 10 * (i - 1));
                    connection->connRefOutput.setValueWithoutHistory(i == 0 ? 10001 : 1000001 + 10 * (i - 1));
                    node->connections.pushBackWithoutHistory(connection);
                    graph->compNodes.pushBack(context, node);
                }
                return true;
            },
            QStringLiteral("Insert"), QString());
        benchmark::DoNotOptimize(controller->getNodeControllers().size());
        state.PauseTiming();
        close();
        // The timer must be running again here, because the next iteration starts by pausing it.
        state.ResumeTiming();
    }
}

} // namespace

// The reference and the measured benchmark take the same sizes, so their ratio can be read at each
// one.
BENCHMARK(BM_ReadPackage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadPackageAndBuildControllers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_InsertNodesIntoLiveGraph)->Unit(benchmark::kMillisecond)->MinTime(1.0);
