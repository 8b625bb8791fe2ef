/*
 * Blurs by walking a line of bilinear samples from each pixel against the motion direction and
 * storing their weighted mean. The line's length is worked out per pixel, so a gradient can vary
 * the blur across the image. Source and lengths are only read, and each row range writes its own
 * rows of the result.
 */
#include "platform/quelm_engine/src/kernels/spatial/MotionBlur.h"

#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/spatial/LineSamples.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <numbers>
#include <optional>

namespace Vornik::QuelmCpu {

void renderMotionBlur(const NodeImage& input, const NodeImage* gradient, NodeImage& output, const MotionBlurSettings& settings)
{
    const uint32_t width = output.width(), height = output.height();
    const SpatialFrame& frame = settings.frame;
    const double px = frame.pixelsPerUnitX(width), py = frame.pixelsPerUnitY(height);
    const double angle = 2.0 * std::numbers::pi * settings.angle;
    // t counts horizontal pixels, so the vertical part is rescaled: with px 2, py 1 and a quarter
    // turn, intensity 10 gives a length of 20 and a reach of 10 rows.
    const double dirX = std::cos(angle), dirY = std::sin(angle) * (py / px);
    const FloatPlane source = readPlane(input, output.channels());
    std::optional<FloatPlane> lengths;
    if (gradient)
        lengths.emplace(readPlane(*gradient, 1));
    const uint32_t channels = source.channels;
    FloatPlane result = outputPlane(output);
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        float sample[4];
        for (uint32_t y = first; y < last; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const double g = lengths ? lengths->row(y)[x] : 1.0;
                // A length of 2.5 gives 4 samples 0.833 apart, weighted 0.5, 1, 1, 0.5; a negative
                // one reverses the walk.
                const LineSamples line = LineSamples::along(settings.intensity * px * g, width, height);
                double sum[4] = {0.0, 0.0, 0.0, 0.0};
                for (uint32_t i = 0; i < line.count; ++i) {
                    const double t = line.step * i;
                    // The 0.5 addresses the pixel's centre, so the sample at t = 0 is exactly its
                    // own texel.
                    samplePlaneTexels(source, x + 0.5 - t * dirX, y + 0.5 - t * dirY, SampleFilter::Bilinear,
                                      frame.addressing, sample);
                    const double w = line.weight(i);
                    for (uint32_t c = 0; c < channels; ++c)
                        sum[c] += w * sample[c];
                }
                float* target = result.row(y) + std::size_t(x) * channels;
                for (uint32_t c = 0; c < channels; ++c)
                    target[c] = static_cast<float>(sum[c] / line.weightSum());
            }
        }
    });
    // Does nothing when result already views the output's pixels.
    storePlane(result, output);
}

} // namespace Vornik::QuelmCpu
