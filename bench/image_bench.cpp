// Pixel conversion and PNG saving throughput, beside memcpy bandwidth measured in the same
// run as the baseline of the conversions, and a plain libpng save of the same pixels at the
// same compression level as the baseline of PNG saving ("vs_libpng": its time over ours), for
// a busy image (/0) and a flat one (/1); JPEG and WebP reading against FreeImage's loaders on
// the same bytes ("vs_freeimage"); EXR saving of 1024² float noise of 1 and 3 channels through
// our row writer against OpenEXR's OutputFile writing the same file ("vs_openexr").
// Run: build/bench/image_bench
#include "image/dds/DDSSurfaceCodec.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/psd/PSDSurfaceCodec.h"
#include "image/surfaces/Surface.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "image/codecs/SurfaceCodecOptions.h"
#include "image/codecs/ExrRowWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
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

// The pixels saved: 0 a busy pattern, 1 a flat image with a faint ramp (what the end-to-end
// graph's outputs look like: deflate finds long runs, so filtering weighs more).
Surface savedImage(int64_t kind)
{
    if (kind == 0)
        return gradient(kSaveSide);
    Surface s(SurfaceDesc(kSaveSide, kSaveSide, PF_RGBA8), 64);
    for (uint32_t y = 0; y < kSaveSide; ++y)
        for (uint32_t x = 0; x < kSaveSide; ++x) {
            uint8_t* texel = s.row(y) + 4 * x;
            texel[0] = uint8_t(120 + y / 512);
            texel[1] = 60;
            texel[2] = 30;
            texel[3] = 255;
        }
    return s;
}

// Seconds of one plain libpng save of each kind, measured before BM_SavePNG runs.
double libpngSaveSeconds[2] = {};

double secondsOf(const std::function<bool()>& save, benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!save())
            state.SkipWithError("the timed call failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total / double(state.iterations());
}

// The baseline: libpng alone writes the rows to a file at zlib level 6 in the layout our
// writer gives RGBA8 pixels (RGB with the alpha byte left out when it is opaque everywhere,
// else RGBA; filters None, Sub and Paeth), so both write the same file.
bool saveWithLibpng(const Surface& surface, const QString& path)
{
    const bool alpha = surface.hasNonOpaqueAlpha();
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, surface.desc.width, surface.desc.height, 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
        png_set_compression_level(png, 6);
        png_write_info(png, info);
        if (!alpha)
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (uint32_t y = 0; y < surface.desc.height; ++y)
            png_write_row(png, surface.row(y));
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return written;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pixels of a PNG file as libpng reads them as RGBA8; empty when it refuses the file.
std::vector<unsigned char> decodedPixels(const QString& path)
{
    const QByteArray bytes = fileBytes(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size())))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}

void BM_SavePNGWithLibpngAlone(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.png");
    const Surface surface = savedImage(state.range(0));
    libpngSaveSeconds[state.range(0)] = secondsOf([&] { return saveWithLibpng(surface, path); }, state);
    reportMegapixels(state, uint64_t(kSaveSide) * kSaveSide);
}

SurfaceCodecManager* codecManager()
{
    static SurfaceCodecManager* manager = [] {
        SurfaceCodecManager* m = SurfaceCodecManager::instance();
        m->addFactory(QSharedPointer<SurfaceCodecFactory>(new DDSSurfaceCodecFactory()));
        m->addFactory(QSharedPointer<SurfaceCodecFactory>(new FreeimageSurfaceCodecFactory({})));
        m->addFactory(QSharedPointer<SurfaceCodecFactory>(new PSDSurfaceCodecFactory()));
        return m;
    }();
    return manager;
}

void BM_SavePNG(benchmark::State& state)
{
    SurfaceCodecManager* manager = codecManager();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.png");
    auto surface = makeSharedSurface(savedImage(state.range(0)));
    const double seconds = secondsOf([&] { return manager->save(surface, path, nullptr); }, state);
    reportMegapixels(state, uint64_t(kSaveSide) * kSaveSide);
    if (libpngSaveSeconds[state.range(0)] > 0)
        state.counters["vs_libpng"] = libpngSaveSeconds[state.range(0)] / seconds;
    // Bands deflated on several threads: the pixels are libpng's, the size a little above.
    const QString plain = dir.filePath("plain.png");
    const bool plainSaved = saveWithLibpng(*surface, plain);
    const std::vector<unsigned char> pixels = decodedPixels(path);
    state.counters["same_pixels"] = plainSaved && !pixels.empty() && pixels == decodedPixels(plain);
    if (plainSaved)
        state.counters["size_vs_libpng"] = double(fileBytes(path).size()) / double(fileBytes(plain).size());
}

// The decode cases: the busy image saved by the codec in each form.
struct DecodeCase
{
    const char* suffix;
    const char* flag; // a save option set to true, or none
};
const DecodeCase decodeCases[] = {
    {"jpg", nullptr}, {"jpg", "jpg_progressive"}, {"webp", nullptr}, {"webp", "webp_lossless"}};

std::shared_ptr<Surface> readBack(const QByteArray& file, const char* suffix, bool throughFreeImage)
{
    SurfaceCodecOptions options;
    if (throughFreeImage)
        options.setValue("read_through_freeimage", true);
    QByteArray bytes = file;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return codecManager()->load(&device, suffix, &options);
}

