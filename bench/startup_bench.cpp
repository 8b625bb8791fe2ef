// Whole-process start-up of small actions ("--version", "archive-info" on a small archive, and
// "module-info" of ::base, which brings the render engine up, without a Vulkan device and on
// Mesa's lavapipe) beside two references run in the same
// session: a Qt hello program and "unzip -l" on the same archive. Every case prints its
// ratio to the hello program ("x_hello"). The Vulkan loader is pointed at no driver or at
// lavapipe's alone (VK_ICD_FILENAMES, VK_DRIVER_FILES); the lavapipe case is skipped without
// it. Besides the wall-clock time, each case reports the CPU time its processes used
// ("cpu_ms", user and system, all threads) and its ratio to the hello program's ("cpu_x_hello"),
// which a machine busy with other work disturbs less. BM_InterleavedRounds runs every case
// once per round, in turn, for VORNIK_STARTUP_ROUNDS rounds (default 11), and prints the
// medians' ratios to the hello program's with the load average beside them, and the peak
// resident size of each process against the hello program's and, where libvips' command
// "vips" is installed, against "vips --version" (a libvips hello); VORNIK_STARTUP_BASELINE adds
// the earlier build's two cases to the rounds ("baseline_"). Run: build/bench/startup_bench
// (quote the ratios, not the absolute times).
#include "ProcessRun.h"
#include "RoundStats.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const lavapipeDriver = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// The environment of this process with the Vulkan loader's driver list replaced by `driver`.
std::vector<std::string> environmentWithDriver(const char* driver)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "VK_ICD_FILENAMES=", 17) != 0 && std::strncmp(*entry, "VK_DRIVER_FILES=", 16) != 0 &&
            std::strncmp(*entry, "VK_ADD_DRIVER_FILES=", 20) != 0)
            entries.emplace_back(*entry);
    entries.push_back(std::string("VK_ICD_FILENAMES=") + driver);
    entries.push_back(std::string("VK_DRIVER_FILES=") + driver);
    return entries;
}

// Runs a program to its end with its output thrown away (VornikBench::runProcess).
int runQuietly(const std::vector<std::string>& arguments, const fs::path& folder = {},
               const std::vector<std::string>& environment = environmentWithDriver("/nonexistent.json"),
               double* cpuSeconds = nullptr, long* peakKiB = nullptr)
{
    return VornikBench::runProcess(arguments, environment, folder, cpuSeconds, peakKiB);
}

// A small MDL archive made by the program itself from the test data, once per run, in a
// folder removed at exit.
struct SmallArchive
{
    fs::path folder = fs::temp_directory_path() / ("vornik-startup-bench-" + std::to_string(getpid()));
    std::string path;

    SmallArchive()
    {
        fs::create_directories(folder);
        fs::copy(VORNIK_BENCH_ARCHIVE_SOURCE, folder / "wood", fs::copy_options::recursive);
        if (runQuietly({VORNIK_BENCH_PROGRAM, "archive-create", "wood"}, folder) != 0)
            return;
        fs::rename(folder / "wood" / "wood.mdr", folder / "wood.mdr");
        path = (folder / "wood.mdr").string();
    }
    ~SmallArchive() { fs::remove_all(folder); }
};

const std::string& smallArchive()
{
    static const SmallArchive archive;
    return archive.path;
}

// Wall-clock and CPU seconds per run of the Qt hello program, the reference of every ratio.
struct HelloTimes
{
    double wall = 0.0;
    double cpu = 0.0;
};

HelloTimes& hello()
{
    static HelloTimes times;
    return times;
}

// Times whole runs of the command; the means are the hello program's when `reference` is set,
// otherwise they are reported as ratios to them.
void timeRuns(benchmark::State& state, const std::vector<std::string>& arguments, bool reference = false,
              const std::vector<std::string>& environment = environmentWithDriver("/nonexistent.json"),
              int alsoSucceeded = 0)
{
    if (const int code = runQuietly(arguments, {}, environment); code != 0 && code != alsoSucceeded) {
        // Named, as a reference such as unzip may simply not be installed.
        state.SkipWithError((arguments.front() + " failed or is not installed").c_str());
        return;
    }
    double total = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(runQuietly(arguments, {}, environment, &cpu));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double mean = total / double(state.iterations());
    const double cpuMean = cpu / double(state.iterations());
    state.counters["cpu_ms"] = cpuMean * 1e3;
    if (reference) {
        hello() = {mean, cpuMean};
    } else if (hello().wall > 0.0 && hello().cpu > 0.0) {
        state.counters["x_hello"] = mean / hello().wall;
        state.counters["cpu_x_hello"] = cpuMean / hello().cpu;
    }
}

void BM_QtHello(benchmark::State& state)
{
    timeRuns(state, {VORNIK_BENCH_QT_HELLO}, true);
}

// unzip warns (exit code 1) of the MDL archive's marker block before the ZIP, and lists it.
constexpr int unzipWarned = 1;

