/*
 * Shifts each output pixel's reading point by the local slope of a height image. The heights are
 * loaded whole into a plane shared by the workers, because each pixel needs its four neighbours;
 * the input is then sampled at the shifted point, row by row in parallel.
 */
#include "platform/quelm_engine/src/kernels/spatial/Warp.h"

#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

namespace Vornik::QuelmCpu {

void renderWarp(const NodeImage& input, const NodeImage& gradient, NodeImage& output, const WarpSettings& settings)
{
    const uint32_t width = output.width(), height = output.height();
    const SampleAddressing addressing = settings.frame.addressing;
    const FloatPlane heights = readPlane(gradient, 1);
    // With intensity 1, pixel size 1 and width 256, scaleX is 8. A ramp rising 1/256 per texel has
    // dh = 2/256, which moves u by 1/16.
    const double scaleX = settings.intensity / 16.0 * settings.frame.pixelSizeX * width / 2.0;
    const double scaleY = settings.intensity / 16.0 * settings.frame.pixelSizeY * height / 2.0;
    // The input is read at random: whole, but an integer store in place rather than as floats.
    withSampledSource(input, output.channels(), [&](const auto& source) {
        parallelRows(height, [&](uint32_t first, uint32_t last) {
            float* scratch = threadRowScratch(std::size_t(width) * source.channels);
            for (uint32_t y = first; y < last; ++y) {
                float* row = targetRow(output, y, scratch);
                for (uint32_t x = 0; x < width; ++x) {
                    // Signed 64-bit coordinates let x - 1 become -1 at the left edge, for
                    // addressedTexel to resolve.
                    const double dh = double(*addressedTexel(heights, int64_t(x) + 1, y, addressing)) -
                                      *addressedTexel(heights, int64_t(x) - 1, y, addressing);
                    const double dv = double(*addressedTexel(heights, x, int64_t(y) + 1, addressing)) -
                                      *addressedTexel(heights, x, int64_t(y) - 1, addressing);
                    const double u = (x + 0.5) / width + scaleX * dh;
                    const double v = (y + 0.5) / height + scaleY * dv;
                    // u and v may lie outside [0, 1) and are passed on as they are, together with
                    // the addressing; there is no matte here as in renderTransform2d.
                    samplePlane(source, u, v, settings.filter, addressing, row + std::size_t(x) * source.channels);
                }
                commitRow(output, y, row);
            }
        });
    });
}

} // namespace Vornik::QuelmCpu
