/*
 * Blends a source image over a destination, row by row in parallel bands, working in floats
 * throughout. For each row both inputs are loaded, an opacity per pixel is built, the blend mode
 * gives f(d, s) per value, and the result is mixed with the destination by that opacity and, for
 * colour, the alpha rule. The output image alone sets the size and decides between colour and
 * gray, so the inputs are expected to match its size. Nothing is clamped between the steps; values
 * reach the row store as they are.
 */
#include "platform/quelm_engine/src/kernels/Blend.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// Square roots four at a time: sqrtps rounds as sqrtss does, and a plain std::sqrt loop
// does not vectorise (it keeps errno for negative arguments).
void squareRoots(const float* values, float* roots, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(roots + i, _mm_sqrt_ps(_mm_loadu_ps(values + i)));
    for (; i < count; ++i)
        roots[i] = std::sqrt(values[i]);
}

// Soft light with both branches computed and selected, so that the loop vectorises; the
// roots of d are taken beforehand into f, which this overwrites.
void softLight(const float* d, const float* s, float* f, std::size_t count)
{
    squareRoots(d, f, count);
    for (std::size_t i = 0; i < count; ++i) {
        const float dark = d[i] - (1.0f - 2.0f * s[i]) * d[i] * (1.0f - d[i]);
        // The two pieces meet at d = 0.25: ((4 - 12) x 0.25 + 4) x 0.25 = 0.5, the root of 0.25. A
        // negative d has a NaN root but takes the polynomial, so the NaN is not selected.
        const float g = d[i] <= 0.25f ? ((16.0f * d[i] - 12.0f) * d[i] + 4.0f) * d[i] : f[i];
        const float light = d[i] + (2.0f * s[i] - 1.0f) * (g - d[i]);
        // f[i] still holds the root until this write, so g must be read first. At s = 0.5 both
        // branches give d.
        f[i] = s[i] <= 0.5f ? dark : light;
    }
}

// f(d, s) over count values; the switch stays outside the loops.
void applyMode(BlendMode mode, const float* d, const float* s, float* f, std::size_t count)
{
    // For colour the rows are interleaved, so alpha goes through the mode like any other channel;
    // the alpha rule decides later whether that value is used.
    switch (mode) {
    case BlendMode::Copy:
    case BlendMode::Switch:
        std::copy(s, s + count, f);
        break;
    case BlendMode::Add:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] + s[i];
        break;
    case BlendMode::Subtract:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] - s[i];
        break;
    case BlendMode::Multiply:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] * s[i];
        break;
    case BlendMode::AddSub:
        // A source of 0.5 leaves d unchanged; 0 and 1 shift it by -1 and +1.
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] + 2.0f * s[i] - 1.0f;
        break;
    case BlendMode::Max:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = std::max(d[i], s[i]);
        break;
    case BlendMode::Min:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = std::min(d[i], s[i]);
        break;
    case BlendMode::Divide:
        // Division by zero is defined here: 0 / 0 gives 0, any other d over 0 gives 1, so no
        // infinity comes from a zero divisor.
        for (std::size_t i = 0; i < count; ++i)
            f[i] = s[i] != 0.0f ? d[i] / s[i] : (d[i] == 0.0f ? 0.0f : 1.0f);
        break;
    case BlendMode::Overlay:
        // Both branches give s at d = 0.5, so there is no step where they switch.
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] < 0.5f ? 2.0f * d[i] * s[i] : 1.0f - 2.0f * (1.0f - d[i]) * (1.0f - s[i]);
        break;
    case BlendMode::Screen:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = 1.0f - (1.0f - d[i]) * (1.0f - s[i]);
        break;
    case BlendMode::SoftLight:
        softLight(d, s, f, count);
        break;
    }
}

inline float lerp(float a, float b, float t)
{
    return a + t * (b - a);
}

// op per pixel of row y: opacity x the opacity image's gray x the mask.
void opacityRow(const BlendSettings& settings, uint32_t width, uint32_t height, uint32_t y, float* op,
                float* scratch)
{
    std::fill(op, op + width, settings.opacity);
    if (settings.opacityImage != nullptr) {
        loadGrayRow(*settings.opacityImage, y, scratch);
        for (uint32_t x = 0; x < width; ++x)
            op[x] *= scratch[x];
    }
    if (settings.rectangle) {
        const BlendRectangle& r = *settings.rectangle;
        // Pixels are tested at their centres, with left and top inclusive, right and bottom
        // exclusive. At width 4, left 0.25 and right 0.75 keep the centres 0.375 and 0.625,
        // columns 1 and 2; rectangles sharing an edge never both take a pixel.
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
        const bool rowInside = v >= r.top && v < r.bottom;
        for (uint32_t x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            if (!rowInside || u < r.left || u >= r.right)
                op[x] = 0.0f;
        }
    }
    if (settings.coverage != nullptr) {
        // The mask is packed floats, one per output pixel, with rows exactly width apart.
        const float* coverage = settings.coverage + static_cast<std::size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x)
            op[x] *= coverage[x];
    }
}

