// FX-map benchmarks: pattern-pixels per millisecond of the rasteriser (shapes of three
// costs and an image pattern) by size and threads, the tree walk of a full quadtree, and a
// memcpy of the output's bytes in the same run as the reference (also timed right before each
// raster case: its counter time_vs_memcpy is the run's time over that copy's).
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapEvaluation.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRaster.h"

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace Vornik::QuelmCpu;

// 0 = every core the process may run on (a taskset narrows them).
int threadsOf(int64_t argument)
{
    return argument == 0 ? tbb::info::default_concurrency() : int(argument);
}

// The fastest of a few copies of `bytes` bytes, in seconds: the reference of the same run.
double memcpySeconds(std::size_t bytes)
{
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Random patterns of one shape (or an image) covering the image about `coverage` times.
std::vector<FxPatternInstance> patterns(uint32_t shape, bool image, double coverage, double& patternPixels,
                                        uint32_t side)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<FxPatternInstance> instances;
    patternPixels = 0.0;
    while (patternPixels < coverage * side * side) {
        FxPatternInstance p;
        p.centreX = unit(random);
        p.centreY = unit(random);
        p.halfX = p.halfY = 0.01f + 0.05f * unit(random);
        p.rotation = unit(random);
        p.variation = unit(random);
        p.colour = {unit(random), unit(random), unit(random), 1.0f};
        p.shapeOrImage = image ? 0 : shape;
        p.image = image;
        p.imageFiltering = FxImageFiltering::Bilinear;
        instances.push_back(p);
        patternPixels += double(2.0f * p.halfX * side) * double(2.0f * p.halfY * side);
    }
    return instances;
}

// Arguments: shape (or 100 for an image pattern), side, threads.
void BM_FxMapRaster(benchmark::State& state)
{
    const auto shape = uint32_t(state.range(0));
    const auto side = uint32_t(state.range(1));
    double patternPixels = 0.0;
    const std::vector<FxPatternInstance> instances = patterns(shape, shape == 100, 8.0, patternPixels, side);
    NodeImage output = *NodeImage::create(side, side, StorageFormat::RGBAF32);
    NodeImage texture = *NodeImage::create(64, 64, StorageFormat::RGBA8);
    FxMapRasterSettings settings;
    settings.images.push_back({&texture, nullptr});
    tbb::task_arena arena(threadsOf(state.range(2)));
    const double reference = memcpySeconds(std::size_t(side) * side * 4 * sizeof(float));
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        arena.execute([&] { benchmark::DoNotOptimize(rasteriseFxMap(instances, settings, output)); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["pattern_px_per_ms"] =
        benchmark::Counter(patternPixels / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["patterns"] = double(instances.size());
    state.counters["time_vs_memcpy"] = seconds / double(state.iterations()) / reference;
}

void rasterArguments(benchmark::internal::Benchmark* b)
{
    for (int64_t shape : {0, 4, 12, 100})
        for (int64_t side : {512, 2048})
            for (int64_t threads : {1, 2, 8, 0})
                b->Args({shape, side, threads});
}
BENCHMARK(BM_FxMapRaster)->Apply(rasterArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference of the same run: one copy of the output's bytes.
void BM_FxMapOutputMemcpy(benchmark::State& state)
{
    const auto side = std::size_t(state.range(0));
    std::vector<float> from(side * side * 4, 0.5f), to(side * side * 4);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(float));
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size() * sizeof(float)));
}
BENCHMARK(BM_FxMapOutputMemcpy)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

class NoFunctions final : public FxMapFunctions {
public:
    EngineError run(FunctionRef, FunctionPurpose, const FxMapClassWords&, uint32_t&,
                    std::array<uint32_t, FxSlot::count>&) override
    {
        return {};
    }
};

// The walk of a quadtree whose quadrants repeat one child into four, `depth` levels deep:
// (4^(depth + 1) - 1) / 3 patterns.
void BM_FxMapTreeWalk(benchmark::State& state)
{
    const auto depth = int32_t(state.range(0));
    FxMapTree tree;
    for (int32_t i = 0; i <= depth; ++i) {
        FxTreeNode node;
        node.quadrant.slots = fxDefaultSlots();
        node.quadrant.patternClass = FxPatternClass::Shape;
        node.quadrant.childCount = i < depth ? 1 : 0;
        node.quadrant.children[0] = i < depth ? i + 1 : -1;
        tree.nodes.push_back(node);
    }
    tree.root = 0;
    NoFunctions functions;
    std::vector<FxPatternInstance> instances;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateFxMap(tree, {}, functions, instances));
    state.counters["patterns_per_ms"] =
        benchmark::Counter(double(instances.size()) / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FxMapTreeWalk)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

// A whole FX-map as noise graphs use it: a quadtree of bells 8 levels deep (87381
// patterns, each level covering the image once) walked and drawn on a gray 2048 x 2048
// output. Arguments: threads (0 = all).
void BM_FxMapQuadtreeNoise(benchmark::State& state)
{
    constexpr int32_t depth = 8;
    constexpr uint32_t side = 2048;
    FxMapTree tree;
    for (int32_t i = 0; i <= depth; ++i) {
        FxTreeNode node;
        node.quadrant.slots = fxDefaultSlots();
        node.quadrant.slots[FxSlot::colour + 3] = std::bit_cast<uint32_t>(0.5f);
        node.quadrant.patternClass = FxPatternClass::Shape;
        node.quadrant.patternByte = 3;
        node.quadrant.childCount = i < depth ? 1 : 0;
        node.quadrant.children[0] = i < depth ? i + 1 : -1;
        tree.nodes.push_back(node);
    }
    tree.root = 0;
    NoFunctions functions;
    FxMapEvaluationSettings evaluation;
    evaluation.color = false;
    evaluation.hurst = 0.7f;
    NodeImage output = *NodeImage::create(side, side, StorageFormat::GrayF32);
    tbb::task_arena arena(threadsOf(state.range(0)));
    std::vector<FxPatternInstance> instances;
    for (auto _ : state)
        arena.execute([&] {
            benchmark::DoNotOptimize(evaluateFxMap(tree, evaluation, functions, instances));
            benchmark::DoNotOptimize(rasteriseFxMap(instances, FxMapRasterSettings{}, output));
        });
    state.counters["pattern_px_per_ms"] = benchmark::Counter(double(depth + 1) * side * side / 1000.0,
                                                             benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FxMapQuadtreeNoise)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
