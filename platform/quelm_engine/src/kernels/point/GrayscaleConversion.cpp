#include "platform/quelm_engine/src/kernels/point/GrayscaleConversion.h"

#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"
#include "platform/quelm_engine/src/kernels/point/GrayscaleRows.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <algorithm>
#include <emmintrin.h>

namespace Vornik::QuelmCpu {

namespace {

// Four texels a register; the weights are a local copy, kept in registers across the stores
// (read through the reference they were reloaded after every one).
template <bool Flatten>
void convertColorRow(const float* rgba, float* gray, uint32_t width, const GrayWeights& weights)
{
    const GrayWeights w = weights;
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const float* t = rgba + 4 * std::size_t(x);
        __m128 r = _mm_loadu_ps(t), g = _mm_loadu_ps(t + 4), b = _mm_loadu_ps(t + 8), a = _mm_loadu_ps(t + 12);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        _mm_storeu_ps(gray + x, w.gray<Flatten, Lanes4>(r, g, b, a));
    }
    for (; x < width; ++x) {
        const float* t = rgba + 4 * std::size_t(x);
        gray[x] = w.gray<Flatten>(t[0], t[1], t[2], t[3]);
    }
}

// A gray input reads as (v, v, v, 1): the same sums with v in the colour lanes (gray may be
// out itself).
template <bool Flatten>
void convertGrayRow(const float* gray, float* out, uint32_t width, const GrayWeights& weights)
{
    const GrayWeights w = weights;
    const Lanes4 one = Lanes::splat<Lanes4>(1.0f);
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const Lanes4 v = _mm_loadu_ps(gray + x);
        _mm_storeu_ps(out + x, w.gray<Flatten>(v, v, v, one));
    }
    for (; x < width; ++x)
        out[x] = w.gray<Flatten>(gray[x], gray[x], gray[x], 1.0f);
}

using ConvertRow = void (*)(const float* in, float* gray, uint32_t width, const GrayWeights& weights);

} // namespace

void renderGrayscaleConversion(const NodeImage& input, NodeImage& output, const GrayscaleConversionSettings& settings)
{
    const uint32_t width = output.width();
    const GrayWeights weights{settings.weights, settings.flattenAlpha, settings.matte};
    const bool colorInput = input.isColor();
    const ConvertRow convert = colorInput ? (weights.flatten ? convertColorRow<true> : convertColorRow<false>)
                                          : (weights.flatten ? convertGrayRow<true> : convertGrayRow<false>);
    const bool floatInput = input.format() == StorageFormat::RGBAF32 || input.format() == StorageFormat::GrayF32;
    const SimdLevel level = hostSimdLevel(SimdLevel::Avx512);
    const GrayscaleGroups* const groups = floatInput || level == SimdLevel::Sse2 ? nullptr
                                          : level == SimdLevel::Avx2           ? &grayscaleGroupsAvx2()
                                                                               : &grayscaleGroupsAvx512();
    // Float gray rows are written in place; a colour output takes (v, v, v, 1) of a whole row.
    const bool colorOutput = output.isColor();
    const bool floatOutput = output.format() == StorageFormat::GrayF32;
    // Spans of texels small enough that the converted input stays in the first-level cache.
    constexpr uint32_t span = 512;
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        // The gray row starts a line past a multiple of 4 KiB from the loaded texels: a store
        // 4 KiB apart from the load it follows would hold that load back.
        constexpr std::size_t skew = 16;
        float* const rgbaScratch = threadRowScratch(4 * std::size_t(span) + skew + width);
        float* const grayRow = rgbaScratch + 4 * std::size_t(span) + skew;
        for (uint32_t y = first; y < last; ++y) {
            float* const gray = floatOutput ? reinterpret_cast<float*>(output.row(y)) : grayRow;
            for (uint32_t x = 0; x < width; x += span) {
                const uint32_t count = std::min(span, width - x);
                const uint32_t channels = colorInput ? 4 : 1;
                // Integer groups straight from their codes; the rest loaded as floats.
                uint32_t done = 0;
                if (groups != nullptr)
                    done = colorInput ? groups->rgba8(input.row(y) + 4 * std::size_t(x), gray + x, count, weights)
                                      : groups->gray16(reinterpret_cast<const uint16_t*>(input.row(y)) + x, gray + x,
                                                       count, weights);
                const std::size_t rest = std::size_t(x) + done;
                const float* in =
                    floatInput ? reinterpret_cast<const float*>(input.row(y)) + rest * channels : rgbaScratch;
                if (!floatInput)
                    loadRowSpan(input, y, rest * channels, (count - done) * channels, rgbaScratch);
                convert(in, gray + rest, count - done, weights);
                if (!floatOutput && !colorOutput)
                    storeRowSpan(output, y, x, count, gray + x);
            }
            if (colorOutput)
                storeGrayRow(output, y, gray);
        }
    });
}

} // namespace Vornik::QuelmCpu
