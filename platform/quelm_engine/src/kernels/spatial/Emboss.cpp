/*
 * Shades an image by the slope of a height field: each pixel's central differences are projected
 * on the light direction, and the signed result blends the pixel towards the highlight or the
 * shadow colour. Heights are loaded once as a one-channel plane that the parallel row loops only
 * read. Each output row is built from its own input row and then committed.
 */
#include "platform/quelm_engine/src/kernels/spatial/Emboss.h"

#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <numbers>

namespace Vornik::QuelmCpu {

void renderEmboss(const NodeImage& input, const NodeImage* gradient, NodeImage& output, const EmbossSettings& settings)
{
    const uint32_t width = output.width(), height = output.height();
    const SpatialFrame& frame = settings.frame;
    const SampleAddressing addressing = frame.addressing;
    const double angle = 2.0 * std::numbers::pi * settings.lightAngle;
    // -(k / 4) L, folded with the 1/2 of the central differences and the pixels per unit.
    const double factorX = -settings.intensity / 4.0 * std::cos(angle) * frame.pixelsPerUnitX(width) / 2.0;
    const double factorY = -settings.intensity / 4.0 * std::sin(angle) * frame.pixelsPerUnitY(height) / 2.0;
    // The input is read row by row (each output row needs its own row only); the heights'
    // neighbours come from a plane.
    const FloatPlane heights = readPlane(gradient ? *gradient : input, 1);
    const uint32_t channels = output.channels();
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        // Two rows per thread: the first half is for the output row, the second for the input row,
        // so they never overlap.
        float* const scratch = threadRowScratch(2 * std::size_t(width) * channels);
        for (uint32_t y = first; y < last; ++y) {
            const float* from = viewRowIn(input, y, channels, scratch + std::size_t(width) * channels);
            float* row = targetRow(output, y, scratch);
            for (uint32_t x = 0; x < width; ++x) {
                // Widening to int64_t before the offset keeps x - 1 at -1 in column 0, which then
                // wraps or clamps; in uint32_t it would become a huge index.
                const double dx = double(*addressedTexel(heights, int64_t(x) + 1, y, addressing)) -
                                  *addressedTexel(heights, int64_t(x) - 1, y, addressing);
                const double dy = double(*addressedTexel(heights, x, int64_t(y) + 1, addressing)) -
                                  *addressedTexel(heights, x, int64_t(y) - 1, addressing);
                // With intensity 4, angle 0 and one pixel per unit, factorX is -0.5; heights 0.2
                // left and 0.6 right give s = -0.2, a 20% blend towards the shadow.
                const auto s = static_cast<float>(std::clamp(factorX * dx + factorY * dy, -1.0, 1.0));
                const Texel& target = s >= 0.0f ? settings.highlight : settings.shadow;
                const float amount = s >= 0.0f ? s : -s;
                const float* value = from + std::size_t(x) * channels;
                float* texel = row + std::size_t(x) * channels;
                for (uint32_t c = 0; c < channels; ++c)
                    texel[c] = value[c] + (target[c] - value[c]) * amount;
            }
            commitRow(output, y, row);
        }
    });
}

} // namespace Vornik::QuelmCpu
