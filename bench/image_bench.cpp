// Pixel conversion and PNG saving throughput, beside memcpy bandwidth measured in the same
// run as the baseline. Run: build/bench/image_bench
#include "image/DDSSurfaceCodec.h"
#include "image/FreeimageSurfaceCodecFactory.h"
#include "image/PSDSurfaceCodec.h"
#include "image/Surface.h"
#include "image/SurfaceCodecManager.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;

namespace {

constexpr uint32_t kConvertSide = 4096;
constexpr uint32_t kSaveSide = 2048;

void reportMegapixels(benchmark::State& state, uint64_t pixelsPerIteration)
{
    state.counters["MP/s"] = benchmark::Counter(double(pixelsPerIteration) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

Surface gradient(uint32_t side)
{
    Surface s(SurfaceDesc(side, side, PF_RGBA8), 64);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side * 4; ++x)
            s.row(y)[x] = uint8_t((x ^ y) * 7);
    return s;
}

// Baseline: copying the RGBA8 surface's bytes (64 MiB) once.
void BM_MemcpyRGBA8(benchmark::State& state)
{
    const size_t bytes = size_t(kConvertSide) * kConvertSide * 4;
    // Both buffers are written once before the clock runs, as the conversions' targets are.
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    reportMegapixels(state, uint64_t(kConvertSide) * kConvertSide);
}

void BM_ConvertRGBA8ToRGBA32F(benchmark::State& state)
{
    const Surface source = gradient(kConvertSide);
    Surface target(SurfaceDesc(kConvertSide, kConvertSide, PF_RGBA32F), 64);
    source.convertInto(target, PF_RGBA32F, DitherMask()); // first touch outside the clock, as memcpy's
    for (auto _ : state) {
        source.convertInto(target, PF_RGBA32F, DitherMask());
        benchmark::ClobberMemory();
    }
    reportMegapixels(state, uint64_t(kConvertSide) * kConvertSide);
}

void BM_ConvertRGBA32FToRGBA8(benchmark::State& state)
{
    Surface wide;
    gradient(kConvertSide).convert(wide, PF_RGBA32F, DitherMask());
    Surface target(SurfaceDesc(kConvertSide, kConvertSide, PF_RGBA8), 64);
    wide.convertInto(target, PF_RGBA8, DitherMask()); // first touch outside the clock, as memcpy's
    for (auto _ : state) {
        wide.convertInto(target, PF_RGBA8, DitherMask());
        benchmark::ClobberMemory();
    }
    reportMegapixels(state, uint64_t(kConvertSide) * kConvertSide);
}

void BM_SavePNG(benchmark::State& state)
{
    static SurfaceCodecManager* manager = [] {
        SurfaceCodecManager* m = SurfaceCodecManager::instance();
        m->addFactory(QSharedPointer<SurfaceCodecFactory>(new DDSSurfaceCodecFactory()));
        m->addFactory(QSharedPointer<SurfaceCodecFactory>(new FreeimageSurfaceCodecFactory({})));
        m->addFactory(QSharedPointer<SurfaceCodecFactory>(new PSDSurfaceCodecFactory()));
        return m;
    }();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.png");
    auto surface = makeSharedSurface(gradient(kSaveSide));
    for (auto _ : state) {
        if (!manager->save(surface, path, nullptr))
            state.SkipWithError("PNG save failed");
    }
    reportMegapixels(state, uint64_t(kSaveSide) * kSaveSide);
}

} // namespace

BENCHMARK(BM_MemcpyRGBA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRGBA8ToRGBA32F)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRGBA32FToRGBA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePNG)->Unit(benchmark::kMillisecond)->Iterations(3);
