/*
 * Decides whether a box blur of RGBA8 codes can be summed exactly in doubles, and runs such a blur
 * on one band of rows. The fit tests bound the sums by the floats the codes load as, and the
 * column test builds on the row test. They need the whole image's size, so callers ask them before
 * handing over bands, which are not checked again here. The blur then splits the columns among the
 * workers, who share one read-only table of sample positions.
 */
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanExact.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// The least and the most of the floats above 0 that the 256 codes load as (RowAccess).
struct CodeRange {
    double least;
    double most;
};

const CodeRange& codeRange()
{
    static const CodeRange range = [] {
        alignas(64) static uint8_t codes[256];
        for (uint32_t code = 0; code < 256; ++code)
            codes[code] = static_cast<uint8_t>(code);
        float loaded[256];
        // The 256 codes pass as one row of 64 four-channel texels through the row loader itself,
        // so the bounds are those of the loaded floats.
        loadRow(*NodeImage::view(64, 1, StorageFormat::RGBA8, codes), 0, loaded);
        CodeRange r{std::numeric_limits<double>::infinity(), 0.0};
        // 0 is a multiple of every quantum, so it must not lower the least value.
        for (const float value : loaded)
            if (value > 0.0f)
                r.least = std::min<double>(r.least, value), r.most = std::max<double>(r.most, value);
        return r;
    }();
    return range;
}

// 2^53 times the quantum of which every float of at least `least` is a multiple: sums of such
// values stay exact in doubles up to there.
double exactSumsUpTo(double least)
{
    // For a least value near 1/255, ilogb gives -8, the quantum is 2^-31 and the limit 2^22.
    return std::ldexp(1.0, 53 + std::ilogb(least) - 23);
}

bool wholeWindow(double radius, uint32_t side)
{
    // A radius of 256 needs a side of at least 513.
    return radius >= 1.0 && radius == std::floor(radius) && 2.0 * radius + 1.0 <= side;
}

} // namespace

bool exactRowMeansFit(uint32_t width, double radiusX)
{
    const CodeRange& codes = codeRange();
    return wholeWindow(radiusX, width) && double(width) * codes.most <= exactSumsUpTo(codes.least);
}

ExactRowMeansLoop exactRowMeans(SimdLevel level)
{
    return level == SimdLevel::Avx2 ? exactRowMeansAvx2() : exactRowMeansSse2();
}

bool exactBoxMeanFits(uint32_t width, uint32_t height, double radiusX, double radiusY)
{
    if (!exactRowMeansFit(width, radiusX) || !wholeWindow(radiusY, height))
        return false;
    const CodeRange& codes = codeRange();
    const double scale = BoxMeanOf::axisWindow(radiusX).scale;
    // Rounded to float as the horizontal means are, since the columns add those floats.
    const auto leastMean = static_cast<float>(codes.least * scale);
    const auto mostMean = static_cast<float>((2.0 * radiusX + 1.0) * codes.most * scale);
    // The test for 0 comes first because ilogb of 0 yields no usable exponent.
    return leastMean > 0.0f && double(height) * mostMean <= exactSumsUpTo(leastMean);
}

void exactBoxMeanOfWindow(const NodeImage& window, NodeImage& out, double radiusX, double radiusY, bool wrapX)
{
    const auto rx = static_cast<uint32_t>(radiusX), ry = static_cast<uint32_t>(radiusY);
    const uint32_t width = out.width(), windowX = 2 * rx + 1;
    const std::vector<uint32_t> samples = BoxMeanOf::windowSamples(width, rx, wrapX);
    const double scaleX = BoxMeanOf::axisWindow(radiusX).scale, scaleY = BoxMeanOf::axisWindow(radiusY).scale;
    // Each span slides its sums along the 2 rx texels beside it as well: two spans a worker.
    const uint32_t spans = std::clamp(width / std::max(64u, windowX), 1u, 2 * std::max(1u, parallelWorkers()));
    static const ExactBoxMeanSpanLoop blurSpan =
        hostSimdLevel() == SimdLevel::Avx2 ? exactBoxMeanSpanAvx2() : exactBoxMeanSpanSse2();
    parallelRows(spans, [&](uint32_t firstSpan, uint32_t lastSpan) {
        for (uint32_t span = firstSpan; span < lastSpan; ++span) {
            // The 64-bit product cannot overflow, and each span ends where the next begins: 1000
            // columns in 3 spans split at 333 and 666.
            const auto begin = static_cast<uint32_t>(uint64_t(span) * width / spans);
            const auto end = static_cast<uint32_t>(uint64_t(span + 1) * width / spans);
            blurSpan({begin, end, samples.data(), rx, ry, scaleX, scaleY}, window, out);
        }
    }, 1);
}

} // namespace Vornik::QuelmCpu
