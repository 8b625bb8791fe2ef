/*
 * Turns queued kernels into registered benchmarks and compares their speed with copy rates taken
 * earlier in the same process. Static initialisers fill the queue through addKernel; registerAll
 * then registers the streaming copies, the memcpy cases and the kernels, in that order. Each
 * benchmark goes through runTimed, whose bytes per second the copies store in shared maps and the
 * kernels look up there. A kernel case that finds no stored rate, for example because a filter
 * left the copy out, still runs but reports no ratio.
 */
#include "BenchHarness.h"

#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <optional>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace Vornik::QuelmCpu::Bench {

namespace {

using Key = std::tuple<StorageFormat, uint32_t, unsigned>;

// A function-local static, because addKernel is called from static initialisers of other source
// files, whose order is not defined; the vector is built on the first call, whoever makes it.
std::vector<KernelBench>& queued()
{
    static std::vector<KernelBench> kernels;
    return kernels;
}

// Bytes per second of the memcpy baseline, per case.
std::map<Key, double>& baselines()
{
    static std::map<Key, double> measured;
    return measured;
}
// Guards baselines, streamRates and caseSeconds alike. Benchmarks take it after their timed loop,
// so the locking never enters the figures.
std::mutex baselineMutex;

// Bytes per second of the 256 MiB streaming copy, per worker count.
std::map<unsigned, double>& streamRates()
{
    static std::map<unsigned, double> measured;
    return measured;
}

constexpr uint32_t StreamSide = 4096;
// As much as 4096 x 4096 texels of four 4-byte floats: 16777216 x 16 bytes.
constexpr size_t StreamBytes = size_t(256) << 20;

// Seconds per run of each kernel case, for the time ratios between sides.
using CaseKey = std::tuple<std::string, StorageFormat, uint32_t, unsigned>;
// The family name is part of the key, so two kernels queued under one name would overwrite each
// other's times.
std::map<CaseKey, double>& caseSeconds()
{
    static std::map<CaseKey, double> measured;
    return measured;
}

std::string caseName(const std::string& family, StorageFormat format, uint32_t side, unsigned threads)
{
    return family + "/" + formatName(format) + "/" + std::to_string(side) + "/threads:" + std::to_string(threads);
}

// Runs `body` once per iteration inside an arena of `threads` workers and reports pixels
// and the bytes read plus written; returns the measured bytes per second. One run before the
// clock starts takes the first touches of the output's pages, the workers' start and what a
// kernel sets up once per case out of the figures.
double runTimed(benchmark::State& state, unsigned threads, uint64_t pixels, uint64_t bytes,
                const std::function<void()>& body)
{
    // The limit includes the calling thread, which joins the arena in execute: with 1, it does all
    // the work alone.
    tbb::task_arena arena(static_cast<int>(threads));
    arena.execute(body);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        arena.execute(body);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    if (pixels) {
        state.SetItemsProcessed(int64_t(state.iterations() * pixels));
        // The framework multiplies the value by the iteration count and divides by the time. At
        // side 2048, 4.19 Mpix in 10 ms per run shows as about 419 Mpix/s.
        state.counters["Mpix/s"] = benchmark::Counter(double(pixels) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    }
    // Zero means no usable rate; the kernel cases check for it before they divide.
    return seconds > 0 ? double(state.iterations()) * double(bytes) / seconds : 0.0;
}

void registerMemcpy(StorageFormat format, uint32_t side, unsigned threads)
{
    benchmark::RegisterBenchmark(
        caseName("memcpy", format, side, threads).c_str(),
        [format, side, threads](benchmark::State& state) {
            const NodeImage input = randomImage(side, side, format, 1);
            std::optional<NodeImage> output = NodeImage::create(side, side, format);
            if (!output) {
                state.SkipWithError("no memory for the output");
                return;
            }
            const uint64_t rowBytes = input.rowBytes();
            // Rows in parallel, as the kernels split their work.
            const auto copy = [&] {
                tbb::parallel_for(uint32_t(0), side, [&](uint32_t y) { std::memcpy(output->row(y), input.row(y), rowBytes); });
            };
            // The factor 2 counts bytes read plus bytes written, as the kernel cases do; without
            // it every vs_memcpy would double.
            const double rate = runTimed(state, threads, uint64_t(side) * side, 2 * rowBytes * side, copy);
            std::lock_guard lock(baselineMutex);
            // The framework may call this function several times while it looks for an iteration
            // count; plain assignment keeps the rate of the last call.
            baselines()[{format, side, threads}] = rate;
        })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// The out-of-cache limit: 256 MiB copied in 1 MiB chunks spread over the workers.
void registerStreamCopy(unsigned threads)
{
    benchmark::RegisterBenchmark(
        ("stream_copy_256MiB/threads:" + std::to_string(threads)).c_str(),
        [threads](benchmark::State& state) {
            // Filling both vectors writes to all their pages before the clock starts.
            std::vector<char> source(StreamBytes, 1), target(StreamBytes, 0);
            constexpr size_t Chunk = size_t(1) << 20;
            const auto copy = [&] {
                // 256 chunks of 1 MiB with no remainder; a size that is not a multiple of the
                // chunk would leave its tail uncopied.
                tbb::parallel_for(size_t(0), StreamBytes / Chunk, [&](size_t i) {
                    std::memcpy(target.data() + i * Chunk, source.data() + i * Chunk, Chunk);
                });
            };
            const double rate = runTimed(state, threads, 0, 2 * uint64_t(StreamBytes), copy);
            std::lock_guard lock(baselineMutex);
            streamRates()[threads] = rate;
        })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

void registerKernel(const KernelBench& bench, StorageFormat format, uint32_t side, unsigned threads)
{
    benchmark::RegisterBenchmark(
        caseName(bench.family, format, side, threads).c_str(),
        [bench, format, side, threads](benchmark::State& state) {
            const NodeImage input = randomImage(side, side, format, 2);
            const StorageFormat outputFormat = bench.outputFormat ? bench.outputFormat(format) : format;
            std::optional<NodeImage> output = NodeImage::create(side, side, outputFormat);
            if (!output) {
                state.SkipWithError("no memory for the output");
                return;
            }
            // Input and output are counted separately because their formats may differ.
            const uint64_t bytes = uint64_t(input.rowBytes()) * side + uint64_t(output->rowBytes()) * side;
            const double rate =
                runTimed(state, threads, uint64_t(side) * side, bytes, [&] { bench.body(input, *output); });
            std::lock_guard lock(baselineMutex);
            // Looked up by the input's format, even when the output has another one.
            const auto baseline = baselines().find({format, side, threads});
            if (baseline != baselines().end() && baseline->second > 0)
                state.counters["vs_memcpy"] = rate / baseline->second;
            if (side == StreamSide) {
                const auto stream = streamRates().find(threads);
                if (stream != streamRates().end() && stream->second > 0) {
                    const double share = rate / stream->second;
                    state.counters["vs_stream"] = share;
                    // A share of 0.4 with a bound given sets the label; 0.5 or more, or an empty
                    // bound, leaves it out.
                    if (share < 0.5 && !bench.bound.empty())
                        state.SetLabel("bound by " + bench.bound);
                }
            }
            if (rate <= 0)
                return;
            // The rate is iterations x bytes / total seconds, so this division gives back the mean
            // seconds per run.
            const double seconds = double(bytes) / rate;
            caseSeconds()[{bench.family, format, side, threads}] = seconds;
            const uint32_t reference = bench.timeReferenceSide;
            if (reference != 0 && reference != side) {
                // Found only if the reference side ran earlier, so it must come before the other
                // sides in bench.sides. With 2 ms at 512 and 33 ms at 2048, time_vs_512 is 16.5.
                const auto referenceSeconds = caseSeconds().find({bench.family, format, reference, threads});
                if (referenceSeconds != caseSeconds().end())
                    state.counters["time_vs_" + std::to_string(reference)] = seconds / referenceSeconds->second;
            }
        })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

const std::vector<StorageFormat>& allFormats()
{
    static const std::vector<StorageFormat> formats = {StorageFormat::Gray16, StorageFormat::GrayF32,
                                                       StorageFormat::RGBA8, StorageFormat::RGBAF32};
    return formats;
}

const std::vector<uint32_t>& allSides()
{
    static const std::vector<uint32_t> sides = {512, 2048, 4096};
    return sides;
}

std::vector<unsigned> threadCounts()
{
    std::vector<unsigned> counts = {1, 2};
    // The cores this process may run on (a taskset narrows them), as TBB counts them.
    const unsigned all = static_cast<unsigned>(std::max(1, tbb::info::default_concurrency()));
    // 16 cores give 1, 2, 16; two cores leave 1, 2; a single core drops the 2.
    if (all > 2)
        counts.push_back(all);
    else if (all == 1)
        counts.pop_back();
    return counts;
}

const char* formatName(StorageFormat format)
{
    switch (format) {
    case StorageFormat::Gray16: return "Gray16";
    case StorageFormat::GrayF32: return "GrayF32";
    case StorageFormat::RGBA8: return "RGBA8";
    case StorageFormat::RGBAF32: return "RGBAF32";
    }
    return "?";
}

NodeImage randomImage(uint32_t width, uint32_t height, StorageFormat format, uint32_t seed)
{
    std::optional<NodeImage> image = NodeImage::create(width, height, format);
    // A xorshift stream: cheap, and the same image for every run.
    uint32_t state = seed * 2654435761u + 1u;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < image->channels(); ++c) {
                // The xorshift steps map zero to zero, so a seed whose starting state is 0 would
                // give an image of zeros.
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // The top 24 bits fit a float exactly, so the value runs from 0 to 16777215 /
                // 16777216, just below 1.
                image->setChannel(x, y, c, float(state >> 8) / float(1u << 24));
            }
    return std::move(*image);
}

bool addKernel(KernelBench bench)
{
    queued().push_back(std::move(bench));
    return true;
}

void registerAll()
{
    const std::vector<unsigned> threads = threadCounts();
    for (unsigned count : threads)
        registerStreamCopy(count);
    for (uint32_t side : allSides())
        for (StorageFormat format : allFormats())
            for (unsigned count : threads)
                registerMemcpy(format, side, count);
    // Sides are the outer loop, so a kernel's first side is registered for all its formats and
    // worker counts before the next side. Kernels queued after this call are not registered.
    for (const KernelBench& bench : queued())
        for (uint32_t side : bench.sides)
            for (StorageFormat format : bench.formats)
                for (unsigned count : threads)
                    registerKernel(bench, format, side, count);
}

} // namespace Vornik::QuelmCpu::Bench
