// The row kernel of colour-space and display transforms, its instances and their dispatch
// by pixel format and alpha modes. Compiled without floating-point contraction: every
// product and sum is rounded on its own, so that results are the same bits everywhere.

#include "colour/kernels/Kernels.h"
#include "colour/kernels/LoadStoreRules.h"

#include <cfloat>
#include <memory>

namespace Zelk::ColorManagement {

namespace Kernels {
namespace {

// Lane 3 set: selects alpha in a blend.
inline __m128 alphaLaneMask()
{
    return _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
}

inline __m128 keepAlpha(__m128 alphaFrom, __m128 colourFrom)
{
    const __m128 mask = alphaLaneMask();
    return _mm_or_ps(_mm_and_ps(mask, alphaFrom), _mm_andnot_ps(mask, colourFrom));
}

// Colour times the approximate reciprocal of alpha (1 where alpha is 0); alpha kept.
inline __m128 unpremultiply(__m128 v)
{
    const __m128 alpha = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 isZero = _mm_cmpeq_ps(alpha, _mm_setzero_ps());
    const __m128 factor = _mm_or_ps(_mm_and_ps(isZero, _mm_set1_ps(1.0f)), _mm_andnot_ps(isZero, _mm_rcp_ps(alpha)));
    return keepAlpha(v, _mm_mul_ps(v, factor));
}

inline __m128 premultiply(__m128 v)
{
    const __m128 alpha = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    return keepAlpha(v, _mm_mul_ps(v, alpha));
}

template <int View>
inline __m128 channelView(__m128 v)
{
    if constexpr (View == ViewRed)
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 0, 0));
    else if constexpr (View == ViewGreen)
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 1, 1));
    else if constexpr (View == ViewBlue)
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 2, 2));
    else if constexpr (View == ViewAlpha)
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    else
        return v;
}

