// Pixel processor benchmarks: the cost per pixel of a small function ($pos copied to the
// result) run as native code and as a function program, by side and threads, against the
// reference of the same run: a plain indirect call per pixel doing the same copy.
#include "platform/quelm_engine/src/kernels/PixelProcessor.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"

#include <quelm/QuelmProgramTokens.h>

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace Vornik::QuelmCpu;

// 0 = all hardware threads.
int threadsOf(int64_t argument)
{
    return argument == 0 ? int(std::thread::hardware_concurrency()) : int(argument);
}

// System V x86-64: rax = slot base [rsi + 8]; output words 0 and 1 = words 8 and 9; ret.
const std::vector<uint8_t> nativeCopy = {0x48, 0x8B, 0x46, 0x08, 0xF3, 0x0F, 0x10, 0x40, 0x20, 0xF3, 0x0F,
                                         0x11, 0x46, 0x20, 0xF3, 0x0F, 0x10, 0x40, 0x24, 0xF3, 0x0F, 0x11,
                                         0x46, 0x24, 0xC3};
const std::vector<uint32_t> programCopy = {QUELM_TOKEN_LOAD | 8u << 16, QUELM_TOKEN_LOAD | 9u << 16, QUELM_TOKEN_END};

// A graph holding only the function at offset 0: native code or a program.
LinkedGraph graphOf(bool native)
{
    LinkedGraph graph;
    graph.parameterWordsLog2 = 4;
    if (native) {
        graph.bytes = AlignedBytes(nativeCopy.data(), nativeCopy.size());
        graph.code = {0, static_cast<uint32_t>(nativeCopy.size())};
        graph.target.codeGenEnabled = true;
        graph.target.callingMode = QUELM_CALLING_MODE_SYSV64;
    } else {
        graph.bytes = AlignedBytes(programCopy.data(), programCopy.size() * 4);
    }
    return graph;
}

// Arguments: native (1) or program (0), side, threads.
void BM_PixelProcessor(benchmark::State& state)
{
    const LinkedGraph graph = graphOf(state.range(0) == 1);
    std::unique_ptr<FunctionRuntime> runtime;
    std::unique_ptr<BoundFunction> bound;
    if (!FunctionRuntime::create(graph, runtime).ok()
        || !runtime->bind(FunctionRef{0}, FunctionPurpose::Processor, {}, bound).ok()) {
        state.SkipWithError("the function cannot run here");
        return;
    }
    const auto side = uint32_t(state.range(1));
    NodeImage output = *NodeImage::create(side, side, StorageFormat::RGBAF32);
    const std::vector<uint32_t> master(graph.parameterWords(), 0);
    PixelProcessorSettings settings;
    settings.parameterBlock = master;
    tbb::task_arena arena(threadsOf(state.range(2)));
    for (auto _ : state)
        arena.execute([&] { benchmark::DoNotOptimize(renderPixelProcessor(*bound, settings, output)); });
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(side) * side * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void processorArguments(benchmark::internal::Benchmark* b)
{
    for (int64_t native : {1, 0})
        for (int64_t side : {512, 2048})
            for (int64_t threads : {1, 2, 0})
                b->Args({native, side, threads});
}
BENCHMARK(BM_PixelProcessor)->Apply(processorArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same copy per pixel through a function pointer the compiler cannot
// see through, one thread, into a float row as the kernel writes it.
void copyPosition(const uint32_t* block, uint32_t* outputs)
{
    outputs[0] = block[8];
    outputs[1] = block[9];
}

void BM_PixelIndirectCall(benchmark::State& state)
{
    const auto side = uint32_t(state.range(0));
    void (*volatile call)(const uint32_t*, uint32_t*) = &copyPosition;
    std::vector<uint32_t> block(32, 0);
    std::vector<float> row(std::size_t(side) * 4);
    for (auto _ : state) {
        for (uint32_t y = 0; y < side; ++y) {
            block[9] = y;
            for (uint32_t x = 0; x < side; ++x) {
                block[8] = x;
                uint32_t outputs[4] = {};
                call(block.data(), outputs);
                std::memcpy(&row[4 * std::size_t(x)], outputs, sizeof outputs);
            }
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(side) * side * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_PixelIndirectCall)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