bool sameRows(const Surface& a, const Surface& b)
{
    if (a.desc.width != b.desc.width || a.desc.height != b.desc.height || a.desc.pixelFormat != b.desc.pixelFormat)
        return false;
    for (uint32_t y = 0; y < a.desc.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), a.getRowSize()) != 0)
            return false;
    return true;
}

// Reading a 2048² file through our reader (libjpeg-turbo, libwebp); "vs_freeimage" is the time
// of FreeImage's loader on the same bytes in the same run over ours, "same_pixels" 1 when both
// give the same surface.
void BM_DecodeImage(benchmark::State& state)
{
    const DecodeCase& c = decodeCases[state.range(0)];
    state.SetLabel(std::string(c.suffix) + (c.flag ? std::string(" ") + c.flag : std::string()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QString("bench.") + c.suffix);
    SurfaceCodecOptions saveOptions;
    if (c.flag)
        saveOptions.setValue(c.flag, true);
    if (!codecManager()->save(makeSharedSurface(savedImage(0)), path, &saveOptions)) {
        state.SkipWithError("save failed");
        return;
    }
    const QByteArray file = fileBytes(path);
    constexpr int referenceRuns = 5;
    std::shared_ptr<Surface> reference;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < referenceRuns; ++i)
        reference = readBack(file, c.suffix, true);
    const double referenceSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / referenceRuns;
    std::shared_ptr<Surface> ours;
    const double seconds = secondsOf(
        [&] {
            ours = readBack(file, c.suffix, false);
            return bool(ours);
        },
        state);
    reportMegapixels(state, uint64_t(kSaveSide) * kSaveSide);
    state.counters["vs_freeimage"] = referenceSeconds / seconds;
    state.counters["same_pixels"] = ours && reference && sameRows(*ours, *reference);
}

constexpr uint32_t kExrSide = 1024;

// Float noise in [0, 1) of 1 or 3 channels, as a noise material's baked maps are.
std::vector<float> exrNoise(uint32_t channels)
{
    std::vector<float> pixels(std::size_t(kExrSide) * kExrSide * channels);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& value : pixels)
        value = unit(random);
    return pixels;
}

// OpenEXR's OutputFile with the header the codec manager's EXR save gives: the file our row
// writer must match.
bool saveWithOpenExr(const std::vector<float>& pixels, uint32_t channels, const QString& path)
{
    static const char* const names[] = {"R", "G", "B"};
    try {
        const Imath::Box2i window(Imath::V2i(0, 0), Imath::V2i(int(kExrSide) - 1, int(kExrSide) - 1));
        Imf::Header header(window, window, 1, Imath::V2f(0, 0), 1, Imf::INCREASING_Y, Imf::PIZ_COMPRESSION);
        Imf::FrameBuffer frame;
        const std::size_t xStride = sizeof(float) * channels;
        for (uint32_t c = 0; c < channels; ++c) {
            const char* name = channels == 1 ? "Y" : names[c];
            header.channels().insert(name, Imf::Channel(Imf::FLOAT));
            frame.insert(name,
                         Imf::Slice(Imf::FLOAT, const_cast<char*>(reinterpret_cast<const char*>(pixels.data() + c)),
                                    xStride, xStride * kExrSide));
        }
        Imf::OutputFile file(QFile::encodeName(path).constData(), header);
        file.setFrameBuffer(frame);
        file.writePixels(int(kExrSide));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Seconds of one OpenEXR save of 1 and 3 channels, measured before BM_SaveEXR runs.
double openExrSaveSeconds[4] = {};

void reportFloatRate(benchmark::State& state, uint32_t channels)
{
    state.counters["MB/s"] =
        benchmark::Counter(double(kExrSide) * kExrSide * channels * sizeof(float) * double(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

void BM_SaveEXRWithOpenExr(benchmark::State& state)
{
    const uint32_t channels = uint32_t(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.exr");
    const std::vector<float> pixels = exrNoise(channels);
    openExrSaveSeconds[channels] = secondsOf([&] { return saveWithOpenExr(pixels, channels, path); }, state);
    reportFloatRate(state, channels);
}

// The row writer given the rows in bands of 64, as the distil gives its maps; "same_bytes" 1
// when the file is OpenEXR's.
void BM_SaveEXR(benchmark::State& state)
{
    const uint32_t channels = uint32_t(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.exr");
    const std::vector<float> pixels = exrNoise(channels);
    constexpr uint32_t band = 64;
    const double seconds = secondsOf(
        [&] {
            ExrRowWriter writer(path, kExrSide, kExrSide, channels);
            for (uint32_t y = 0; y < kExrSide; y += band)
                if (!writer.addRows(pixels.data() + std::size_t(y) * kExrSide * channels, band))
                    return false;
            return writer.finish();
        },
        state);
    reportFloatRate(state, channels);
    if (openExrSaveSeconds[channels] > 0)
        state.counters["vs_openexr"] = openExrSaveSeconds[channels] / seconds;
    const QString reference = dir.filePath("reference.exr");
    state.counters["same_bytes"] =
        saveWithOpenExr(pixels, channels, reference) && fileBytes(path) == fileBytes(reference);
}

} // namespace

BENCHMARK(BM_MemcpyRGBA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRGBA8ToRGBA32F)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRGBA32FToRGBA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePNGWithLibpngAlone)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);
BENCHMARK(BM_SavePNG)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMillisecond)->Iterations(10)->DenseRange(0, 3);
BENCHMARK(BM_SaveEXRWithOpenExr)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(1)->Arg(3);
BENCHMARK(BM_SaveEXR)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(1)->Arg(3);
