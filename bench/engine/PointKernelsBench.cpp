// Colour and value kernels of the CPU engine through the shared harness: by storage format,
// side and worker count, with their throughput against the memcpy of the same bytes
// (vs_memcpy) and, at 4096², against the streaming copy (vs_stream). Rows:
// Point<Kernel>/<format>/<side>/threads:<n>. The bounds named below are what perf shows at
// 4096² on a machine with AVX2 and without AVX-512, or (HSL, blends) with AVX-512 on Zen 5 and
// what llvm-mca shows of the AVX2 rows on Zen 3, whose four float pipes they fill.
#include "BenchHarness.h"

#include "platform/quelm_engine/src/kernels/blend/Blend.h"
#include "platform/quelm_engine/src/kernels/point/Curve.h"
#include "platform/quelm_engine/src/kernels/point/DynamicGradient.h"
#include "platform/quelm_engine/src/kernels/point/GradientMap.h"
#include "platform/quelm_engine/src/kernels/point/Hsl.h"
#include "platform/quelm_engine/src/kernels/point/Levels.h"

#include <optional>
#include <string>

namespace {

using namespace Vornik::QuelmCpu;

// The second input of two-input kernels: other values over the whole range, of the first
// input's size and format; made in the first (untimed) run of a case, one kept at a time.
const NodeImage& secondInputLike(const NodeImage& input)
{
    static std::optional<NodeImage> second;
    if (!second || second->width() != input.width() || second->height() != input.height()
        || second->format() != input.format()) {
        second.reset();
        second = Bench::randomImage(input.width(), input.height(), input.format(), 5);
    }
    return *second;
}

void addPoint(const char* family, Bench::KernelBody body, std::vector<StorageFormat> formats = Bench::allFormats(),
              std::string bound = {})
{
    Bench::KernelBench bench;
    bench.family = family;
    bench.body = std::move(body);
    bench.formats = std::move(formats);
    bench.bound = std::move(bound);
    Bench::addKernel(std::move(bench));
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

// Levels and curves on RGBA8 map codes through per-channel byte tables: with AVX2 16 byte
// shuffles and 7 blends per 32 bytes, without it one scalar load per channel of each texel.
const std::string ByteTables = "the per-channel byte-table lookups (16 byte shuffles per 32 bytes with AVX2, a scalar "
                               "load per channel without it)";

const bool registered = [] {
    addPoint("PointLevels", [](const NodeImage& in, NodeImage& out) {
        LevelsSettings settings;
        settings.inLow = {0.1f, 0.1f, 0.1f, 0.0f};
        settings.inHigh = {0.9f, 0.8f, 0.9f, 1.0f};
        settings.inMid = {0.3f, 0.5f, 0.6f, 0.5f};
        renderLevels(in, settings, out);
    }, Bench::allFormats(), ByteTables);
    addPoint("PointHsl", [](const NodeImage& in, NodeImage& out) { renderHsl(in, {0.6f, 0.55f, 0.5f}, out); },
             {StorageFormat::RGBA8, StorageFormat::RGBAF32},
             "the hexcone round trip per texel (about 100 register operations per sixteen texels with AVX-512, "
             "90 per eight with AVX2, three of them divisions, as the result's bits need)");
    addPoint("PointBlendMultiply", [](const NodeImage& in, NodeImage& out) {
        BlendSettings settings;
        settings.mode = BlendMode::Multiply;
        settings.opacity = 0.7f;
        renderBlend(in, secondInputLike(in), settings, out);
    }, Bench::allFormats(), "reading two inputs and converting eight channels' codes to float and four back per texel");
    addPoint("PointBlendSoftLightStraight", [](const NodeImage& in, NodeImage& out) {
        BlendSettings settings;
        settings.mode = BlendMode::SoftLight;
        settings.alpha = BlendAlpha::Straight;
        settings.opacity = 0.7f;
        renderBlend(in, secondInputLike(in), settings, out);
    }, Bench::allFormats(), "both halves of soft light, its square roots and the straight-alpha "
                            "divisions per texel (about 120 register operations per sixteen texels with "
                            "AVX-512, 140 per eight with AVX2), in float as the result's bits need");
    addPoint("PointGradientMap",
             [](const NodeImage& in, NodeImage& out) { renderGradientMap(in, benchGradient(GradientInterpolation::Hermite), out); });
    addPoint("PointCurve", [](const NodeImage& in, NodeImage& out) { renderCurve(&in, benchCurve(), out); },
             Bench::allFormats(), ByteTables);
    addPoint("PointDynamicGradient", [](const NodeImage& in, NodeImage& out) {
        renderDynamicGradient(in, secondInputLike(in), {false, false, 0.5f}, out);
    });
    return true;
}();

} // namespace
