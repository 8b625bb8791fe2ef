#include "platform/quelm_engine/src/kernels/Blur.h"

#include "platform/quelm_engine/src/kernels/BoxMean.h"
#include "platform/quelm_engine/src/kernels/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

// Radii below this leave the axis unchanged; above the limit the window already covers
// 2^30 texels, which no larger value changes within float precision.
constexpr double smallestRadius = 1e-6;
constexpr double largestRadius = 1073741824.0; // 2^30

// Floats of one strip of the vertical pass.
constexpr uint32_t stripFloats = boxMeanStripLanes;

// The widest axis loops this processor runs.
void boxMeanAxis(const float* in, std::size_t stride, uint32_t n, uint32_t lanes, double radius, bool wrap,
                 double* prefix, float* out, std::size_t outStride)
{
    static const BoxMeanAxis axis = boxMeanAxis(hostSimdLevel());
    axis(in, stride, n, lanes, radius, wrap, prefix, out, outStride);
}

double usableRadius(double radius)
{
    if (!(radius >= smallestRadius)) // NaN too
        return 0.0;
    return std::min(radius, largestRadius);
}

// Where a pass writes: packed float rows (a plane, or the pixels of a float store), or an
// integer store, quantised as its rows are finished; blocks of results pass through
// `finish` (when set) before they are stored.
struct PassTarget {
    float* packed = nullptr;
    Image* image = nullptr;
    const BlurFinish* finish = nullptr;

    static PassTarget of(Image& output, const BlurFinish* finish)
    {
        const bool floats = output.format() == StorageFormat::RGBAF32 || output.format() == StorageFormat::GrayF32;
        if (floats)
            return {reinterpret_cast<float*>(output.row(0)), nullptr, finish};
        return {nullptr, &output, finish};
    }

    void finishBlock(uint32_t firstRow, uint32_t rows, std::size_t first, uint32_t count, float* values,
                     std::size_t stride) const
    {
        if (finish)
            (*finish)(firstRow, rows, first, count, values, stride);
    }
};

struct PassShape {
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    std::size_t rowFloats() const { return std::size_t(width) * channels; }
};

// The passes read the input's rows in the pass's channel count, converted one row at a time,
// so that no float copy of the whole input is made.
void copyRows(const Image& in, const PassShape& shape, const PassTarget& out)
{
    parallelRows(shape.height, [&](uint32_t first, uint32_t last) {
        const std::size_t rowFloats = shape.rowFloats();
        float* scratch = threadRowScratch(2 * rowFloats);
        for (uint32_t y = first; y < last; ++y) {
            const float* row = viewRowIn(in, y, shape.channels, scratch);
            float* target = out.packed ? out.packed + y * rowFloats : scratch + rowFloats;
            std::memcpy(target, row, rowFloats * sizeof(float));
            out.finishBlock(y, 1, 0, static_cast<uint32_t>(rowFloats), target, rowFloats);
            if (!out.packed)
                storeRow(*out.image, y, target);
        }
    });
}

void horizontalPass(const Image& in, const PassShape& shape, double radius, bool wrap, const PassTarget& out)
{
    const std::size_t rowFloats = shape.rowFloats();
    const uint32_t channels = shape.channels;
    parallelRows(shape.height, [&](uint32_t first, uint32_t last) {
        // The prefix sums (doubles), then a row read and a row written.
        const std::size_t prefixFloats = 2 * (std::size_t(shape.width) + 1) * channels;
        float* scratch = threadRowScratch(prefixFloats + 2 * rowFloats);
        auto* prefix = reinterpret_cast<double*>(scratch);
        float* readRow = scratch + prefixFloats;
        float* writeRow = readRow + rowFloats;
        for (uint32_t y = first; y < last; ++y) {
            const float* source = viewRowIn(in, y, channels, readRow);
            float* target = out.packed ? out.packed + y * rowFloats : writeRow;
            boxMeanAxis(source, channels, shape.width, channels, radius, wrap, prefix, target, channels);
            out.finishBlock(y, 1, 0, static_cast<uint32_t>(rowFloats), target, rowFloats);
            if (!out.packed)
                storeRow(*out.image, y, target);
        }
    });
}

// Strips of columns, each a set of lanes over the rows; into an integer store through a
// strip of results, finished and stored row by row.
void verticalPass(const float* rows, const PassShape& shape, double radius, bool wrap, const PassTarget& out)
{
    const std::size_t rowFloats = shape.rowFloats();
    const uint32_t height = shape.height;
    const auto strips = static_cast<uint32_t>((rowFloats + stripFloats - 1) / stripFloats);
    parallelRows(strips, [&](uint32_t first, uint32_t last) {
        const std::size_t prefixFloats = 2 * (std::size_t(height) + 1) * stripFloats;
        float* scratch = threadRowScratch(prefixFloats + (out.packed ? 0 : std::size_t(height) * stripFloats));
        auto* prefix = reinterpret_cast<double*>(scratch);
        float* strip = scratch + prefixFloats;
        for (uint32_t s = first; s < last; ++s) {
            const std::size_t begin = std::size_t(s) * stripFloats;
            const auto lanes = static_cast<uint32_t>(std::min<std::size_t>(stripFloats, rowFloats - begin));
            if (out.packed) {
                boxMeanAxis(rows + begin, rowFloats, height, lanes, radius, wrap, prefix, out.packed + begin, rowFloats);
                out.finishBlock(0, height, begin, lanes, out.packed + begin, rowFloats);
                continue;
            }
            boxMeanAxis(rows + begin, rowFloats, height, lanes, radius, wrap, prefix, strip, lanes);
            out.finishBlock(0, height, begin, lanes, strip, lanes);
            for (uint32_t y = 0; y < height; ++y)
                storeRowSpan(*out.image, y, begin, lanes, strip + std::size_t(y) * lanes);
        }
    });
}

// in and out distinct. A blur along both axes keeps one plane of floats between the passes.
void blurRows(const Image& in, const PassShape& shape, double radiusX, double radiusY, SampleAddressing addressing,
              const PassTarget& out)
{
    radiusX = usableRadius(radiusX);
    radiusY = usableRadius(radiusY);
    if (radiusX <= 0.0 && radiusY <= 0.0) {
        copyRows(in, shape, out);
        return;
    }
    if (radiusX > 0.0 && radiusY <= 0.0) {
        horizontalPass(in, shape, radiusX, addressing.wrapX, out);
        return;
    }
    FloatPlane between;
    if (radiusX > 0.0) {
        between = FloatPlane(shape.width, shape.height, shape.channels);
        horizontalPass(in, shape, radiusX, addressing.wrapX, {between.data(), nullptr, nullptr});
    } else {
        between = readPlane(in, shape.channels);
    }
    verticalPass(between.data(), shape, radiusY, addressing.wrapY, out);
}

} // namespace

void blurImageInto(const Image& input, Image& output, double radiusX, double radiusY, SampleAddressing addressing,
                   const BlurFinish& finish)
{
    blurRows(input, {output.width(), output.height(), output.channels()}, radiusX, radiusY, addressing,
             PassTarget::of(output, &finish));
}

void renderBlur(const Image& input, Image& output, const BlurSettings& settings)
{
    blurRows(input, {output.width(), output.height(), output.channels()},
             settings.intensity * settings.frame.pixelsPerUnitX(output.width()),
             settings.intensity * settings.frame.pixelsPerUnitY(output.height()), settings.frame.addressing,
             PassTarget::of(output, nullptr));
}

} // namespace Vornik::QuelmCpu