// Takes four interleaved floats per pixel in d, s, f and out, but one opacity per pixel in op. f
// may be null for Premultiplied only, the one rule that does not read it.
void combineColor(BlendAlpha alpha, const float* d, const float* s, const float* f, const float* op, float* out,
                  uint32_t width)
{
    switch (alpha) {
    case BlendAlpha::SourceAlpha:
        for (uint32_t x = 0; x < width; ++x) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const float k = op[x] * s[i + 3];
            for (uint32_t c = 0; c < 3; ++c)
                out[i + c] = lerp(d[i + c], f[i + c], k);
            // Alpha moves towards 1 by k and ignores the mode's result: 0.5 with k = 0.5 gives
            // 0.75.
            out[i + 3] = d[i + 3] + k * (1.0f - d[i + 3]);
        }
        break;
    case BlendAlpha::IgnoreAlpha:
        for (uint32_t x = 0; x < width; ++x) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            // Source alpha does not weight the mix here; alpha itself is blended by the mode as a
            // fourth channel.
            for (uint32_t c = 0; c < 4; ++c)
                out[i + c] = lerp(d[i + c], f[i + c], op[x]);
        }
        break;
    case BlendAlpha::Straight:
        for (uint32_t x = 0; x < width; ++x) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const float k = op[x] * s[i + 3];
            const float da = d[i + 3];
            const float a = k + da * (1.0f - k);
            // Divided by a stand-in where a = 0 and then replaced: no branch around the division.
            const bool covered = a != 0.0f;
            const float divisor = covered ? a : 1.0f;
            const float keep = (1.0f - k) * da;
            const auto channel = [&](uint32_t c) {
                // The weights of s, f and d add up to a, so the division normalises them. With k =
                // 0.5 and da = 0.5 each weighs 0.25 and a is 0.75. Where the destination is
                // transparent, f has no weight and the plain source colour shows.
                const float rgb = (k * ((1.0f - da) * s[i + c] + da * f[i + c]) + keep * d[i + c]) / divisor;
                return covered ? rgb : 0.0f;
            };
            out[i] = channel(0);
            out[i + 1] = channel(1);
            out[i + 2] = channel(2);
            out[i + 3] = a;
        }
        break;
    case BlendAlpha::Premultiplied:
        for (uint32_t x = 0; x < width; ++x) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            // The source colour is taken as already multiplied by its alpha, so only the opacity
            // scales it.
            const float keep = 1.0f - op[x] * s[i + 3];
            for (uint32_t c = 0; c < 4; ++c)
                out[i + c] = op[x] * s[i + c] + keep * d[i + c];
        }
        break;
    }
}

} // namespace

void renderBlend(const Image& destination, const Image& source, const BlendSettings& settings, Image& output)
{
    const uint32_t width = output.width();
    const uint32_t height = output.height();
    const uint32_t channels = output.channels();
    const bool color = channels == 4;
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        const std::size_t count = static_cast<std::size_t>(width) * channels;
        // Allocated once per band and reused for its rows; no band shares them, and a row depends
        // on the same row of the inputs only, so bands can run in any order.
        std::vector<float> d(count), s(count), f(count), out(count), op(width), scratch(width);
        for (uint32_t y = first; y < last; ++y) {
            if (color) {
                loadColorRow(destination, y, d.data());
                loadColorRow(source, y, s.data());
            } else {
                loadGrayRow(destination, y, d.data());
                loadGrayRow(source, y, s.data());
            }
            opacityRow(settings, width, height, y, op.data(), scratch.data());
            // This rule bypasses the blend mode altogether. A gray output never comes here: it
            // applies the mode and mixes by opacity, whatever the alpha setting.
            if (color && settings.alpha == BlendAlpha::Premultiplied) {
                combineColor(settings.alpha, d.data(), s.data(), nullptr, op.data(), out.data(), width);
            } else {
                applyMode(settings.mode, d.data(), s.data(), f.data(), count);
                if (color) {
                    combineColor(settings.alpha, d.data(), s.data(), f.data(), op.data(), out.data(), width);
                } else {
                    for (uint32_t x = 0; x < width; ++x)
                        out[x] = lerp(d[x], f[x], op[x]);
                }
            }
            storeRow(output, y, out.data());
        }
    });
}

} // namespace Vornik::QuelmCpu
