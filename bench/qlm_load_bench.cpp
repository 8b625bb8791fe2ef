// Loading generated packages of 16 and 64 MB as the actions do (read with dependencies,
// registered among the open packages, which gives every object its behaviours, then closed
// again), beside Qt's raw stream reader over the same file in the same run. Prints per size
// the ratio to the raw pass ("x_raw") and the peak memory the load adds, per input byte
// ("peak/input": the resident set's high-water mark, reset before each load, over the
// resident set before it). The freed pages go back to the system before each load, as in a
// process loading its first package.
// Run: build/bench/qlm_load_bench

#include "GeneratedCompPackage.h"
#include "QtStreamScan.h"

#include "app/Services.h"
#include "core/CommandManager.h"
#include "core/ComponentsTable.h"
#include "core/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "qlm/control/PackagesListManager.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

using VornikBench::GeneratedCompPackage;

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
std::map<qint64, double>& rawSeconds()
{
    static std::map<qint64, double> seconds;
    return seconds;
}

// A "kB" field of /proc/self/status, in bytes.
double statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stod(line.substr(field.size() + 1)) * 1024.0;
    return 0.0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_QtStreamReader(benchmark::State& state)
{
    const GeneratedCompPackage& generated = generatedPackage(state.range(0));
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        VornikBench::scanWithQtStreamReader(state, generated.path);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    rawSeconds()[state.range(0)] = total / double(state.iterations());
}

void BM_LoadRegisterClose(benchmark::State& state)
{
    loadSetup();
    const GeneratedCompPackage& generated = generatedPackage(state.range(0));
    double total = 0.0;
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = statusBytes("VmRSS");
        resetPeak();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
        if (Vornik::Services::loadPackageWithDependencies(loaded, {generated.path}, Zelk::Core::UrlAliases(), false) != 0) {
            state.SkipWithError("package not loaded");
            break;
        }
        Vornik::Services::unregisterOpenPackages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, statusBytes("VmHWM") - before);
    }
    const double raw = rawSeconds()[state.range(0)];
    if (raw > 0.0 && state.iterations() > 0)
        state.counters["x_raw"] = total / double(state.iterations()) / raw;
    state.counters["peak/input"] = peak / double(generated.size);
}

} // namespace

BENCHMARK(BM_QtStreamReader)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadRegisterClose)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
