// Reading generated packages of 1, 4, 16 and 64 MB through the package reader, beside Qt's
// raw stream reader over the same file: the ratio shows what the data model costs, and the
// seconds per MB ("s/MB") over the sizes whether the reading stays linear. Every graph after
// the first holds two component instances: one of the first graph (a reference that every
// graph shares) and one of the graph before it.
//
// The reading allocates about four times the file size, and the first touch of each new page
// costs more than the parsing around it. Without care the small sizes (many iterations) would
// mostly reuse pages of the iteration before while the large ones (one iteration) paid every
// first touch, which reads as cost per MB growing with the size. So every size is measured in
// both conditions: BM_PackageReader after an untimed read and with the heap never trimmed
// (pages already touched, as in a process reading one package after another; otherwise the
// allocator hands the pages back whenever the top of the heap happens to be free, which
// depends on what the sizes before left there), BM_PackageReaderFreshHeap with the freed pages
// handed back to the system before each read (as in a process reading its first package).
// The fresh-heap reads also print the peak memory a read adds, per input byte ("peak/input":
// the resident set's high-water mark, reset before each read, over the resident set before it).
// Both reads print their speed against a raw pass over the same file run untimed before each
// read, so that the two see the same load of a shared machine ("speed/raw": the raw passes'
// seconds over the reads', in wall time, and "speed/raw_cpu" in the process's CPU time).

#include "GeneratedCompPackage.h"
#include "PeakMemory.h"
#include "QtStreamScan.h"
#include "StepClock.h"
#include "package/io/PackageReader.h"
#include "package/content/Package.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace {

using VornikBench::GeneratedCompPackage;
using VornikBench::StepClock;
using VornikBench::StepSeconds;

GeneratedCompPackage& package(qint64 megabytes)
{
    static std::map<qint64, std::unique_ptr<GeneratedCompPackage>> generated;
    auto& slot = generated[megabytes];
    if (!slot)
        slot = std::make_unique<GeneratedCompPackage>(megabytes);
    return *slot;
}

void reportRates(benchmark::State& state, const GeneratedCompPackage& generated)
{
    state.SetBytesProcessed(state.iterations() * generated.size);
    state.counters["s/MB"] = benchmark::Counter(double(state.iterations()) * double(generated.size) / (1 << 20),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A raw pass over the package's file, timed on its own clock; called with the benchmark's
// timing paused.
void timeRawPass(benchmark::State& state, const GeneratedCompPackage& generated, StepClock& raw)
{
    raw.start();
    VornikBench::scanWithQtStreamReader(state, generated.path);
    raw.add();
}

void reportSpeedVsRaw(benchmark::State& state, const StepClock& readClock, const StepClock& rawClock)
{
    const StepSeconds raw = rawClock.perIteration(state);
    const StepSeconds read = readClock.perIteration(state);
    if (read.wall > 0.0 && read.cpu > 0.0) {
        state.counters["speed/raw"] = raw.wall / read.wall;
        state.counters["speed/raw_cpu"] = raw.cpu / read.cpu;
    }
}

void BM_QtStreamReader(benchmark::State& state)
{
    const GeneratedCompPackage& generated = package(state.range(0));
    for (auto _ : state)
        VornikBench::scanWithQtStreamReader(state, generated.path);
    reportRates(state, generated);
}

bool readPackage(benchmark::State& state, Zelk::QLMDataControl::PackageReader& reader,
                 const GeneratedCompPackage& generated)
{
    auto read = reader.read(QUrl::fromLocalFile(generated.path), nullptr, nullptr, {}, nullptr, nullptr,
                            Zelk::QLMDataControl::PackageReader::NoBackup);
    if (!read) {
        state.SkipWithError("package not read");
        return false;
    }
    benchmark::DoNotOptimize(read.get());
    return true;
}

void BM_PackageReader(benchmark::State& state)
{
    const GeneratedCompPackage& generated = package(state.range(0));
    auto reader = Zelk::QLMDataControl::PackageReader::create();
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    if (!readPackage(state, *reader, generated))
        return;
    StepClock clock;
    StepClock raw;
    for (auto _ : state) {
        state.PauseTiming();
        timeRawPass(state, generated, raw);
        state.ResumeTiming();
        clock.start();
        readPackage(state, *reader, generated);
        clock.add();
    }
    reportRates(state, generated);
    reportSpeedVsRaw(state, clock, raw);
}

void BM_PackageReaderFreshHeap(benchmark::State& state)
{
    const GeneratedCompPackage& generated = package(state.range(0));
    auto reader = Zelk::QLMDataControl::PackageReader::create();
    double peak = 0.0;
    StepClock clock;
    StepClock raw;
    for (auto _ : state) {
        state.PauseTiming();
        timeRawPass(state, generated, raw);
        malloc_trim(0);
        const double before = VornikBench::startPeakMeasurement();
        state.ResumeTiming();
        clock.start();
        readPackage(state, *reader, generated);
        clock.add();
        state.PauseTiming();
        peak = std::max(peak, VornikBench::peakSince(before));
        state.ResumeTiming();
    }
    reportRates(state, generated);
    reportSpeedVsRaw(state, clock, raw);
    state.counters["peak/input"] = peak / double(generated.size);
}

} // namespace

BENCHMARK(BM_QtStreamReader)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PackageReader)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PackageReaderFreshHeap)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
