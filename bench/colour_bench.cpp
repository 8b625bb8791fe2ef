// Colour transforms over 4096 x 4096 images: the display kernel on one thread and a
// colour-space transform through parallelApplyTransform with 1, 2, 4 and all pool threads, each
// beside memcpy of the same buffer measured in the same run ("vs_memcpy" is the ratio of
// megapixels per second). Run: build/bench/colour_bench
#include "colour/ColorSpaceTransform.h"
#include "colour/DisplayTransform.h"

#include <benchmark/benchmark.h>

#include "core/threads/PoolTasks.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace Zelk::ColorManagement;

namespace {

constexpr uint32_t kSide = 4096;
constexpr uint64_t kPixels = uint64_t(kSide) * kSide;

// A 3 x 3 matrix on the colour of every pixel: the work of a typical colour-space transform.
class MatrixTransform : public ColorSpaceTransform
{
public:
    bool isNoOp() const override { return false; }
    void applyToColor(float*, uint32_t) const override {}
    void apply(uint32_t width, uint32_t height, int64_t stride, float* pixels) const override
    {
        auto* row = reinterpret_cast<unsigned char*>(pixels);
        for (uint32_t y = 0; y < height; ++y, row += stride) {
            auto* p = reinterpret_cast<float*>(row);
            for (uint32_t x = 0; x < width; ++x, p += 4) {
                const float r = p[0], g = p[1], b = p[2];
                p[0] = 0.6f * r + 0.3f * g + 0.1f * b;
                p[1] = 0.2f * r + 0.7f * g + 0.1f * b;
                p[2] = 0.1f * r + 0.1f * g + 0.8f * b;
            }
        }
    }
    std::shared_ptr<const GPUShaderPass> makeGPUShaderPass(const GPUShaderPassNames&) const override { return {}; }
};

std::vector<unsigned char> image(PixelFormat format)
{
    std::vector<unsigned char> bytes(kPixels * bytesPerPixel(format));
    if (format == RGBA32F) {
        auto* f = reinterpret_cast<float*>(bytes.data());
        for (size_t i = 0; i < bytes.size() / 4; ++i)
            f[i] = float((i * 7) % 255) / 255.0f;
    } else {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>((i * 7) ^ (i >> 12));
    }
    return bytes;
}

// Megapixels per second of memcpy over a buffer of the format's size: the best of five
// copies, both buffers touched beforehand.
double memcpyMegapixelsPerSecond(PixelFormat format)
{
    const size_t bytes = kPixels * bytesPerPixel(format);
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return double(kPixels) / 1e6 / best;
}

// Runs the work once per iteration and reports the megapixels per second of its best
// iteration beside memcpy's best over a buffer of the same size, measured right after: the
// best of several runs is what other work on the machine disturbs least.
template <typename Work>
void measure(benchmark::State& state, PixelFormat format, Work&& work)
{
    double best = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double rate = double(kPixels) / 1e6 / best;
    const double reference = memcpyMegapixelsPerSecond(format);
    state.counters["MP/s"] = rate;
    state.counters["memcpy_MP/s"] = reference;
    state.counters["vs_memcpy"] = rate / reference;
}

// The display kernel alone: gains and the red view, no colour-space transform, one thread.
void BM_DisplayKernel(benchmark::State& state, PixelFormat format)
{
    std::vector<unsigned char> pixels = image(format);
    DisplayTransform display;
    const float gains[4] = {1.25f, 0.75f, 1.0f, 1.0f};
    display.setGains(gains);
    display.setChannelMode(DisplayTransform::Red);
    const int64_t stride = int64_t(kSide) * bytesPerPixel(format);
    measure(state, format, [&] { display.apply(kSide, kSide, format, stride, pixels.data()); });
}

// A colour-space transform through parallelApplyTransform with state.range(0) threads in the
// program's pool (the waiting thread helps them).
void BM_ParallelTransform(benchmark::State& state, PixelFormat format, AlphaMode alpha)
{
    std::vector<unsigned char> pixels = image(format);
    const MatrixTransform transform;
    const int64_t stride = int64_t(kSide) * bytesPerPixel(format);
    QThreadPool* pool = Zelk::Core::programThreadPool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(int(state.range(0)));
    measure(state, format,
            [&] { parallelApplyTransform(kSide, kSide, format, alpha, stride, pixels.data(), transform); });
    pool->setMaxThreadCount(threads);
}

void workerCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(2)->Arg(4)->Arg(int(std::max(1u, std::thread::hardware_concurrency())));
}

} // namespace

BENCHMARK_CAPTURE(BM_DisplayKernel, RGBA8, RGBA8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DisplayKernel, RGBA32F, RGBA32F)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ParallelTransform, RGBA8, RGBA8, Straight)
    ->Apply(workerCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ParallelTransform, RGBA32F_straight, RGBA32F, Straight)
    ->Apply(workerCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ParallelTransform, RGBA32F_premultiplied, RGBA32F, Premultiplied)
    ->Apply(workerCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
