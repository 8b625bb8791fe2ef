#include "platform/quelm_engine/src/kernels/spatial/DirectionalBlur.h"

#include "platform/quelm_engine/src/image/PixelMemory.h"
#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/spatial/TapSums.h"
#include "platform/quelm_engine/src/kernels/spatial/LineSamples.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

struct Tap {
    int64_t dx;
    int64_t dy;
    float weight;
};

double limitOffset(double offset)
{
    constexpr double limit = 1099511627776.0; // 2^40 texels
    return offset >= -limit ? (offset <= limit ? offset : limit) : (offset < -limit ? -limit : 0.0);
}

// The bilinear footprints of all line samples, merged by integer offset and sorted by row:
// a sample at offset (ox, oy) pixels reads texels floor(o) and floor(o) + 1 on each axis.
std::vector<Tap> directionalTaps(const LineSamples& line, double dirX, double dirY)
{
    std::map<std::pair<int64_t, int64_t>, double> merged; // (dy, dx) -> weight
    const double norm = 1.0 / line.weightSum();
    const double start = -0.5 * line.step * (line.count - 1);
    for (uint32_t i = 0; i < line.count; ++i) {
        const double t = start + line.step * i;
        // Offsets stay in int64 range whatever the pixel-size pair (NaN reads as 0).
        const double ox = limitOffset(t * dirX), oy = limitOffset(t * dirY);
        const double fx = std::floor(ox), fy = std::floor(oy);
        const double wx = ox - fx, wy = oy - fy;
        const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
        const double w = line.weight(i) * norm;
        merged[{iy, ix}] += w * (1.0 - wx) * (1.0 - wy);
        merged[{iy, ix + 1}] += w * wx * (1.0 - wy);
        merged[{iy + 1, ix}] += w * (1.0 - wx) * wy;
        merged[{iy + 1, ix + 1}] += w * wx * wy;
    }
    std::vector<Tap> taps;
    for (const auto& [offset, weight] : merged)
        if (weight != 0.0)
            taps.push_back({offset.second, offset.first, static_cast<float>(weight)});
    return taps;
}

// sum[x] += weight * row[address(x + shift)] over a row of `width` texels of `channels`
// floats, in contiguous runs: clamped axes repeat the edge texels, wrapping ones restart
// at 0.
void accumulateShifted(float* sum, const float* row, uint32_t width, uint32_t channels, int64_t shift, float weight,
                       bool wrap)
{
    auto run = [&](uint32_t x0, uint32_t x1, uint32_t source) { // x in [x0, x1) reads source + (x - x0)
        float* target = sum + std::size_t(x0) * channels;
        const float* from = row + std::size_t(source) * channels;
        const std::size_t count = std::size_t(x1 - x0) * channels;
        for (std::size_t i = 0; i < count; ++i)
            target[i] += weight * from[i];
    };
    auto repeat = [&](uint32_t x0, uint32_t x1, uint32_t source) { // x in [x0, x1) reads one texel
        const float* from = row + std::size_t(source) * channels;
        for (uint32_t x = x0; x < x1; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                sum[std::size_t(x) * channels + c] += weight * from[c];
    };
    const auto w = int64_t(width);
    if (wrap) {
        uint32_t x = 0;
        auto source = static_cast<uint32_t>(((shift % w) + w) % w);
        while (x < width) {
            const uint32_t length = std::min(width - x, width - source);
            run(x, x + length, source);
            x += length;
            source = 0;
        }
        return;
    }
    // Clamped: x + shift below 0 reads texel 0, at or past the width the last texel.
    const auto lowEnd = static_cast<uint32_t>(std::clamp<int64_t>(-shift, 0, w));
    const auto highStart = static_cast<uint32_t>(std::clamp<int64_t>(w - shift, lowEnd, w));
    repeat(0, lowEnd, 0);
    if (highStart > lowEnd)
        run(lowEnd, highStart, static_cast<uint32_t>(int64_t(lowEnd) + shift));
    repeat(highStart, width, width - 1);
}


// Row `from` of `width` texels with `margin` texels more on both sides, holding what the
// row's addressing reads there (the wrapped texel, or the edge texel), so that every tap of a
// row reads one contiguous run.
void padRow(const float* from, uint32_t width, uint32_t channels, uint32_t margin, bool wrap, float* to)
{
    std::copy(from, from + std::size_t(width) * channels, to + std::size_t(margin) * channels);
    for (uint32_t k = 0; k < margin; ++k) {
        const uint32_t left = addressTexel(int64_t(k) - margin, width, wrap);
        const uint32_t right = addressTexel(int64_t(width) + k, width, wrap);
        std::copy(from + std::size_t(left) * channels, from + std::size_t(left + 1) * channels,
                  to + std::size_t(k) * channels);
        std::copy(from + std::size_t(right) * channels, from + std::size_t(right + 1) * channels,
                  to + std::size_t(margin + width + k) * channels);
    }
}

// Padded rows a band of taps reaches from below its lowest to its highest row offset.
constexpr int64_t maxWindowRows = 1024;

} // namespace

