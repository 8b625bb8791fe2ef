#include "platform/quelm_engine/src/kernels/spatial/Sharpen.h"

#include "platform/quelm_engine/src/kernels/spatial/Blur.h"
#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"

#include <algorithm>

namespace Vornik::QuelmCpu {

void renderSharpen(const NodeImage& input, NodeImage& output, const SharpenSettings& settings)
{
    const double rx = std::max(settings.frame.pixelsPerUnitX(output.width()), 0.5);
    const double ry = std::max(settings.frame.pixelsPerUnitY(output.height()), 0.5);
    const float k = static_cast<float>(settings.intensity);
    const uint32_t channels = output.channels();
    const bool keepAlpha = settings.keepAlpha && channels == 4;
    // The input values beside the blurred ones: read from the input's rows where it has the
    // output's channel count, else from a plane of it in that count.
    const FloatPlane converted = input.channels() == channels ? FloatPlane() : readPlane(input, channels);
    // x + k (x - blurred) on each block of blurred values before it is stored.
    const BlurFinish finish = [&](uint32_t firstRow, uint32_t rows, std::size_t first, uint32_t count, float* values,
                                  std::size_t stride) {
        constexpr uint32_t chunk = 64; // a multiple of 4: alpha stays at every fourth value
        float loaded[chunk];
        for (uint32_t r = 0; r < rows; ++r) {
            float* out = values + r * stride;
            for (uint32_t from = 0; from < count; from += chunk) {
                const uint32_t n = std::min(chunk, count - from);
                const float* x = loaded;
                if (converted.data())
                    x = converted.row(firstRow + r) + first + from;
                else
                    loadRowSpan(input, firstRow + r, first + from, n, loaded);
                float* o = out + from;
                for (uint32_t i = 0; i < n; ++i)
                    o[i] = x[i] + k * (x[i] - o[i]);
                if (keepAlpha) // first is a whole number of texels
                    for (uint32_t i = 3; i < n; i += 4)
                        o[i] = x[i];
            }
        }
    };
    blurImageInto(input, output, rx, ry, settings.frame.addressing, finish, settings.planeLimit);
}

} // namespace Vornik::QuelmCpu
