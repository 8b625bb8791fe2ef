// Error checking of a generated package of 50 graphs with 5,000 nodes and 200 functions (a
// quarter of them without output node, a text node without font in every graph): loading it
// with an error manager registered against the same load without one, the time until the
// manager's queue is quiet, and one edit until its finding reaches the package's aggregate.
// Counters, all ratios to the plain load in the same iteration: "with" (load with manager),
// "quiet" (load with manager until quiet), "edit" (one edit until the aggregate holds it).
// Run: build/bench/qlm_errors_bench

#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "package/content/graphs/Function.h"
#include "control/qlm/behaviors/DataNotifier.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"
#include "control/qlm/packages/PackageDependencyRef.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/errors/ErrorMessages.h"
#include "control/errors/ErrorMgr.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace Zelk::QLMDataControl;
using Clock = std::chrono::steady_clock;

// Process-wide state of the benchmark. Member order matters: application refers to argc and argv,
// and the initialiser of path calls dir, so each must come after what it uses.
struct Setup
{
    int argc = 1;
    char name[32] = "qlm_errors_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("generated.qlm"));

    Setup()
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        const auto commands = registry->add(new Zelk::Core::CommandManager(nullptr));
        registry->add(new Zelk::Data::DataModifierAsync(commands));
        Vornik::Services::registerPackageComponents(registry);
        // Called from the constructor body, when dir and path are already initialised.
        writePackage();
    }

    void writePackage()
    {
        QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"generated\"/>"
                                      "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/>"
                                      "<fileUID v=\"{generated}\"/><versionUID v=\"1\"/><dependencies/><content>");
        // Graphs g0 to g49 carry uids 1000 to 1049 and the functions below 5000 to 5199, so no two
        // of them share a uid.
        for (int graph = 0; graph < 50; ++graph) {
            text += QStringLiteral("<graph><identifier v=\"g%1\"/><uid v=\"%2\"/><graphOutputs/><compNodes>").arg(graph).arg(1000 + graph);
            for (int node = 1; node <= 100; ++node) {
                // The first node of a graph is a text node with an empty fontdata value, the other
                // 99 are plain uniform nodes. That gives the checker one known case per graph, 50
                // in all, among many nodes without it.
                const bool textNode = node == 1;
                text += QStringLiteral("<compNode><uid v=\"%1\"/><compOutputs><compOutput><uid v=\"%2\"/><comptype v=\"1\"/>"
                                       "</compOutput></compOutputs><compImplementation><compFilter><filter v=\"%3\"/>"
                                       "<parameters>%4</parameters></compFilter></compImplementation></compNode>")
                            .arg(node)
                            .arg(node * 10)
                            .arg(textNode ? "text" : "uniform")
                            .arg(textNode ? "<parameter><name v=\"fontdata\"/><paramValue><constantValueString v=\"\"/>"
                                            "</paramValue></parameter>"
                                          : "");
            }
            text += QStringLiteral("</compNodes><baseParameters/><root><rootOutputs/></root></graph>");
        }
        // Functions whose index divides by 4 (f0, f4, up to f196) get root node 0, which no node
        // has, so 50 of the 200 lack an output node. The others point at node 1. f1 is one of
        // these, and the timed edit below relies on its starting with an output.
        for (int function = 0; function < 200; ++function)
            text += QStringLiteral("<function><identifier v=\"f%1\"/><uid v=\"%2\"/><paraminputs/><type v=\"256\"/>"
                                   "<paramValue><dynamicValue><rootnode v=\"%3\"/><paramNodes><paramNode><uid v=\"1\"/>"
                                   "<function v=\"const_float1\"/><type v=\"256\"/></paramNode></paramNodes>"
                                   "</dynamicValue></paramValue></function>")
                        .arg(function)
                        .arg(5000 + function)
                        .arg(function % 4 == 0 ? 0 : 1);
        text += QStringLiteral("</content></package>\n");
        // Closed when the function returns, so the text is complete on disk before the first load.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }

    // Returns the first loaded package, or an empty box when nothing was loaded. The caller's copy
    // of the box is what it uses to reach the package.
    PackagesListManager::PackageBox load()
    {
        QList<PackageDependencyRef> loaded;
        Vornik::Services::loadPackageWithDependencies(loaded, {path}, Zelk::Core::UrlAliases(), true);
        return loaded.isEmpty() ? PackagesListManager::PackageBox() : loaded.first().package;
    }
};