void BM_UnzipList(benchmark::State& state)
{
    timeRuns(state, {"unzip", "-l", smallArchive()}, false, environmentWithDriver("/nonexistent.json"), unzipWarned);
}

void vornikVersion(benchmark::State& state, const std::string& program)
{
    timeRuns(state, {program, "--version"});
}

void vornikArchiveInfo(benchmark::State& state, const std::string& program)
{
    timeRuns(state, {program, "archive-info", smallArchive()});
}

// The archive actions start no render engine: an action that does (module-info of ::base)
// times the engine's bring-up on lavapipe and without a device.
std::vector<std::string> engineAction(const std::string& program)
{
    // Into the small archive's folder, which goes at exit.
    const std::string output = (fs::path(smallArchive()).parent_path() / "info").string();
    return {program, "module-info", "--module-path", "::base", "--od", output};
}

void vornikEngineAction(benchmark::State& state, const std::string& program)
{
    timeRuns(state, engineAction(program));
}

void vornikEngineActionLavapipe(benchmark::State& state, const std::string& program)
{
    if (!fs::exists(lavapipeDriver)) {
        state.SkipWithError("no lavapipe driver");
        return;
    }
    timeRuns(state, engineAction(program), false, environmentWithDriver(lavapipeDriver));
}

using VornikBench::loadAverage;
using VornikBench::median;

// One command of the rounds: its wall-clock seconds per round and its last peak.
struct RoundCase
{
    std::string name;
    std::vector<std::string> arguments;
    int alsoSucceeded = 0;
    std::vector<double> seconds = {};
    long peakKiB = 0;
};

void BM_InterleavedRounds(benchmark::State& state)
{
    const char* const given = std::getenv("VORNIK_STARTUP_ROUNDS");
    const int rounds = std::max(5, given ? std::atoi(given) : 11);
    std::vector<RoundCase> cases = {
        {"hello", {VORNIK_BENCH_QT_HELLO}},
        {"unzip", {"unzip", "-l", smallArchive()}, unzipWarned},
        {"version", {VORNIK_BENCH_PROGRAM, "--version"}},
        {"archive", {VORNIK_BENCH_PROGRAM, "archive-info", smallArchive()}},
    };
    if (const char* const baseline = std::getenv("VORNIK_STARTUP_BASELINE"); baseline && *baseline) {
        cases.push_back({"baseline_version", {baseline, "--version"}});
        cases.push_back({"baseline_archive", {baseline, "archive-info", smallArchive()}});
    }
    const bool haveVips = fs::exists("/usr/bin/vips");
    if (haveVips)
        cases.push_back({"vips", {"/usr/bin/vips", "--version"}});
    for (RoundCase& c : cases)
        if (const int code = runQuietly(c.arguments); code != 0 && code != c.alsoSucceeded) {
            state.SkipWithError((c.arguments.front() + " failed or is not installed").c_str());
            return;
        }
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round)
            for (RoundCase& c : cases) {
                const auto start = std::chrono::steady_clock::now();
                runQuietly(c.arguments, {}, environmentWithDriver("/nonexistent.json"), nullptr, &c.peakKiB);
                c.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
    }
    const double hello = median(cases[0].seconds);
    for (const RoundCase& c : cases) {
        state.counters[c.name + "_ms"] = median(c.seconds) * 1e3;
        state.counters[c.name + "_MB"] = double(c.peakKiB) / 1024.0;
        if (c.name != "hello")
            state.counters[c.name + "_x_hello"] = median(c.seconds) / hello;
    }
    state.counters["archive_x_unzip"] = median(cases[3].seconds) / median(cases[1].seconds);
    state.counters["version_MB_x_hello"] = double(cases[2].peakKiB) / double(cases[0].peakKiB);
    if (haveVips)
        state.counters["version_MB_x_vips"] = double(cases[2].peakKiB) / double(cases.back().peakKiB);
    state.counters["rounds"] = rounds;
    state.counters["load"] = (loadBefore + loadAverage()) / 2.0;
}

} // namespace

BENCHMARK(BM_InterleavedRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_QtHello)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipList)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// With VORNIK_STARTUP_BASELINE naming another build of the program (an earlier revision), each
// case of ours is followed by the same case of that build ("/baseline"): before and after
// under the same load.
bool registerCases()
{
    std::vector<std::pair<std::string, std::string>> programs = {{VORNIK_BENCH_PROGRAM, ""}};
    if (const char* const baseline = std::getenv("VORNIK_STARTUP_BASELINE"); baseline && *baseline)
        programs.emplace_back(baseline, "/baseline");
    for (const auto& [name, run] : {std::pair{"BM_VornikVersion", &vornikVersion},
                                    std::pair{"BM_VornikArchiveInfo", &vornikArchiveInfo},
                                    std::pair{"BM_VornikEngineAction", &vornikEngineAction},
                                    std::pair{"BM_VornikEngineActionLavapipe", &vornikEngineActionLavapipe}})
        for (const auto& [program, suffix] : programs)
            benchmark::RegisterBenchmark((name + suffix).c_str(), run, program)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    return true;
}

const bool registered = registerCases();

} // namespace
