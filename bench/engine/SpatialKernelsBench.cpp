// Spatial kernels of the CPU engine through the shared harness (by storage format, side and
// worker count, against the memcpy of the same bytes), plus blur and directional blur at
// radii (lengths) of 1 and 64 pixels in the same run: their ratio shows whether the cost
// depends on the radius; the blur of a float input holding one infinity beside it shows what its
// non-finite values cost. Radius rows: BM_Spatial<Kernel><Radius|Length><pixels>[Infinity]/<format>.
#include "BenchHarness.h"

#include "platform/quelm_engine/src/kernels/spatial/Blur.h"
#include "platform/quelm_engine/src/kernels/spatial/DirectionalBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/DirectionalWarp.h"
#include "platform/quelm_engine/src/kernels/spatial/Emboss.h"
#include "platform/quelm_engine/src/kernels/spatial/MotionBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/NormalMap.h"
#include "platform/quelm_engine/src/kernels/spatial/Sharpen.h"
#include "platform/quelm_engine/src/kernels/spatial/Transform2d.h"
#include "platform/quelm_engine/src/kernels/spatial/Warp.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <limits>
#include <map>
#include <thread>

namespace {

using namespace Vornik::QuelmCpu;

SpatialFrame tiledFrame()
{
    return {SampleAddressing::fromTilingMode(3), 1.0, 1.0};
}

// The gray height, gradient or intensity input of the kernels that read one, per side.
const NodeImage& heightsFor(uint32_t side)
{
    static std::map<uint32_t, NodeImage> heights;
    auto found = heights.find(side);
    if (found == heights.end())
        found = heights.emplace(side, Bench::randomImage(side, side, StorageFormat::GrayF32, 9)).first;
    return found->second;
}

// Intensity giving a radius (blur) or length (directional and motion blur) of that many pixels.
double intensityForPixels(double pixels, uint32_t side)
{
    return pixels * 256.0 / side;
}

void addSpatial(const char* family, Bench::KernelBody body)
{
    Bench::KernelBench bench;
    bench.family = family;
    bench.body = std::move(body);
    Bench::addKernel(std::move(bench));
}

// Blur or directional blur of `pixels` at 2048², RGBA8 and RGBAF32, on all workers; with
// `infinity`, a float input holding one infinite texel (the blur's path for non-finite values).
void registerRadius(const char* name, double pixels, bool directional, bool infinity = false)
{
    auto* bench = benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
        const auto format = static_cast<StorageFormat>(state.range(0));
        const uint32_t side = 2048;
        NodeImage input = Bench::randomImage(side, side, format, 3);
        if (infinity)
            input.setChannel(side / 2, side / 2, 0, std::numeric_limits<float>::infinity());
        NodeImage output = *NodeImage::create(side, side, format);
        const double intensity = intensityForPixels(pixels, side);
        const auto run = [&] {
            if (directional)
                renderDirectionalBlur(input, output, {intensity, 0.1, tiledFrame()});
            else
                renderBlur(input, output, {intensity, tiledFrame()});
        };
        tbb::task_arena arena(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        for (auto _ : state)
            arena.execute(run);
        state.counters["Mpix/s"] =
            benchmark::Counter(double(side) * side * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
        state.SetLabel(Bench::formatName(format));
    });
    if (!infinity)
        bench->Arg(int64_t(StorageFormat::RGBA8));
    bench->Arg(int64_t(StorageFormat::RGBAF32));
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

const bool registered = [] {
    registerRadius("BM_SpatialBlurRadius1", 1.0, false);
    registerRadius("BM_SpatialBlurRadius64", 64.0, false);
    registerRadius("BM_SpatialBlurRadius1Infinity", 1.0, false, true);
    registerRadius("BM_SpatialDirectionalBlurLength1", 1.0, true);
    registerRadius("BM_SpatialDirectionalBlurLength64", 64.0, true);
    addSpatial("SpatialBlur", [](const NodeImage& in, NodeImage& out) {
        renderBlur(in, out, {intensityForPixels(8.0, out.width()), tiledFrame()});
    });
    addSpatial("SpatialDirectionalBlur", [](const NodeImage& in, NodeImage& out) {
        renderDirectionalBlur(in, out, {intensityForPixels(8.0, out.width()), 0.1, tiledFrame()});
    });
    addSpatial("SpatialMotionBlur", [](const NodeImage& in, NodeImage& out) {
        renderMotionBlur(in, &heightsFor(out.width()), out, {intensityForPixels(8.0, out.width()), 0.1, tiledFrame()});
    });
    addSpatial("SpatialSharpen", [](const NodeImage& in, NodeImage& out) { renderSharpen(in, out, {1.0, false, tiledFrame()}); });
    addSpatial("SpatialTransform2d", [](const NodeImage& in, NodeImage& out) {
        Transform2dSettings settings;
        settings.matrix = {0.8660254, -0.5, 0.5, 0.8660254};
        settings.frame = tiledFrame();
        (void)renderTransform2d(in, out, settings);
    });
    addSpatial("SpatialWarp", [](const NodeImage& in, NodeImage& out) {
        renderWarp(in, heightsFor(out.width()), out, {1.0, SampleFilter::Bilinear, tiledFrame()});
    });
    addSpatial("SpatialDirectionalWarp", [](const NodeImage& in, NodeImage& out) {
        renderDirectionalWarp(in, &heightsFor(out.width()), out, {10.0, 0.2, 0.0, SampleFilter::Bilinear, tiledFrame()});
    });
    addSpatial("SpatialEmboss", [](const NodeImage& in, NodeImage& out) {
        renderEmboss(in, &heightsFor(out.width()), out, {5.0, 0.125, {1, 1, 1, 1}, {0, 0, 0, 1}, tiledFrame()});
    });
    addSpatial("SpatialNormalMap", [](const NodeImage& in, NodeImage& out) {
        renderNormalMap(in, out, {1.0, true, false, tiledFrame()});
    });
    return true;
}();

} // namespace
