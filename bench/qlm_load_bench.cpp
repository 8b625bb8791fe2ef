// Loading generated packages of 16 and 64 MB as the actions do (read with dependencies,
// registered among the open packages, which gives every object its behaviours, then closed
// again), beside Qt's raw stream reader over the same file in the same run. Prints per size
// the ratio to the raw pass in wall time ("x_raw") and in the process's CPU time
// ("x_raw_cpu", steadier on a loaded machine), and the peak memory the load adds, per input byte
// ("peak/input": the resident set's high-water mark, reset before each load, over the
// resident set before it). The freed pages go back to the system before each load, but a
// later load still finds the heap the earlier ones left; "peak/input_first" is the figure of
// the first load of that size in the process, which run alone (one size per process) is
// that of a process loading its first package.
// Run: build/bench/qlm_load_bench [--benchmark_filter=/16]

#include "GeneratedCompPackage.h"
#include "PeakMemory.h"
#include "QtStreamScan.h"
#include "StepClock.h"

#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "control/qlm/packages/PackagesListManager.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using VornikBench::GeneratedCompPackage;
using VornikBench::StepClock;
using VornikBench::StepSeconds;

struct LoadSetup
{
    // The package entries' file watchers need an application object.
    int argc = 1;
    char name[32] = "qlm_load_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};

    LoadSetup()
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        const auto commands = registry->add(new Zelk::Core::CommandManager(nullptr));
        registry->add(new Zelk::Data::DataModifierAsync(commands));
        Vornik::Services::registerPackageComponents(registry);
    }
};

LoadSetup& loadSetup()
{
    static LoadSetup instance;
    return instance;
}

GeneratedCompPackage& generatedPackage(qint64 megabytes)
{
    static std::map<qint64, std::unique_ptr<GeneratedCompPackage>> generated;
    auto& slot = generated[megabytes];
    if (!slot)
        slot = std::make_unique<GeneratedCompPackage>(megabytes);
    return *slot;
}

// Seconds per raw pass, by size, for the ratios of the loads that follow.
std::map<qint64, StepSeconds>& rawSeconds()
{
    static std::map<qint64, StepSeconds> seconds;
    return seconds;
}

void BM_QtStreamReader(benchmark::State& state)
{
    const GeneratedCompPackage& generated = generatedPackage(state.range(0));
    StepClock clock;
    for (auto _ : state) {
        clock.start();
        VornikBench::scanWithQtStreamReader(state, generated.path);
        clock.add();
    }
    rawSeconds()[state.range(0)] = clock.perIteration(state);
}

void BM_LoadRegisterClose(benchmark::State& state)
{
    loadSetup();
    const GeneratedCompPackage& generated = generatedPackage(state.range(0));
    StepClock clock;
    double peak = 0.0;
    static std::map<qint64, double> firstPeak;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = VornikBench::startPeakMeasurement();
        state.ResumeTiming();
        clock.start();
        QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
        if (Vornik::Services::loadPackageWithDependencies(loaded, {generated.path}, Zelk::Core::UrlAliases(), false) != 0) {
            state.SkipWithError("package not loaded");
            break;
        }
        Vornik::Services::unregisterOpenPackages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clock.add();
        peak = std::max(peak, VornikBench::peakSince(before));
        firstPeak.try_emplace(state.range(0), peak);
    }
    const StepSeconds raw = rawSeconds()[state.range(0)];
    const StepSeconds load = clock.perIteration(state);
    if (raw.wall > 0.0 && raw.cpu > 0.0) {
        state.counters["x_raw"] = load.wall / raw.wall;
        state.counters["x_raw_cpu"] = load.cpu / raw.cpu;
    }
    state.counters["peak/input"] = peak / double(generated.size);
    state.counters["peak/input_first"] = firstPeak[state.range(0)] / double(generated.size);
}

} // namespace

BENCHMARK(BM_QtStreamReader)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadRegisterClose)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