// Built on the first call, so the package is generated before any clock in the benchmark starts.
Setup& setup()
{
    static Setup instance;
    return instance;
}

// Seconds elapsed since the given point. The clock is steady, so adjustments of the system time
// cannot distort a measurement.
double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Each iteration runs three stages: a plain load, a load with an error manager registered, and one
// edit. They are timed by hand because the ratios need separate times from within the same
// iteration.
void BM_ErrorChecking(benchmark::State& state)
{
    Setup& bench = setup();
    auto* registry = Zelk::Core::ComponentsTable::instance();
    // Sums over the iterations, divided only at the end, so a counter is a ratio of totals: 2 s of
    // plain loads and 3 s with the manager give 1.5.
    double plain = 0, with = 0, quiet = 0, edit = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        bench.load();
        plain += seconds(start);
        // Closes the package so that the second load starts, like the first, with no package open.
        Vornik::Services::unregisterOpenPackages();

        QSharedPointer<Errors::ErrorMgr> manager;
        {
            // The table is used directly here, so its mutex is held for the lookups and the
            // insertion. The block releases it before loading starts.
            QMutexLocker lock(&registry->mutex);
            manager = registry->table.add(new Errors::ErrorMgr(registry->table.getFirst<DataNotifier>(),
                                                               registry->table.getFirst<DependenciesDictionary>()));
        }
        // Restarted after the manager exists, so creating and registering it is not counted.
        start = Clock::now();
        const auto package = bench.load();
        with += seconds(start);
        manager->processQueue();
        // Measured from the same start as the load, so this sum contains the load as well and is
        // never smaller than the one before it.
        quiet += seconds(start);
        // A package listener, as a host watching the package would have.
        Errors::setErrorMessage(Errors::ObjectBox(package.get()), QSharedPointer<Zelk::Core::Msg>::create("watched", Zelk::Core::Msg::Important), "bench");
        // Works off what the new message queued, so that it does not count towards the edit timed
        // next.
        manager->processQueue();

        // The cast is unchecked and relies on writePackage having generated f1 as a function whose
        // value is a node graph.
        auto* function = static_cast<Zelk::QLMData::Content::Function*>(PkgUrl::resolve(package.get(), "pkg:///f1").get());
        auto* graph = function->paramValue.valueAs<Zelk::QLMData::Content::FuncGraph>();
        start = Clock::now();
        registry->table.getFirst<Zelk::Data::DataModifierAsync>()->modify(
            [graph](Zelk::Data::ModificationContext& context) {
                // Root node 0 puts f1 in the same state as f0, a function without output node, so
                // the edit creates a new finding.
                graph->rootnode.setValue(context, 0);
                return true;
            },
            QString(), QString());
        // Draining the queue belongs to the timed part: the edit counts as finished once its
        // finding has been processed, not when the modification returns.
        manager->processQueue();
        edit += seconds(start);
        auto data = Errors::getErrorData(Errors::ObjectBox(package.get()));
        if (!data || data->getTooltip().lines().empty())
            state.SkipWithError("the edit did not reach the package");
        Vornik::Services::unregisterOpenPackages();
        {
            QMutexLocker lock(&registry->mutex);
            // Removed under the same mutex it was added under, after the package has been closed.
            registry->table.remove(manager);
        }
        // The registry and this variable each held the manager. Both have to let go so that the
        // plain load of the next iteration runs without one.
        manager.reset();
    }
    // The plain time is the divisor throughout, so 1.0 means as long as a plain load.
    state.counters["with"] = with / plain;
    state.counters["quiet"] = quiet / plain;
    state.counters["edit"] = edit / plain;
}
// The count is fixed at three because an iteration loads the package twice. The reported time
// covers the whole iteration, setup of the manager included, so the counters are the figures to
// read.
BENCHMARK(BM_ErrorChecking)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
