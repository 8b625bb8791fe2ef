// Colour and value kernels of the CPU engine: each kernel by storage format, size and thread
// count (megapixels and bytes per second of the output), next to a row-parallel memcpy of the
// same bytes in the same arena: the bandwidth the kernels are measured against.
// Rows: BM_Point<Kernel>/<format>/<side>/<threads> (threads 0 = all).
#include "platform/quelm_engine/src/kernels/Blend.h"
#include "platform/quelm_engine/src/kernels/Curve.h"
#include "platform/quelm_engine/src/kernels/DynamicGradient.h"
#include "platform/quelm_engine/src/kernels/GradientMap.h"
#include "platform/quelm_engine/src/kernels/Hsl.h"
#include "platform/quelm_engine/src/kernels/Levels.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace Vornik::QuelmCpu;

constexpr StorageFormat benchFormats[] = {StorageFormat::Gray16, StorageFormat::GrayF32, StorageFormat::RGBA8,
                                          StorageFormat::RGBAF32};

// Values over the whole range in every channel.
Image benchImage(uint32_t side, StorageFormat format, uint32_t salt)
{
    Image image = *Image::create(side, side, format);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            for (uint32_t c = 0; c < image.channels(); ++c)
                image.setChannel(x, y, c, float(((x * (c + 3 + salt) + y * 7) & 1023u) / 1023.0));
    return image;
}

using KernelCall = std::function<void(const Image& input, const Image& second, Image& output)>;

// Runs the kernel in an arena of the row's thread count; counts output pixels and bytes.
void runKernel(benchmark::State& state, const KernelCall& kernel)
{
    const auto format = benchFormats[state.range(0)];
    const auto side = static_cast<uint32_t>(state.range(1));
    const int threads = state.range(2) > 0 ? int(state.range(2)) : int(std::thread::hardware_concurrency());
    const Image input = benchImage(side, format, 0);
    const Image second = benchImage(side, format, 5);
    Image output = *Image::create(side, side, format);
    tbb::task_arena arena(threads);
    arena.execute([&] { kernel(input, second, output); }); // first touch outside the clock
    for (auto _ : state) {
        arena.execute([&] { kernel(input, second, output); });
        benchmark::DoNotOptimize(output.row(0));
        benchmark::ClobberMemory();
    }
    const double pixels = double(side) * side;
    state.counters["MP/s"] = benchmark::Counter(pixels * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(pixels * storageTexelBytes(format)) * state.iterations());
    state.SetLabel(storageFormatName(format));
}

void registerKernel(const char* name, const KernelCall& kernel)
{
    auto* bench = benchmark::RegisterBenchmark(name, [kernel](benchmark::State& state) { runKernel(state, kernel); });
    for (int64_t format = 0; format < 4; ++format)
        for (int64_t side : {512, 2048, 4096})
            for (int64_t threads : {1, 2, 0})
                bench->Args({format, side, threads});
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

GradientSettings benchGradient(GradientInterpolation interpolation)
{
    GradientSettings settings;
    settings.keys = {{0.1f, {1, 0, 0, 1}, 0.0f},
                     {0.4f, {0, 1, 0, 1}, 0.7f},
                     {0.6f, {0, 0, 1, 0.5f}, 0.0f},
                     {0.9f, {1, 1, 1, 1}, 0.0f}};
    settings.interpolation = interpolation;
    return settings;
}

CurveSettings benchCurve()
{
    CurveSettings settings;
    settings.luminance = {{0.0f, 0.1f, 0.0f, 0.1f, 0.3f, 0.1f}, {1.0f, 0.9f, 0.7f, 0.9f, 1.0f, 0.9f}};
    settings.channel[0] = {{0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.5f}, {1.0f, 1.0f, 0.8f, 0.5f, 1.0f, 1.0f}};
    settings.channel[3] = {{0.2f, 0.0f, 0.1f, 0.0f, 0.5f, 0.8f}, {0.8f, 1.0f, 0.5f, 0.2f, 0.9f, 1.0f}};
    return settings;
}

const bool registered = [] {
    registerKernel("BM_PointMemcpy", [](const Image& in, const Image&, Image& out) {
        parallelRows(out.height(), [&](uint32_t first, uint32_t last) {
            std::memcpy(out.row(first), in.row(first), (last - first) * out.rowBytes());
        });
    });
    registerKernel("BM_PointLevels", [](const Image& in, const Image&, Image& out) {
        LevelsSettings settings;
        settings.inLow = {0.1f, 0.1f, 0.1f, 0.0f};
        settings.inHigh = {0.9f, 0.8f, 0.9f, 1.0f};
        settings.inMid = {0.3f, 0.5f, 0.6f, 0.5f};
        renderLevels(in, settings, out);
    });
    registerKernel("BM_PointHsl", [](const Image& in, const Image&, Image& out) {
        if (out.isColor())
            renderHsl(in, {0.6f, 0.55f, 0.5f}, out);
    });
    registerKernel("BM_PointBlendMultiply", [](const Image& in, const Image& second, Image& out) {
        BlendSettings settings;
        settings.mode = BlendMode::Multiply;
        settings.opacity = 0.7f;
        renderBlend(in, second, settings, out);
    });
    registerKernel("BM_PointBlendSoftLightStraight", [](const Image& in, const Image& second, Image& out) {
        BlendSettings settings;
        settings.mode = BlendMode::SoftLight;
        settings.alpha = BlendAlpha::Straight;
        settings.opacity = 0.7f;
        renderBlend(in, second, settings, out);
    });
    registerKernel("BM_PointGradientMap", [](const Image& in, const Image&, Image& out) {
        renderGradientMap(in, benchGradient(GradientInterpolation::Hermite), out);
    });
    registerKernel("BM_PointCurve", [](const Image& in, const Image&, Image& out) {
        renderCurve(&in, benchCurve(), out);
    });
    registerKernel("BM_PointDynamicGradient", [](const Image& in, const Image& second, Image& out) {
        renderDynamicGradient(in, second, {false, false, 0.5f}, out);
    });
    return true;
}();

} // namespace
