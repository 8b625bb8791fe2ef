// Engine kernel benchmarks (Google Benchmark): the memcpy baseline of every case first, then
// each kernel family's rows (bench/engine/*Bench.cpp), by storage format, side and worker count.
// Run by hand: build with -DVORNIK_BUILD_BENCH=ON, then build/bench/engine_bench
// [--benchmark_filter=...]. The "vs_memcpy" counter is a kernel's bytes per second over the
// memcpy of the same case in this run.
#include "engine/BenchHarness.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Vornik::QuelmCpu::Bench::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
