#include "platform/quelm_engine/src/kernels/point/Hsl.h"

#include "platform/quelm_engine/src/kernels/point/HslLanes.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace Vornik::QuelmCpu {

namespace {

// Every candidate computed and selected, without data-dependent branches: hues change from
// texel to texel. adjustHslLanes (HslLanes.h) is the same computation on four or eight texels.

void adjustTexels(float* red, float* green, float* blue, uint32_t count, HslShift shift)
{
    for (uint32_t i = 0; i < count; ++i) {
        const float r = std::min(std::max(red[i], 0.0f), 1.0f);
        const float g = std::min(std::max(green[i], 0.0f), 1.0f);
        const float b = std::min(std::max(blue[i], 0.0f), 1.0f);
        const float hi = std::max(r, std::max(g, b));
        const float lo = std::min(r, std::min(g, b));
        const float chroma = hi - lo;
        const float l = 0.5f * (hi + lo);
        const bool achromatic = !(chroma > 0.0f);
        // Divisions by denominators kept above 0, then selected: no branch around them.
        const float anyInverse = 1.0f / std::max(chroma, 1e-30f);
        const float inverseChroma = achromatic ? 0.0f : anyInverse;
        const float denominator = l > 0.5f ? 2.0f - hi - lo : hi + lo;
        const float anySaturation = chroma / std::max(denominator, 1e-30f);
        const float s = achromatic ? 0.0f : anySaturation;
        // Hue in sixths of a turn: the sector of the largest component.
        const float fromRed = (g - b) * inverseChroma;
        const float fromGreen = (b - r) * inverseChroma + 2.0f;
        const float fromBlue = (r - g) * inverseChroma + 4.0f;
        float sixths = hi == r ? fromRed : (hi == g ? fromGreen : fromBlue);
        sixths = sixths < 0.0f ? sixths + 6.0f : sixths;
        // The shift lies in [0, 1): one conditional turn keeps fract() without a floor.
        float h2 = sixths / 6.0f + shift.hue;
        h2 = h2 >= 1.0f ? h2 - 1.0f : h2;
        const float s2 = std::min(std::max(s + shift.saturation, 0.0f), 1.0f);
        const float l2 = std::min(std::max(l + shift.lightness, 0.0f), 1.0f);
        // Back to RGB: component n (0 red, 8 green, 4 blue) = l - a max(-1, min(k - 3, 9 - k, 1)),
        // k = (n + 12 h) mod 12, a = s min(l, 1 - l).
        const float a = s2 * std::min(l2, 1.0f - l2);
        const float twelfths = 12.0f * h2;
        const auto component = [&](float offset) {
            float k = offset + twelfths;
            k = k >= 12.0f ? k - 12.0f : k;
            return l2 - a * std::max(-1.0f, std::min(std::min(k - 3.0f, 9.0f - k), 1.0f));
        };
        red[i] = component(0.0f);
        green[i] = component(8.0f);
        blue[i] = component(4.0f);
    }
}

// The texels of a colour row in place: groups of texels transposed into channel registers
// (eight at a time where the processor has AVX2, then four), the rest (fewer than four)
// through channel arrays.
void adjustRow(float* rgba, uint32_t width, HslShift shift, HslGroupAdjuster groups)
{
    uint32_t x = groups(rgba, width, shift);
    x += adjustHslGroupsSse2(rgba + 4 * std::size_t(x), width - x, shift);
    float red[4], green[4], blue[4];
    const uint32_t count = width - x;
    float* texels = rgba + 4 * static_cast<std::size_t>(x);
    for (uint32_t i = 0; i < count; ++i) {
        red[i] = texels[4 * i];
        green[i] = texels[4 * i + 1];
        blue[i] = texels[4 * i + 2];
    }
    adjustTexels(red, green, blue, count, shift);
    for (uint32_t i = 0; i < count; ++i) {
        texels[4 * i] = red[i];
        texels[4 * i + 1] = green[i];
        texels[4 * i + 2] = blue[i];
    }
}

} // namespace

uint32_t adjustHslGroupsSse2(float* rgba, uint32_t width, HslShift shift)
{
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        float* t = rgba + 4 * static_cast<std::size_t>(x);
        __m128 r = _mm_loadu_ps(t), g = _mm_loadu_ps(t + 4), b = _mm_loadu_ps(t + 8), a = _mm_loadu_ps(t + 12);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        Lanes4 red = r, green = g, blue = b;
        adjustHslLanes(red, green, blue, shift);
        r = red;
        g = green;
        b = blue;
        _MM_TRANSPOSE4_PS(r, g, b, a);
        _mm_storeu_ps(t, r);
        _mm_storeu_ps(t + 4, g);
        _mm_storeu_ps(t + 8, b);
        _mm_storeu_ps(t + 12, a);
    }
    return x;
}

void renderHsl(const NodeImage& input, const HslSettings& settings, NodeImage& output)
{
    const uint32_t width = output.width();
    // The shift as a fraction of a turn in [0, 1), once per image.
    const HslShift shift{settings.hue - 0.5f - std::floor(settings.hue - 0.5f), 2.0f * (settings.saturation - 0.5f),
                         2.0f * (settings.lightness - 0.5f)};
    // RGBA8 into RGBA8 from codes to codes where the processor has the lanes for it.
    const HslCodeAdjuster codes = hslCodeAdjuster(hostSimdLevel(SimdLevel::Avx512));
    if (codes != nullptr && input.format() == StorageFormat::RGBA8 && output.format() == StorageFormat::RGBA8) {
        parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
            for (uint32_t y = first; y < last; ++y)
                codes(input.row(y), output.row(y), width, shift);
        });
        return;
    }
    const HslGroupAdjuster groups = hslGroupAdjuster(hostSimdLevel());
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        // Loaded straight into float output rows and adjusted there.
        float* const scratch = threadRowScratch(4 * static_cast<std::size_t>(width));
        for (uint32_t y = first; y < last; ++y) {
            float* rgba = targetRow(output, y, scratch);
            loadColorRow(input, y, rgba);
            adjustRow(rgba, width, shift, groups);
            commitRow(output, y, rgba);
        }
    });
}

} // namespace Vornik::QuelmCpu
