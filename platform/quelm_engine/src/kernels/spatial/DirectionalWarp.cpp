/*
 * Each output pixel is read from the input at a point shifted along one fixed direction. The shift
 * per unit of amount is worked out once, in UV, and each pixel scales it by its own height less
 * the offset.
 */
#include "platform/quelm_engine/src/kernels/spatial/DirectionalWarp.h"

#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <numbers>
#include <optional>

namespace Vornik::QuelmCpu {

void renderDirectionalWarp(const NodeImage& input, const NodeImage* intensity, NodeImage& output,
                           const DirectionalWarpSettings& settings)
{
    const uint32_t width = output.width(), height = output.height();
    const SpatialFrame& frame = settings.frame;
    const double angle = 2.0 * std::numbers::pi * settings.angle;
    // Displacement per unit of (h + offset), in UV.
    const double stepU = settings.intensity * frame.pixelsPerUnitX(width) * std::cos(angle) / width;
    const double stepV = settings.intensity * frame.pixelsPerUnitY(height) * std::sin(angle) / height;
    // Left empty without an intensity input; the pixel loop then takes 1 as the height.
    std::optional<FloatPlane> heights;
    if (intensity)
        heights.emplace(readPlane(*intensity, 1));
    // The input is read at random: whole, but an integer store in place rather than as floats.
    withSampledSource(input, output.channels(), [&](const auto& source) {
        parallelRows(height, [&](uint32_t first, uint32_t last) {
            float* scratch = threadRowScratch(std::size_t(width) * source.channels);
            for (uint32_t y = first; y < last; ++y) {
                float* row = targetRow(output, y, scratch);
                for (uint32_t x = 0; x < width; ++x) {
                    // With an offset of 0.5, a height of 0.75 moves by 0.25 steps, 0.25 by -0.25,
                    // the opposite way. Heights are indexed by output x and y unscaled, so both
                    // sizes must match.
                    const double amount = (heights ? double(heights->row(y)[x]) : 1.0) - settings.intensityOffset;
                    // Adding 0.5 starts from the pixel's centre: at width 4, x = 0 gives u = 0.125
                    // before the shift.
                    samplePlane(source, (x + 0.5) / width + amount * stepU, (y + 0.5) / height + amount * stepV,
                                settings.filter, frame.addressing, row + std::size_t(x) * source.channels);
                }
                commitRow(output, y, row);
            }
        });
    });
}

} // namespace Vornik::QuelmCpu
