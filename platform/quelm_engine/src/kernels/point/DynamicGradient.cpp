#include "platform/quelm_engine/src/kernels/point/DynamicGradient.h"

#include "platform/quelm_engine/src/image/ImageSampler.h"
#include "platform/quelm_engine/src/kernels/point/GradientLanes.h"
#include "platform/quelm_engine/src/kernels/point/GradientMap.h"
#include "platform/quelm_engine/src/kernels/point/GrayMap.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <emmintrin.h>

namespace Vornik::QuelmCpu {

void renderDynamicGradient(const NodeImage& input, const NodeImage& gradient, const DynamicGradientSettings& settings,
                           NodeImage& output)
{
    // Bilinear sampling is separable: interpolate across the fixed coordinate once, then
    // every texel only interpolates between two neighbours of that line.
    const uint32_t length = settings.column ? gradient.height() : gradient.width();
    // The line is sampled on the workers: as wide as the image, it is a serial pass of about
    // the cost of mapping a 16-bit table.
    std::vector<Texel> line(length);
    parallelRows(length, [&](uint32_t first, uint32_t end) {
        for (uint32_t i = first; i < end; ++i) {
            const double along = (i + 0.5) / length;
            line[i] = settings.column
                          ? sampleImage(gradient, settings.coordinate, along, SampleFilter::Bilinear, {})
                          : sampleImage(gradient, along, settings.coordinate, SampleFilter::Bilinear, {});
        }
    }, 64);
    const bool repeat = settings.repeat;
    const float last = static_cast<float>(length - 1);
    // The texel between line[i0] and line[i1] at fraction f: the four channels' a + f (b - a)
    // in one register; gray outputs take its (r + g + b) / 3.
    const auto store = [&](uint32_t i0, uint32_t i1, float f, float* o, uint32_t channels) {
        const __m128 a = _mm_loadu_ps(line[i0].data());
        const __m128 texel = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(f), _mm_sub_ps(_mm_loadu_ps(line[i1].data()), a)));
        if (channels == 4) {
            _mm_storeu_ps(o, texel);
        } else {
            Texel t;
            _mm_storeu_ps(t.data(), texel);
            o[0] = grayOfColor(t);
        }
    };
    mapGray(input, output, [&](const float* gray, float* out, uint32_t count, uint32_t channels) {
        uint32_t i = 0;
        // Four values a register, operation for operation the loop below (std::min(a, b) is
        // minps(b, a) and std::max(a, b) maxps(b, a), NaNs included).
        const __m128 length4 = _mm_set1_ps(static_cast<float>(length));
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 last4 = _mm_set1_ps(last);
        for (; i + 4 <= count; i += 4) {
            const __m128 t = gradientCoordinateFour(_mm_loadu_ps(gray + i), repeat);
            const __m128 s = _mm_max_ps(_mm_min_ps(_mm_add_ps(last4, half), _mm_sub_ps(_mm_mul_ps(t, length4), half)),
                                        _mm_set1_ps(-0.5f));
            const __m128 negative = _mm_cmplt_ps(s, _mm_setzero_ps());
            const __m128 base = _mm_or_ps(_mm_and_ps(negative, _mm_set1_ps(-1.0f)),
                                          _mm_andnot_ps(negative, _mm_cvtepi32_ps(_mm_cvttps_epi32(s))));
            alignas(16) float f[4];
            alignas(16) int32_t i0[4], i1[4];
            _mm_store_ps(f, _mm_sub_ps(s, base));
            _mm_store_si128(reinterpret_cast<__m128i*>(i0), _mm_cvttps_epi32(_mm_max_ps(_mm_setzero_ps(), base)));
            _mm_store_si128(reinterpret_cast<__m128i*>(i1),
                            _mm_cvttps_epi32(_mm_min_ps(last4, _mm_add_ps(base, _mm_set1_ps(1.0f)))));
            for (uint32_t l = 0; l < 4; ++l)
                store(uint32_t(i0[l]), uint32_t(i1[l]), f[l], out + static_cast<std::size_t>(i + l) * channels, channels);
        }
        for (; i < count; ++i) {
            const float t = gradientCoordinate(gray[i], repeat);
            // s lies in [-0.5, length - 0.5]; max(-0.5, min(., length)) also sends NaN there.
            const float s = std::max(-0.5f, std::min(t * static_cast<float>(length) - 0.5f, last + 0.5f));
            const float base = s < 0.0f ? -1.0f : static_cast<float>(static_cast<int32_t>(s));
            const auto i0 = static_cast<uint32_t>(std::max(base, 0.0f));
            const auto i1 = static_cast<uint32_t>(std::min(base + 1.0f, last));
            store(i0, i1, s - base, out + static_cast<std::size_t>(i) * channels, channels);
        }
    });
}

} // namespace Vornik::QuelmCpu
