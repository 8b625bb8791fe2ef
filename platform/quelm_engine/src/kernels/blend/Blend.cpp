/*
 * Blends a source image over a destination row by row in parallel, weighting each pixel by an
 * opacity row. The code-to-code loops are tried first; when they don't apply, rows are viewed as
 * floats, put through the blend mode, combined by opacity and alpha rule, and committed to the
 * output. Each block of rows works in one thread scratch buffer, cut into its temporary rows.
 * Inputs are read at the output's coordinates without scaling, so the images share one size.
 */
#include "platform/quelm_engine/src/kernels/blend/Blend.h"

#include "platform/quelm_engine/src/kernels/blend/BlendCodes.h"
#include "platform/quelm_engine/src/kernels/blend/BlendRows.h"
#include "platform/quelm_engine/src/kernels/blend/BlendRowsImpl.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace Vornik::QuelmCpu {

namespace {

// op per pixel of row y: opacity x the opacity image's gray x the mask.
void opacityRow(const BlendSettings& settings, uint32_t width, uint32_t height, uint32_t y, float* op,
                float* scratch)
{
    std::fill(op, op + width, settings.opacity);
    // Read pixel for pixel into scratch, which holds width floats, so the opacity image has to be
    // as large as the output.
    if (settings.opacityImage != nullptr) {
        loadGrayRow(*settings.opacityImage, y, scratch);
        for (uint32_t x = 0; x < width; ++x)
            op[x] *= scratch[x];
    }
    if (settings.rectangle) {
        const BlendRectangle& r = *settings.rectangle;
        // Pixels are tested at their centres and the right and bottom edges are excluded, so
        // rectangles that share an edge never both take a pixel. With width 4, left 0.25 and right
        // 0.75, the centres 0.125, 0.375, 0.625 and 0.875 keep pixels 1 and 2.
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
        const bool rowInside = v >= r.top && v < r.bottom;
        for (uint32_t x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            if (!rowInside || u < r.left || u >= r.right)
                op[x] = 0.0f;
        }
    }
    if (settings.coverage != nullptr) {
        // Coverage rows are packed, width floats each with no padding.
        const float* coverage = settings.coverage + static_cast<std::size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x)
            op[x] *= coverage[x];
    }
}

// Without an opacity image or a mask every row has the same opacities: filled once per block
// of rows (a fill per row cost a sixth of a Gray16 blend).
bool sameOpacityEveryRow(const BlendSettings& settings)
{
    // Has to name every input that makes opacityRow vary with y; one left out would give later
    // rows of a block the opacities of its first.
    return settings.opacityImage == nullptr && !settings.rectangle && settings.coverage == nullptr;
}

void combineColor(BlendAlpha alpha, const float* d, const float* s, const float* f, const float* op, float* out,
                  uint32_t width)
{
    combineTexels(alpha, d, s, f, op, out, 0, width);
}

} // namespace

const BlendRows& blendRowsSse2()
{
    static const BlendRows rows{applyBlendMode, combineColor, mixGray};
    return rows;
}

namespace {

// RGBA8 and Gray16 images whose inputs share the output's store blend from codes to codes.
bool blendCodes(const NodeImage& destination, const NodeImage& source, const BlendSettings& settings, NodeImage& output)
{
    // False comes back before anything is written, so the caller can still take the float path.
    // The opacity image's format doesn't matter here, as loadGrayRow converts it.
    const BlendCodeRows* rows = blendCodeRows(hostSimdLevel(SimdLevel::Avx512Vbmi));
    const StorageFormat format = output.format();
    if (rows == nullptr || destination.format() != format || source.format() != format
        || (format != StorageFormat::RGBA8 && format != StorageFormat::Gray16))
        return false;
    const uint32_t width = output.width();
    const uint32_t height = output.height();
    const bool sameOpacity = sameOpacityEveryRow(settings);
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        float* const op = threadRowScratch(2 * std::size_t(width));
        float* const scratch = op + width;
        bool inUnit = false;
        for (uint32_t y = first; y < last; ++y) {
            // The first row of a block is filled even when opacities repeat, since each block
            // starts with scratch of unknown content.
            if (y == first || !sameOpacity) {
                opacityRow(settings, width, height, y, op, scratch);
                // Tells the colour loop that all opacities lie in [0, 1]; a NaN fails both
                // comparisons and gives false. With repeated opacities the answer holds for the
                // whole block.
                inUnit = format == StorageFormat::RGBA8
                         && std::all_of(op, op + width, [](float o) { return o >= 0.0f && o <= 1.0f; });
            }
            if (format == StorageFormat::RGBA8) {
                rows->color(settings.mode, settings.alpha, destination.row(y), source.row(y), op, output.row(y), width,
                            inUnit);
            } else {
                // Rows are 2-byte aligned in a 64-byte aligned image.
                rows->gray(settings.mode, reinterpret_cast<const uint16_t*>(destination.row(y)),
                           reinterpret_cast<const uint16_t*>(source.row(y)), op,
                           reinterpret_cast<uint16_t*>(output.row(y)), width);
            }
        }
    });
    return true;
}

} // namespace

void renderBlend(const NodeImage& destination, const NodeImage& source, const BlendSettings& requested,
                 NodeImage& output)
{
    // Switch cross-fades the two inputs by the opacity: the source's alpha takes no part.
    BlendSettings settings = requested;
    if (settings.mode == BlendMode::Switch)
        settings.alpha = BlendAlpha::IgnoreAlpha;
    if (blendCodes(destination, source, settings, output))
        return;
    const uint32_t width = output.width();
    const uint32_t height = output.height();
    const uint32_t channels = output.channels();
    const bool color = channels == 4;
    // Float rows are capped at AVX2 by the default argument, while blendCodes asks for levels up
    // to Avx512Vbmi.
    const BlendRows& rows = blendRows(hostSimdLevel());
    const bool sameOpacity = sameOpacityEveryRow(settings);
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        const std::size_t count = static_cast<std::size_t>(width) * channels;
        // Four rows of count floats (destination, source, mode result, output), then two of width
        // (opacity, its scratch). A colour image 1024 wide has count 4096 and takes 4 x 4096 + 2 x
        // 1024 = 18432 floats.
        float* const dRow = threadRowScratch(4 * count + 2 * std::size_t(width));
        float* const sRow = dRow + count;
        float* const f = sRow + count;
        float* const outRow = f + count;
        float* const op = outRow + count;
        float* const scratch = op + width;
        for (uint32_t y = first; y < last; ++y) {
            const float* d = color ? viewColorRow(destination, y, dRow) : viewGrayRow(destination, y, dRow);
            const float* s = color ? viewColorRow(source, y, sRow) : viewGrayRow(source, y, sRow);
            float* out = targetRow(output, y, outRow);
            if (y == first || !sameOpacity)
                opacityRow(settings, width, height, y, op, scratch);
            // Premultiplied skips the mode function, so settings.mode has no effect and combine
            // gets a null f, which it must not read in this case.
            if (color && settings.alpha == BlendAlpha::Premultiplied) {
                rows.combine(settings.alpha, d, s, nullptr, op, out, width);
            } else {
                // Runs over all count floats, alpha included for colour; the alpha rule is applied
                // afterwards by combine.
                rows.mode(settings.mode, d, s, f, count);
                if (color) {
                    rows.combine(settings.alpha, d, s, f, op, out, width);
                } else {
                    rows.mixGray(d, f, op, out, width);
                }
            }
            commitRow(output, y, out);
        }
    });
}

} // namespace Vornik::QuelmCpu
