#include "platform/quelm_engine/src/kernels/Sharpen.h"

#include "platform/quelm_engine/src/kernels/Blur.h"

#include <algorithm>

namespace Vornik::QuelmCpu {

void renderSharpen(const Image& input, Image& output, const SharpenSettings& settings)
{
    const FloatPlane source = readPlane(input, output.channels());
    const double rx = std::max(settings.frame.pixelsPerUnitX(output.width()), 0.5);
    const double ry = std::max(settings.frame.pixelsPerUnitY(output.height()), 0.5);
    const float k = static_cast<float>(settings.intensity);
    const uint32_t channels = source.channels;
    const bool keepAlpha = settings.keepAlpha && channels == 4;
    // x + k (x - blurred) on each block of blurred values before it is stored.
    const BlurFinish finish = [&](uint32_t firstRow, uint32_t rows, std::size_t first, uint32_t count, float* values,
                                  std::size_t stride) {
        for (uint32_t r = 0; r < rows; ++r) {
            const float* x = source.row(firstRow + r) + first;
            if (r + 8 < rows) // a strip's rows lie a plane row apart: beyond the hardware's prefetch
                for (uint32_t i = 0; i < count; i += 16)
                    __builtin_prefetch(x + 8 * source.rowFloats() + i);
            float* out = values + r * stride;
            for (uint32_t i = 0; i < count; ++i)
                out[i] = x[i] + k * (x[i] - out[i]);
            if (keepAlpha) // first is a whole number of texels
                for (uint32_t i = 3; i < count; i += 4)
                    out[i] = x[i];
        }
    };
    blurPlaneInto(source, output, rx, ry, settings.frame.addressing, finish);
}

} // namespace Vornik::QuelmCpu
