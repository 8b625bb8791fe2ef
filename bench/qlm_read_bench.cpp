// The whole qlm-read tool on a generated 64 MB package (read as the actions read it, dumped to
// /dev/null) beside one pass of Qt's raw stream reader over the same file, in interleaved
// rounds (VORNIK_QLM_READ_ROUNDS, default 5, at least 5). Prints the median seconds of each,
// the ratio of the medians ("x_raw"), the tool's peak resident size over the file's size
// ("peak/input") and the load average. VORNIK_QLM_READ_BASELINE=<an earlier qlm-read> adds its
// runs to the same rounds ("baseline_"), the two taking turns at running first, in an even
// number of rounds. Run: build/bench/qlm_read_bench
#include "GeneratedCompPackage.h"
#include "ProcessRun.h"
#include "QtStreamScan.h"
#include "RoundStats.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using VornikBench::loadAverage;
using VornikBench::median;

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct ToolRuns
{
    std::string name;
    std::string program;
    std::vector<double> seconds = {};
    long peakKiB = 0;
};

void BM_QlmReadAgainstRawPass(benchmark::State& state)
{
    const VornikBench::GeneratedCompPackage generated(state.range(0));
    const std::string path = generated.path.toStdString();
    const char* const given = std::getenv("VORNIK_QLM_READ_ROUNDS");
    int rounds = std::max(5, given ? std::atoi(given) : 5);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<ToolRuns> tools = {{"", VORNIK_BENCH_QLM_READ}};
    if (const char* const baseline = std::getenv("VORNIK_QLM_READ_BASELINE"); baseline && *baseline)
        tools.push_back({"baseline_", baseline});
    for (const ToolRuns& tool : tools)
        if (VornikBench::runProcess({tool.program, path}, environment) != 0) {
            state.SkipWithError((tool.program + " did not read the package").c_str());
            return;
        }
    if (tools.size() > 1 && rounds % 2 != 0)
        ++rounds; // each tool first in as many rounds as the other
    std::vector<double> raw;
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            VornikBench::scanWithQtStreamReader(state, generated.path);
            raw.push_back(seconds(start));
            // The run right after the raw pass is slower by some 5 %: the tools take turns at it.
            for (std::size_t turn = 0; turn < tools.size(); ++turn) {
                ToolRuns& tool = tools[(turn + std::size_t(round)) % tools.size()];
                const auto started = std::chrono::steady_clock::now();
                VornikBench::runProcess({tool.program, path}, environment, {}, nullptr, &tool.peakKiB);
                tool.seconds.push_back(seconds(started));
            }
        }
    }
    state.counters["raw_s"] = median(raw);
    for (const ToolRuns& tool : tools) {
        state.counters[tool.name + "qlm_read_s"] = median(tool.seconds);
        state.counters[tool.name + "x_raw"] = median(tool.seconds) / median(raw);
        state.counters[tool.name + "peak/input"] = double(tool.peakKiB) * 1024.0 / double(generated.size);
    }
    state.counters["rounds"] = rounds;
    state.counters["load"] = (loadBefore + loadAverage()) / 2.0;
}

} // namespace

BENCHMARK(BM_QlmReadAgainstRawPass)->Arg(64)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
