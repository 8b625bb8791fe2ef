#include "platform/quelm_engine/src/kernels/GrayscaleConversion.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <emmintrin.h>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// v = ((wr r + wg g) + wb b) + wa a, then matte + (v - matte) a when flattening: the same
// operations in the same order for one texel and for four lanes of four texels.
struct GrayWeights {
    Texel w;
    bool flatten;
    float matte;

    float operator()(float r, float g, float b, float a) const
    {
        const float v = w[0] * r + w[1] * g + w[2] * b + w[3] * a;
        return flatten ? matte + (v - matte) * a : v;
    }

    __m128 operator()(__m128 r, __m128 g, __m128 b, __m128 a) const
    {
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[0]), r), _mm_mul_ps(_mm_set1_ps(w[1]), g)),
                                               _mm_mul_ps(_mm_set1_ps(w[2]), b)),
                                    _mm_mul_ps(_mm_set1_ps(w[3]), a));
        if (!flatten)
            return v;
        const __m128 matteFour = _mm_set1_ps(matte);
        return _mm_add_ps(matteFour, _mm_mul_ps(_mm_sub_ps(v, matteFour), a));
    }
};

void convertColorRow(const float* rgba, float* gray, uint32_t width, const GrayWeights& weights)
{
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const float* t = rgba + 4 * std::size_t(x);
        __m128 r = _mm_loadu_ps(t), g = _mm_loadu_ps(t + 4), b = _mm_loadu_ps(t + 8), a = _mm_loadu_ps(t + 12);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        _mm_storeu_ps(gray + x, weights(r, g, b, a));
    }
    for (; x < width; ++x) {
        const float* t = rgba + 4 * std::size_t(x);
        gray[x] = weights(t[0], t[1], t[2], t[3]);
    }
}

// A gray input reads as (v, v, v, 1): the same sums with v in the colour lanes, in place.
void convertGrayRow(float* values, uint32_t width, const GrayWeights& weights)
{
    const __m128 one = _mm_set1_ps(1.0f);
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128 v = _mm_loadu_ps(values + x);
        _mm_storeu_ps(values + x, weights(v, v, v, one));
    }
    for (; x < width; ++x)
        values[x] = weights(values[x], values[x], values[x], 1.0f);
}

} // namespace

void renderGrayscaleConversion(const Image& input, Image& output, const GrayscaleConversionSettings& settings)
{
    const uint32_t width = output.width();
    const GrayWeights weights{settings.weights, settings.flattenAlpha, settings.matte};
    const bool colorInput = input.isColor();
    // Gray float rows are written in place; a colour output takes (v, v, v, 1).
    const bool colorOutput = output.isColor();
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        std::vector<float> rgbaScratch(colorInput ? std::size_t(width) * 4 : 0);
        std::vector<float> grayScratch(width);
        for (uint32_t y = first; y < last; ++y) {
            float* gray = colorOutput ? grayScratch.data() : targetRow(output, y, grayScratch.data());
            if (colorInput) {
                convertColorRow(viewColorRow(input, y, rgbaScratch.data()), gray, width, weights);
            } else {
                loadRow(input, y, gray);
                convertGrayRow(gray, width, weights);
            }
            if (colorOutput)
                storeGrayRow(output, y, gray);
            else
                commitRow(output, y, gray);
        }
    });
}

} // namespace Vornik::QuelmCpu