// One template for every kernel: the format's rule, the channel view and the two
// premultiplication flags are compile-time; nothing is tested per pixel or per row. The
// colour-space kernels are the view-0 instances with scale 1 and offset 0.
template <typename Rule, int View, bool InPremultiplied, bool OutPremultiplied>
void applyDisplayTransformRows(const RowCallback* callback, uint32_t width, uint32_t height, const float* gain,
                               const float* offset, int64_t stride, unsigned char* pixels, float* scratch)
{
    if (height == 0)
        return;
    const __m128 gains = _mm_loadu_ps(gain);
    const __m128 offsets = _mm_loadu_ps(offset);
    // Max and min keep the bound (their second operand) for NaN and for equal values.
    const __m128 floor = _mm_setr_ps(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
    const __m128 ceiling = _mm_setr_ps(FLT_MAX, FLT_MAX, FLT_MAX, 1.0f);
    const __m128 zero = _mm_setzero_ps();

    // Load stages after the format's rule. The floor cannot change an integer component (0
    // to 1, never NaN). Where a pixel goes from its load directly to an integer store without
    // premultiplication, the store's clamp to [0, 1] gives what the load's clamp followed by
    // it gives (the load's bounds are 1 or above and keep NaN out the same way), so the
    // load's clamp is left to the store.
    const auto unclamped = [&](__m128 v) {
        if constexpr (!Rule::Integer)
            v = _mm_max_ps(v, floor);
        if constexpr (InPremultiplied)
            v = unpremultiply(v);
        v = channelView<View>(v);
        return _mm_add_ps(_mm_mul_ps(v, gains), offsets);
    };
    const auto loaded = [&](__m128 v) { return _mm_max_ps(_mm_min_ps(unclamped(v), ceiling), zero); };
    constexpr bool StoreClamps = Rule::Integer && !OutPremultiplied;

    const auto premultiplied = [&](__m128 v) {
        if constexpr (OutPremultiplied)
            return premultiply(v);
        return v;
    };
    const auto loadFour = [&](const unsigned char* p, __m128 v[4], bool direct) {
        if constexpr (Rule::Batch4) {
            Rule::load4(p, v);
        } else {
            for (int k = 0; k < 4; ++k)
                v[k] = Rule::load(p + k * Rule::Bytes);
        }
        for (int k = 0; k < 4; ++k)
            v[k] = StoreClamps && direct ? unclamped(v[k]) : loaded(v[k]);
    };
    const auto storeFour = [&](unsigned char* p, __m128 v[4]) {
        for (int k = 0; k < 4; ++k)
            v[k] = premultiplied(v[k]);
        if constexpr (Rule::Batch4) {
            Rule::store4(p, v);
        } else {
            for (int k = 0; k < 4; ++k)
                Rule::store(p + k * Rule::Bytes, v[k]);
        }
    };

    unsigned char* row = pixels;
    // Without a row callback (the alpha view, or no colour-space transform to run) each
    // pixel goes straight from its load to its store: the same values, without the trip
    // through the row buffer.
    if (View == ViewAlpha || !callback) {
        for (uint32_t y = 0; y < height; ++y, row += stride) {
            uint32_t i = 0;
            for (; i + 4 <= width; i += 4) {
                __m128 v[4];
                loadFour(row + size_t(i) * Rule::Bytes, v, true);
                storeFour(row + size_t(i) * Rule::Bytes, v);
            }
            for (; i < width; ++i) {
                unsigned char* p = row + size_t(i) * Rule::Bytes;
                const __m128 v = Rule::load(p);
                Rule::store(p, premultiplied(StoreClamps ? unclamped(v) : loaded(v)));
            }
        }
        return;
    }
    for (uint32_t y = 0; y < height; ++y, row += stride) {
        uint32_t i = 0;
        for (; i + 4 <= width; i += 4) {
            __m128 v[4];
            loadFour(row + size_t(i) * Rule::Bytes, v, false);
            for (int k = 0; k < 4; ++k)
                _mm_store_ps(scratch + size_t(i + k) * 4, v[k]);
        }
        for (; i < width; ++i)
            _mm_store_ps(scratch + size_t(i) * 4, loaded(Rule::load(row + size_t(i) * Rule::Bytes)));
        (*callback)(scratch);
        i = 0;
        for (; i + 4 <= width; i += 4) {
            __m128 v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = _mm_load_ps(scratch + size_t(i + k) * 4);
            storeFour(row + size_t(i) * Rule::Bytes, v);
        }
        for (; i < width; ++i)
            Rule::store(row + size_t(i) * Rule::Bytes, premultiplied(_mm_load_ps(scratch + size_t(i) * 4)));
    }
}

// One row of working pixels per call, starting at the first 16-byte boundary strictly
// after the allocation's start; freed on every exit.
class KernelRowBuffer
{
public:
    explicit KernelRowBuffer(uint32_t width)
        : m_block(new unsigned char[(size_t(width) + 1) * 16])
    {
    }
    float* row() const
    {
        const auto address = reinterpret_cast<uintptr_t>(m_block.get());
        return reinterpret_cast<float*>((address + 16) & ~uintptr_t(15));
    }

private:
    std::unique_ptr<unsigned char[]> m_block;
};

template <typename Rule, int View>
void applyDisplayForFormat(const RowCallback* callback, uint32_t width, uint32_t height, AlphaMode inputMode,
                           AlphaMode outputMode, const float* scale, const float* offset, int64_t stride,
                           unsigned char* data)
{
    const KernelRowBuffer buffer(width);
    float* scratch = buffer.row();
    if constexpr (!Rule::HasAlpha) {
        applyDisplayTransformRows<Rule, View, false, false>(callback, width, height, scale, offset, stride, data,
                                                            scratch);
    } else if (inputMode != Straight) {
        if (outputMode != Straight)
            applyDisplayTransformRows<Rule, View, true, true>(callback, width, height, scale, offset, stride, data,
                                                              scratch);
        else
            applyDisplayTransformRows<Rule, View, true, false>(callback, width, height, scale, offset, stride, data,
                                                               scratch);
    } else if (outputMode != Straight) {
        applyDisplayTransformRows<Rule, View, false, true>(callback, width, height, scale, offset, stride, data,
                                                           scratch);
    } else {
        applyDisplayTransformRows<Rule, View, false, false>(callback, width, height, scale, offset, stride, data,
                                                            scratch);
    }
}

} // namespace
} // namespace Kernels

