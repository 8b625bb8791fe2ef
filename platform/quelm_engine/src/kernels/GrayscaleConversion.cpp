#include "platform/quelm_engine/src/kernels/GrayscaleConversion.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <vector>

namespace Vornik::QuelmCpu {

void renderGrayscaleConversion(const Image& input, Image& output, const GrayscaleConversionSettings& settings)
{
    const uint32_t width = output.width();
    const Texel w = settings.weights;
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        std::vector<float> rgba(std::size_t(width) * 4);
        std::vector<float> gray(width);
        for (uint32_t y = first; y < last; ++y) {
            loadColorRow(input, y, rgba.data());
            for (uint32_t x = 0; x < width; ++x) {
                const float* t = &rgba[std::size_t(x) * 4];
                float v = w[0] * t[0] + w[1] * t[1] + w[2] * t[2] + w[3] * t[3];
                if (settings.flattenAlpha)
                    v = settings.matte + (v - settings.matte) * t[3];
                gray[x] = v;
            }
            storeGrayRow(output, y, gray.data());
        }
    });
}

} // namespace Vornik::QuelmCpu
