#include "platform/quelm_engine/src/kernels/Sharpen.h"

#include "platform/quelm_engine/src/kernels/Blur.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>

namespace Vornik::QuelmCpu {

void renderSharpen(const Image& input, Image& output, const SharpenSettings& settings)
{
    const FloatPlane source = readPlane(input, output.channels());
    const double rx = std::max(settings.frame.pixelsPerUnitX(output.width()), 0.5);
    const double ry = std::max(settings.frame.pixelsPerUnitY(output.height()), 0.5);
    FloatPlane result = outputPlane(output);
    blurInto(source, result, rx, ry, settings.frame.addressing);
    const float k = static_cast<float>(settings.intensity);
    const uint32_t channels = source.channels;
    const bool keepAlpha = settings.keepAlpha && channels == 4;
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y) {
            const float* x = source.row(y);
            float* out = result.row(y);
            const std::size_t count = source.rowFloats();
            for (std::size_t i = 0; i < count; ++i)
                out[i] = x[i] + k * (x[i] - out[i]);
            if (keepAlpha)
                for (std::size_t i = 3; i < count; i += 4)
                    out[i] = x[i];
        }
    });
    storePlane(result, output);
}

} // namespace Vornik::QuelmCpu
