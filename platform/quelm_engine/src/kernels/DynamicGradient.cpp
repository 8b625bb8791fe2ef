/*
 * Recolours an image through one row or column of a gradient image. That line is first sampled
 * into a table, one entry per gradient texel. Then mapGray passes in runs of gray values, and each
 * becomes a position in the table, blended from two neighbouring entries. The table is only read
 * during that pass.
 */
#include "platform/quelm_engine/src/kernels/DynamicGradient.h"

#include "platform/quelm_engine/src/image/ImageSampler.h"
#include "platform/quelm_engine/src/kernels/GradientMap.h"
#include "platform/quelm_engine/src/kernels/GrayMap.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <xmmintrin.h>

namespace Vornik::QuelmCpu {

void renderDynamicGradient(const Image& input, const Image& gradient, const DynamicGradientSettings& settings,
                           Image& output)
{
    // Bilinear sampling is separable: interpolate across the fixed coordinate once, then
    // every texel only interpolates between two neighbours of that line.
    const uint32_t length = settings.column ? gradient.height() : gradient.width();
    std::vector<Texel> line(length);
    for (uint32_t i = 0; i < length; ++i) {
        // Texel centres: a length of 4 samples at 0.125, 0.375, 0.625 and 0.875.
        const double along = (i + 0.5) / length;
        line[i] = settings.column
                      ? sampleImage(gradient, settings.coordinate, along, SampleFilter::Bilinear, {})
                      : sampleImage(gradient, along, settings.coordinate, SampleFilter::Bilinear, {});
    }
    const bool repeat = settings.repeat;
    mapGray(input, output, [&](const float* gray, float* out, uint32_t count, uint32_t channels) {
        const float last = static_cast<float>(length - 1);
        for (uint32_t i = 0; i < count; ++i) {
            const float t = gradientCoordinate(gray[i], repeat);
            // s lies in [-0.5, length - 0.5]; max(-0.5, min(., length)) also sends NaN there.
            const float s = std::max(-0.5f, std::min(t * static_cast<float>(length) - 0.5f, last + 0.5f));
            // The cast truncates toward zero, so negative s needs its own base of -1 to keep f in
            // [0, 1). With length 4, t = 0.5 gives s = 1.5, halfway between entries 1 and 2; t = 0
            // gives s = -0.5, where both indices clamp to entry 0.
            const float base = s < 0.0f ? -1.0f : static_cast<float>(static_cast<int32_t>(s));
            const float f = s - base;
            const auto i0 = static_cast<uint32_t>(std::max(base, 0.0f));
            const auto i1 = static_cast<uint32_t>(std::min(base + 1.0f, last));
            // The four channels' a + f (b - a) in one register.
            const __m128 a = _mm_loadu_ps(line[i0].data());
            const __m128 texel = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(f), _mm_sub_ps(_mm_loadu_ps(line[i1].data()), a)));
            float* o = out + static_cast<std::size_t>(i) * channels;
            if (channels == 4) {
                _mm_storeu_ps(o, texel);
            } else {
                // Here out has one float per texel, so the four-float store needs a local.
                Texel t;
                _mm_storeu_ps(t.data(), texel);
                o[0] = grayOfColor(t);
            }
        }
    });
}

} // namespace Vornik::QuelmCpu
