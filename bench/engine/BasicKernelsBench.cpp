// Uniform colour, channel shuffle, grayscale conversion and distance through the shared harness
// (by storage format, side and worker count, against the memcpy of the same bytes). Distance
// runs at 512² and 2048² on a sparse random mask with the same density at both sides: its
// linear passes should take about 16 times as long at 2048² as at 512² (counter time_vs_512
// of the 2048² rows, measured in the same run), and no more than 18.
#include "BenchHarness.h"

#include "platform/quelm_engine/src/kernels/point/ChannelShuffle.h"
#include "platform/quelm_engine/src/kernels/spatial/Distance.h"
#include "platform/quelm_engine/src/kernels/point/GrayscaleConversion.h"
#include "platform/quelm_engine/src/kernels/point/UniformColor.h"

#include <map>
#include <optional>
#include <random>

namespace {

using namespace Vornik::QuelmCpu;

// Channel shuffle's second input, of the first one's size and format. The shuffle's cost
// does not depend on the values, so it is one colour, filled as fast as a memcpy: it is made
// inside the first timed run of a case (the harness has no set-up outside the clock), and
// one is kept at a time, so the 4096² float cases do not hold every format's image at once.
const NodeImage& secondInputLike(const NodeImage& input)
{
    static std::optional<NodeImage> second;
    if (!second || second->width() != input.width() || second->height() != input.height()
        || second->format() != input.format()) {
        second.reset();
        second = NodeImage::create(input.width(), input.height(), input.format());
        renderUniformColor(*second, {{0.9f, 0.4f, 0.1f, 0.6f}});
    }
    return *second;
}

// Gray inputs come out as the colour store of their depth, colour ones as they are.
StorageFormat colorOf(StorageFormat format)
{
    switch (format) {
    case StorageFormat::Gray16: return StorageFormat::RGBA8;
    case StorageFormat::GrayF32: return StorageFormat::RGBAF32;
    default: return format;
    }
}

// The gray store of the input's depth: 8- and 16-bit to Gray16, float to GrayF32.
StorageFormat grayOf(StorageFormat format)
{
    return format == StorageFormat::GrayF32 || format == StorageFormat::RGBAF32 ? StorageFormat::GrayF32
                                                                                : StorageFormat::Gray16;
}

// One source per `sourceSpacing`² pixels on average, at random places.
constexpr uint32_t sourceSpacing = 32;

NodeImage sparseMask(uint32_t side)
{
    NodeImage mask = *NodeImage::create(side, side, StorageFormat::GrayF32);
    std::mt19937 random(side);
    std::uniform_int_distribution<uint32_t> coordinate(0, side - 1);
    const uint32_t sources = side / sourceSpacing * (side / sourceSpacing);
    for (uint32_t n = 0; n < sources; ++n)
        mask.setChannel(coordinate(random), coordinate(random), 0, 1.0f);
    return mask;
}

// The masks, made when the program starts: outside the clock, and small (17 MB).
const std::map<uint32_t, NodeImage>& sparseMasks()
{
    static const std::map<uint32_t, NodeImage> masks = [] {
        std::map<uint32_t, NodeImage> made;
        for (uint32_t side : {512u, 2048u})
            made.emplace(side, sparseMask(side));
        return made;
    }();
    return masks;
}

void addBasic(const char* family, Bench::KernelBody body, std::function<StorageFormat(StorageFormat)> outputFormat = {})
{
    Bench::KernelBench bench;
    bench.family = family;
    bench.body = std::move(body);
    bench.outputFormat = std::move(outputFormat);
    Bench::addKernel(std::move(bench));
}

// Distance of the sparse mask into GrayF32 on a wrapping image with a reach of 10 reference
// units (a 256-unit side), at 512² and 2048².
void addDistance(const char* family, DistanceMetric metric)
{
    Bench::KernelBench bench;
    bench.family = family;
    bench.formats = {StorageFormat::GrayF32};
    bench.sides = {512, 2048};
    bench.timeReferenceSide = 512;
    bench.body = [metric](const NodeImage&, NodeImage& out) {
        DistanceSettings settings;
        settings.metric = metric;
        settings.px = settings.py = out.width() / 256.0;
        settings.wrapX = settings.wrapY = true;
        renderDistance(sparseMasks().at(out.width()), nullptr, out, settings);
    };
    Bench::addKernel(std::move(bench));
}

const bool registered = [] {
    addBasic("BasicUniformColor", [](const NodeImage&, NodeImage& out) { renderUniformColor(out, {{0.2f, 0.5f, 0.7f, 0.9f}}); });
    // Red and green from the first input, blue and alpha from the second one's green and red.
    addBasic(
        "BasicChannelShuffle",
        [](const NodeImage& in, NodeImage& out) { renderChannelShuffle(in, secondInputLike(in), out, {{0, 1, 5, 4}}); },
        colorOf);
    addBasic(
        "BasicGrayscaleConversion",
        [](const NodeImage& in, NodeImage& out) {
            renderGrayscaleConversion(in, out, {{0.3f, 0.59f, 0.11f, 0.0f}, true, 0.25f});
        },
        grayOf);
    sparseMasks();
    addDistance("BasicDistanceEuclidean", DistanceMetric::Euclidean);
    addDistance("BasicDistanceManhattan", DistanceMetric::Manhattan);
    addDistance("BasicDistanceChebyshev", DistanceMetric::Chebyshev);
    return true;
}();

} // namespace
