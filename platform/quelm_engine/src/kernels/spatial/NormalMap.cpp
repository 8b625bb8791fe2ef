/*
 * Turns the gray of an image into normals. The heights are read once into a plane that the row
 * workers share, and each worker builds its rows as four floats per texel before storing them in
 * the output's format.
 */
#include "platform/quelm_engine/src/kernels/spatial/NormalMap.h"

#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <cmath>
#include <vector>

namespace Vornik::QuelmCpu {

void renderNormalMap(const NodeImage& input, NodeImage& output, const NormalMapSettings& settings)
{
    const uint32_t width = output.width(), height = output.height();
    const SpatialFrame& frame = settings.frame;
    const SampleAddressing addressing = frame.addressing;
    const FloatPlane heights = readPlane(input, 1);
    // The Sobel sums are 8 times the change per pixel: a rise of 0.1 per pixel gives a difference
    // of 0.2 across two pixels, times the weights 1 + 2 + 1, so 0.8.
    const double scaleX = -4.0 * settings.intensity * frame.pixelsPerUnitX(width) / 8.0;
    const double scaleY = (settings.openGl ? 4.0 : -4.0) * settings.intensity * frame.pixelsPerUnitY(height) / 8.0;
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        std::vector<float> row(std::size_t(width) * 4);
        for (uint32_t y = first; y < last; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // The coordinates are signed 64-bit, so the neighbour left of x = 0 is -1 and not
                // a huge unsigned number when addressedTexel resolves it.
                auto h = [&](int dx, int dy) {
                    return double(*addressedTexel(heights, int64_t(x) + dx, int64_t(y) + dy, addressing));
                };
                const double sobelX = (h(1, -1) + 2.0 * h(1, 0) + h(1, 1)) - (h(-1, -1) + 2.0 * h(-1, 0) + h(-1, 1));
                const double sobelY = (h(-1, 1) + 2.0 * h(0, 1) + h(1, 1)) - (h(-1, -1) + 2.0 * h(0, -1) + h(1, -1));
                const double nx = scaleX * sobelX, ny = scaleY * sobelY;
                // The 1 is the normal's z before scaling, so finite slopes give a length of at
                // least 1 and the divisions need no zero check. A flat height gives (0.5, 0.5, 1).
                const double length = std::sqrt(nx * nx + ny * ny + 1.0);
                float* texel = row.data() + std::size_t(x) * 4;
                texel[0] = static_cast<float>(0.5 * nx / length + 0.5);
                texel[1] = static_cast<float>(0.5 * ny / length + 0.5);
                texel[2] = static_cast<float>(0.5 / length + 0.5);
                texel[3] = settings.heightInAlpha ? heights.row(y)[x] : 1.0f;
            }
            storeColorRow(output, y, row.data());
        }
    });
}

} // namespace Vornik::QuelmCpu