template <int View>
void applyDisplayByFormat(const RowCallback* applyRow, uint32_t width, uint32_t height, PixelFormat format,
                          AlphaMode inputMode, AlphaMode outputMode, const float scale[4], const float offset[4],
                          int64_t stride, unsigned char* data)
{
    using namespace Kernels;
    if (uint32_t(format) >= PixelFormatCount || width >= MaxKernelWidth)
        return;
#define VORNIK_COLOUR_FORMAT(value, layout, component)                                                              \
    case value:                                                                                                     \
        applyDisplayForFormat<PixelRule<Layout::layout, Component::component>, View>(                               \
            applyRow, width, height, inputMode, outputMode, scale, offset, stride, data);                           \
        return;
    switch (format) {
        VORNIK_COLOUR_FORMAT(Gray8, Gray, U8)
        VORNIK_COLOUR_FORMAT(GrayAlpha8, GrayAlpha, U8)
        VORNIK_COLOUR_FORMAT(RGB8, RGB, U8)
        VORNIK_COLOUR_FORMAT(BGR8, BGR, U8)
        VORNIK_COLOUR_FORMAT(RGBA8, RGBA, U8)
    case BGRA8Alias:
        VORNIK_COLOUR_FORMAT(BGRA8, BGRA, U8)
        VORNIK_COLOUR_FORMAT(Gray16, Gray, U16)
        VORNIK_COLOUR_FORMAT(GrayAlpha16, GrayAlpha, U16)
        VORNIK_COLOUR_FORMAT(RGB16, RGB, U16)
        VORNIK_COLOUR_FORMAT(RGBA16, RGBA, U16)
        VORNIK_COLOUR_FORMAT(Gray16F, Gray, F16)
        VORNIK_COLOUR_FORMAT(GrayAlpha16F, GrayAlpha, F16)
        VORNIK_COLOUR_FORMAT(RGB16F, RGB, F16)
        VORNIK_COLOUR_FORMAT(RGBA16F, RGBA, F16)
        VORNIK_COLOUR_FORMAT(Gray32F, Gray, F32)
        VORNIK_COLOUR_FORMAT(GrayAlpha32F, GrayAlpha, F32)
        VORNIK_COLOUR_FORMAT(RGB32F, RGB, F32)
        VORNIK_COLOUR_FORMAT(RGBA32F, RGBA, F32)
    }
#undef VORNIK_COLOUR_FORMAT
}

template void applyDisplayByFormat<ViewRGBA>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode,
                                             AlphaMode, const float*, const float*, int64_t, unsigned char*);
template void applyDisplayByFormat<ViewRed>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode, AlphaMode,
                                            const float*, const float*, int64_t, unsigned char*);
template void applyDisplayByFormat<ViewGreen>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode,
                                              AlphaMode, const float*, const float*, int64_t, unsigned char*);
template void applyDisplayByFormat<ViewBlue>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode,
                                             AlphaMode, const float*, const float*, int64_t, unsigned char*);
template void applyDisplayByFormat<ViewAlpha>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode,
                                              AlphaMode, const float*, const float*, int64_t, unsigned char*);

void applyTransformByFormat(const RowCallback& applyRow, uint32_t width, uint32_t height, PixelFormat format,
                            AlphaMode inputMode, AlphaMode outputMode, const float scale[4], const float offset[4],
                            int64_t stride, unsigned char* data)
{
    applyDisplayByFormat<ViewRGBA>(&applyRow, width, height, format, inputMode, outputMode, scale, offset, stride,
                                   data);
}

uint32_t bytesPerPixel(PixelFormat format)
{
    static constexpr uint32_t Bytes[PixelFormatCount] = {1, 2, 3, 3, 4, 4, 4, 2, 4, 6, 8, 2, 4, 6, 8, 4, 8, 12, 16};
    return uint32_t(format) < PixelFormatCount ? Bytes[format] : 0;
}

} // namespace Zelk::ColorManagement
