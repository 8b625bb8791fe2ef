// Undoable editing of compositing graphs through their controllers, each against a reference
// in the same run: 1,000 node additions, each its own command, then the undo of all of them,
// against adding the same nodes in one modification; removing every other node of a
// 2,000-node chain with reconnection against removing them without it.

#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "core/commands/IUndoableCommand.h"
#include "core/urls/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/Graph.h"
#include "package/content/edits/NodeEdits.h"
#include "package/content/Package.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Zelk::QLMData::Content;
using Zelk::QLMDataControl::CompGraphController;
using Zelk::QLMDataControl::GraphControllerListener;

// Shared by both addition benchmarks, so that they do the same amount of work and their times
// compare directly.
constexpr int addedNodes = 1000;
// Must be even: the removal check expects chainNodes / 2 nodes to remain, whereas a chain of 5
// would lose nodes 2 and 4 and keep 3, not 2.
constexpr int chainNodes = 2000;

// Graph "empty", and graph "chain": levels nodes 1 -> 2 -> ... -> chainNodes.
QByteArray packageText()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"editing\"/>"
                      "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{editing}\"/>"
                      "<versionUID v=\"1\"/><dependencies/><content>\n"
                      "<graph><identifier v=\"empty\"/><uid v=\"900001\"/><paraminputs/><graphOutputs/><compNodes/><baseParameters/><root><rootOutputs/></root></graph>\n"
                      "<graph><identifier v=\"chain\"/><uid v=\"900002\"/><paraminputs/><graphOutputs/><compNodes>";
    // Node uid has output 100000 + uid, so node 2 is fed by node 1 through output 100001. Nodes
    // use 1 to 2000 and outputs 100001 to 102000, which keeps the two ranges and the graph uids
    // apart as long as the chain stays below 100,000 nodes.
    for (int uid = 1; uid <= chainNodes; ++uid) {
        text += "<compNode><uid v=\"" + QByteArray::number(uid) + "\"/>";
        if (uid > 1)
            text += "<connections><connection><identifier v=\"input1\"/><connRef v=\"" + QByteArray::number(uid - 1)
                + "\"/><connRefOutput v=\"" + QByteArray::number(100000 + uid - 1) + "\"/></connection></connections>";
        text += "<compOutputs><compOutput><uid v=\"" + QByteArray::number(100000 + uid)
            + "\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\"levels\"/>"
              "<parameters/></compFilter></compImplementation></compNode>";
    }
    text += "</compNodes><baseParameters/><root><rootOutputs/></root></graph>\n</content></package>\n";
    return text;
}

// Holds the application, the registry's command manager and one package file with both graphs. The
// file is written once, and each iteration loads it afresh, so edits made in one iteration do not
// carry over to the next.
struct Setup
{
    int argc = 1;
    char name[32] = "qlm_editing_bench";
    char* argv[2] = {name, nullptr};
    // Keeps referring to argc and argv, so both are declared before it and live longer.
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;
    QString path;
    // Kept so that the undo benchmark can listen for the commands that the controller runs.
    QSharedPointer<Zelk::Core::CommandManager> commands;

    Setup()
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        commands = registry->add(new Zelk::Core::CommandManager(nullptr));
        registry->add(new Zelk::Data::DataModifierAsync(commands));
        Vornik::Services::registerPackageComponents(registry);
        path = dir.filePath(QStringLiteral("editing.qlm"));
        // Local to the constructor, so it is flushed and closed before a benchmark can load the
        // path.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(packageText());
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

// Loads the whole package, whichever graph is asked for, and picks the graph by identifier.
// Returns null when loading fails or no graph has that name. The package owns the result, which is
// valid until close().
Graph* loadGraph(const char* identifier)
{
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    if (Vornik::Services::loadPackageWithDependencies(loaded, {setup().path}, Zelk::Core::UrlAliases(), false) != 0
        || loaded.isEmpty() || !loaded.first().package)
        return nullptr;
    for (Zelk::Data::BaseObject* child : loaded.first().package->content)
        if (auto* graph = dynamic_cast<Graph*>(child); graph && graph->identifier.value() == identifier)
            return graph;
    return nullptr;
}

// Takes a reference, so callers test the loaded pointer for null first.
CompGraphController* controllerOf(Graph& graph)
{
    return GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Graph>(&graph));
}

