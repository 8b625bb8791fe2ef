#include "platform/quelm_engine/src/kernels/DirectionalBlur.h"

#include "platform/quelm_engine/src/kernels/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/LineSamples.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <map>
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

} // namespace

void renderDirectionalBlur(const Image& input, Image& output, const DirectionalBlurSettings& settings)
{
    const uint32_t width = output.width(), height = output.height();
    const SpatialFrame& frame = settings.frame;
    const double px = frame.pixelsPerUnitX(width), py = frame.pixelsPerUnitY(height);
    const LineSamples line = LineSamples::along(settings.intensity * px, width, height);
    const FloatPlane source = readPlane(input, output.channels());
    if (line.count == 1) {
        storePlane(source, output);
        return;
    }
    const double angle = 2.0 * std::numbers::pi * settings.angle;
    const std::vector<Tap> taps = directionalTaps(line, std::cos(angle), std::sin(angle) * (py / px));

    const uint32_t channels = source.channels;
    FloatPlane result = outputPlane(output);
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y) {
            float* sum = result.row(y);
            std::fill(sum, sum + result.rowFloats(), 0.0f);
            for (const Tap& tap : taps) {
                const uint32_t sy = addressTexel(int64_t(y) + tap.dy, height, frame.addressing.wrapY);
                accumulateShifted(sum, source.row(sy), width, channels, tap.dx, tap.weight, frame.addressing.wrapX);
            }
        }
    });
    storePlane(result, output);
}

} // namespace Vornik::QuelmCpu
