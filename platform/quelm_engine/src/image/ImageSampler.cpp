/*
 * Turns a UV point into texel indices and blends the texels found there. Each axis is resolved
 * separately by sampleTaps into two indices and a weight, which sampleImage then combines.
 * Coordinates stay in double until the index is known, and only the fraction is narrowed to float.
 */
#include "platform/quelm_engine/src/image/ImageSampler.h"

#include <cmath>

namespace Vornik::QuelmCpu {

namespace {

// Far beyond any image side, small enough for exact int64 arithmetic.
constexpr double samplerCoordinateLimit = 1099511627776.0; // 2^40

// Texel-space coordinate limited to +-2^40.
double limitSampleCoordinate(double texels)
{
    return texels < -samplerCoordinateLimit ? -samplerCoordinateLimit
           : texels > samplerCoordinateLimit ? samplerCoordinateLimit
                                             : texels;
}

uint32_t addressSampleTexel(int64_t index, uint32_t size, bool wrap)
{
    // The size must be at least 1. C++ remainders keep the dividend's sign, so index -1 on 4
    // texels gives -1 and is lifted to 3.
    if (wrap) {
        const int64_t r = index % int64_t(size);
        return static_cast<uint32_t>(r < 0 ? r + size : r);
    }
    return index < 0 ? 0u : index >= int64_t(size) ? size - 1 : static_cast<uint32_t>(index);
}

struct SampleTaps {
    uint32_t i0;
    uint32_t i1;
    float weight1; // weight of i1; i0 takes the rest
};

SampleTaps sampleTaps(double q, uint32_t size, SampleFilter filter, bool wrap)
{
    // NaN would pass through the limiter's comparisons unchanged, and converting it to an integer
    // is undefined.
    if (!std::isfinite(q))
        q = 0.0;
    if (filter == SampleFilter::Nearest) {
        const auto i = static_cast<int64_t>(std::floor(limitSampleCoordinate(q * size)));
        const uint32_t t = addressSampleTexel(i, size, wrap);
        return {t, t, 0.0f};
    }
    // Texel centres lie at half-integers. With 4 texels, q = 0.5 gives p = 1.5: texels 1 and 2,
    // half each. q = 0 gives p = -0.5: texels -1 and 0, which wrap to 3 and 0 or both clamp to 0.
    const double p = limitSampleCoordinate(q * size - 0.5);
    const double floored = std::floor(p);
    const auto i = static_cast<int64_t>(floored);
    return {addressSampleTexel(i, size, wrap), addressSampleTexel(i + 1, size, wrap),
            static_cast<float>(p - floored)};
}

} // namespace

Texel sampleImage(const NodeImage& image, double u, double v, SampleFilter filter, SampleAddressing addressing)
{
    const SampleTaps x = sampleTaps(u, image.width(), filter, addressing.wrapX);
    const SampleTaps y = sampleTaps(v, image.height(), filter, addressing.wrapY);
    if (filter == SampleFilter::Nearest)
        return image.texel(x.i0, y.i0);
    const Texel t00 = image.texel(x.i0, y.i0), t10 = image.texel(x.i1, y.i0);
    const Texel t01 = image.texel(x.i0, y.i1), t11 = image.texel(x.i1, y.i1);
    Texel out;
    for (int c = 0; c < 4; ++c) {
        const float top = t00[c] * (1.0f - x.weight1) + t10[c] * x.weight1;
        const float bottom = t01[c] * (1.0f - x.weight1) + t11[c] * x.weight1;
        out[c] = top * (1.0f - y.weight1) + bottom * y.weight1;
    }
    return out;
}

} // namespace Vornik::QuelmCpu