void close()
{
    Vornik::Services::unregisterOpenPackages();
    // Without a running event loop, deferred deletions wait until they are sent explicitly; doing
    // it per iteration keeps old objects from accumulating.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The reference for the next benchmark: the same filter nodes, but added straight to the graph
// data through one shared context, so the cost of a command per node is absent.
void BM_AddNodesInOneModification(benchmark::State& state)
{
    // Looked up once, outside the loop, so the lookup is not part of the measurement.
    const auto levels = Zelk::QLMDataControl::DataDescAccessor::instance()->getFilters().getFilter(Zelk::QLMData::Desc::LEVELS);
    for (auto _ : state) {
        state.PauseTiming();
        Graph* graph = loadGraph("empty");
        CompGraphController* controller = graph ? controllerOf(*graph) : nullptr;
        state.ResumeTiming();
        if (!controller) {
            state.SkipWithError("graph not loaded");
            break;
        }
        Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
            [&](Zelk::Data::ModificationContext& context) {
                for (int i = 0; i < addedNodes; ++i)
                    Zelk::QLMData::addFilterNode(context, Zelk::Data::DataPointerBox<Graph>(graph), levels);
                return true;
            },
            QStringLiteral("Add Atomic Node"), QString());
        // The graph starts empty, so the controller tree must now hold exactly addedNodes entries.
        // This shows that the tree followed a modification that did not go through the controller.
        if (controller->getNodeControllers().size() != addedNodes)
            state.SkipWithError("the controllers did not follow");
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
}

void BM_AddNodesEachItsOwnCommandThenUndoAll(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Graph* graph = loadGraph("empty");
        CompGraphController* controller = graph ? controllerOf(*graph) : nullptr;
        // Shared pointers keep the finished commands alive until they are undone below.
        std::vector<Zelk::Core::ICommand::SPtr> ran;
        // Connected in the untimed part, though the recording itself, one push_back per command,
        // is inside the measurement.
        const QMetaObject::Connection recorder =
            QObject::connect(setup().commands.data(), &Zelk::Core::ICommandManager::commandSucceedSignal,
                             [&ran](const Zelk::Core::ICommand::SPtr& command) { ran.push_back(command); });
        state.ResumeTiming();
        if (!controller) {
            state.SkipWithError("graph not loaded");
            break;
        }
        for (int i = 0; i < addedNodes; ++i)
            controller->addFilterNode(Zelk::QLMData::Desc::LEVELS);
        // Undone newest first, because each undo expects the graph as its own command left it. The
        // cast passes over recorded commands that cannot be undone.
        for (auto it = ran.rbegin(); it != ran.rend(); ++it)
            if (auto undoable = it->dynamicCast<Zelk::Core::IUndoableCommand>())
                undoable->undo();
        // The graph was empty before the additions, so a complete undo leaves no node controller.
        if (!controller->getNodeControllers().isEmpty())
            state.SkipWithError("the undo left nodes");
        state.PauseTiming();
        // The lambda refers to this iteration's vector, so it is disconnected while the vector
        // still exists; the next iteration connects a recorder to its own.
        QObject::disconnect(recorder);
        close();
        state.ResumeTiming();
    }
}

// Common body of the two removal benchmarks; only the reconnect flag differs, so the gap between
// their times is the price of reconnection.
void removeEveryOtherNode(benchmark::State& state, bool reconnect)
{
    for (auto _ : state) {
        state.PauseTiming();
        Graph* graph = loadGraph("chain");
        CompGraphController* controller = graph ? controllerOf(*graph) : nullptr;
        state.ResumeTiming();
        if (!controller) {
            state.SkipWithError("graph not loaded");
            break;
        }
        // Removes 2, 4, up to 2000, one call per node. The odd nodes stay, so each removed node
        // has a neighbour on both sides except 2000, which ends the chain; reconnection therefore
        // has a gap to bridge nearly every time.
        for (unsigned int uid = 2; uid <= chainNodes; uid += 2)
            controller->removeNode(controller->getNodeController(uid), reconnect);
        // Of 2,000 nodes the 1,000 odd ones must remain.
        if (controller->getNodeControllers().size() != chainNodes / 2)
            state.SkipWithError("nodes were not removed");
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
}

void BM_RemoveEveryOtherNodeWithoutReconnection(benchmark::State& state)
{
    removeEveryOtherNode(state, false);
}

void BM_RemoveEveryOtherNodeWithReconnection(benchmark::State& state)
{
    removeEveryOtherNode(state, true);
}

// Each reference is registered just before the benchmark it is compared with, so the two stand
// next to each other in the output.
BENCHMARK(BM_AddNodesInOneModification)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNodesEachItsOwnCommandThenUndoAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveEveryOtherNodeWithoutReconnection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveEveryOtherNodeWithReconnection)->Unit(benchmark::kMillisecond);

} // namespace
