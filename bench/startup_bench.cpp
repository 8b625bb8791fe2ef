// Whole-process start-up of small actions ("--version", "archive-info" on a small archive)
// beside two references run in the same session: a Qt hello program and "unzip -l" on the
// same archive. Run: build/bench/startup_bench (quote the ratios, not the absolute times).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program to its end with its output thrown away; its exit code, or -1.
int runQuietly(const std::vector<std::string>& arguments, const fs::path& folder = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

void timeRuns(benchmark::State& state, const std::vector<std::string>& arguments)
{
    if (runQuietly(arguments) != 0) {
        state.SkipWithError("the command failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(runQuietly(arguments));
}

void BM_QtHello(benchmark::State& state)
{
    timeRuns(state, {VORNIK_BENCH_QT_HELLO});
}

void BM_VornikVersion(benchmark::State& state)
{
    timeRuns(state, {VORNIK_BENCH_PROGRAM, "--version"});
}

void BM_UnzipList(benchmark::State& state)
{
    timeRuns(state, {"unzip", "-l", smallArchive()});
}

void BM_VornikArchiveInfo(benchmark::State& state)
{
    timeRuns(state, {VORNIK_BENCH_PROGRAM, "archive-info", smallArchive()});
}

} // namespace

BENCHMARK(BM_QtHello)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VornikVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VornikArchiveInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