void renderDirectionalBlur(const NodeImage& input, NodeImage& output, const DirectionalBlurSettings& settings)
{
    const uint32_t width = output.width(), height = output.height();
    const SpatialFrame& frame = settings.frame;
    const double px = frame.pixelsPerUnitX(width), py = frame.pixelsPerUnitY(height);
    const LineSamples line = LineSamples::along(settings.intensity * px, width, height);
    const uint32_t channels = output.channels();
    if (line.count == 1) {
        storePlane(readPlane(input, channels), output);
        return;
    }
    const double angle = 2.0 * std::numbers::pi * settings.angle;
    const std::vector<Tap> taps = directionalTaps(line, std::cos(angle), std::sin(angle) * (py / px));

    const std::size_t rowFloats = std::size_t(width) * channels;
    int64_t reach = 0, lowest = 0, highest = 0;
    for (const Tap& tap : taps) {
        reach = std::max(reach, tap.dx < 0 ? -tap.dx : tap.dx);
        lowest = std::min(lowest, tap.dy);
        highest = std::max(highest, tap.dy);
    }
    const int64_t window = highest - lowest + 1;
    if (reach <= int64_t(width) && window <= maxWindowRows) {
        // Each worker keeps the padded source rows its current output row reaches in a ring
        // (one new row per output row, read from the input's rows), and every tap reads a run
        // of one of them. Finished rows go straight into the output.
        const auto margin = uint32_t(reach);
        const std::size_t paddedFloats = (std::size_t(width) + 2 * margin) * channels;
        std::vector<float> weights(taps.size());
        for (std::size_t t = 0; t < taps.size(); ++t)
            weights[t] = taps[t].weight;
        const TapSum sum = tapSum(hostSimdLevel());
        // A block of rows pads `window` rows before its first output row, then one a row: blocks
        // a few windows long keep that start-up small, while still giving every worker a few.
        const auto workers = std::max(1u, parallelWorkers());
        const auto grain = uint32_t(std::clamp<int64_t>(4 * window, 8, std::max<int64_t>(8, height / (4 * workers))));
        const std::size_t strip = std::max<std::size_t>(64, (std::size_t(64) << 10) / std::size_t(window) / 64 * 64);
        parallelRows(height, [&](uint32_t first, uint32_t last) {
            // In pixel memory, whose blocks are handed out again: a fresh ring would be zeroed by
            // the system page by page. Every slot is padded before a tap reads it.
            const std::unique_ptr<float[], FreePixels> ring(
                reinterpret_cast<float*>(allocatePixels(std::size_t(window) * paddedFloats * sizeof(float))));
            if (!ring)
                throw std::bad_alloc();
            const auto slot = [&](int64_t row) { return ring.get() + std::size_t(((row % window) + window) % window) * paddedFloats; };
            std::vector<const float*> from(taps.size()), shifted(taps.size());
            float* const readRow = threadRowScratch(2 * rowFloats);
            float* const writeRow = readRow + rowFloats;
            int64_t padded = int64_t(first) + lowest; // rows below this one are in the ring
            for (uint32_t y = first; y < last; ++y) {
                for (; padded <= int64_t(y) + highest; ++padded)
                    padRow(viewRowIn(input, addressTexel(padded, height, frame.addressing.wrapY), channels, readRow),
                           width, channels, margin, frame.addressing.wrapX, slot(padded));
                for (std::size_t t = 0; t < taps.size(); ++t)
                    from[t] = slot(int64_t(y) + taps[t].dy) + std::size_t(int64_t(margin) + taps[t].dx) * channels;
                // In strips whose runs in the window's rows stay in the second-level cache, so
                // that the taps sharing a source row read it from there.
                float* target = targetRow(output, y, writeRow);
                for (std::size_t x0 = 0; x0 < rowFloats; x0 += strip) {
                    for (std::size_t t = 0; t < taps.size(); ++t)
                        shifted[t] = from[t] + x0;
                    sum(shifted.data(), weights.data(), taps.size(), target + x0, std::min(strip, rowFloats - x0));
                }
                commitRow(output, y, target);
            }
        }, grain);
        return;
    }
    const FloatPlane source = readPlane(input, channels);
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        float* scratch = threadRowScratch(rowFloats);
        for (uint32_t y = first; y < last; ++y) {
            float* sum = targetRow(output, y, scratch);
            std::fill(sum, sum + rowFloats, 0.0f);
            for (const Tap& tap : taps) {
                const uint32_t sy = addressTexel(int64_t(y) + tap.dy, height, frame.addressing.wrapY);
                accumulateShifted(sum, source.row(sy), width, channels, tap.dx, tap.weight, frame.addressing.wrapX);
            }
            commitRow(output, y, sum);
        }
    });
}

} // namespace Vornik::QuelmCpu
