/*
 * Composites a shape list over a background, working on bands of rows in parallel. Each band is
 * filled with the background as floats, blended with the shapes in list order, and stored into the
 * output only after the last shape, so no shape reads back a stored texel. The bands share the
 * raster and the list, which they only read, and each owns its buffers.
 */
#include "platform/quelm_engine/src/kernels/resources/ShapeRender.h"

#include "platform/quelm_engine/src/kernels/resources/BackgroundRow.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/resources/ShapeRaster.h"

#include <algorithm>
#include <vector>

namespace Vornik::QuelmCpu {

void renderShapes(const ShapeRenderSettings& settings, NodeImage& out)
{
    const uint32_t width = out.width();
    const uint32_t height = out.height();
    const ShapeList& list = *settings.shapes;
    const ShapeRaster raster(list, width, height);
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        const uint32_t channels = out.channels();
        const std::size_t rowFloats = std::size_t{channels} * width;
        std::vector<float> values(rowFloats * (last - first));
        std::vector<float> coverage(std::size_t{width} * (last - first));
        for (uint32_t y = first; y < last; ++y)
            loadBackgroundRow(settings.background, settings.backgroundColor, out, y, values.data() + (y - first) * rowFloats);
        for (std::size_t s = 0; s < list.shapes.size(); ++s) {
            uint32_t shapeFirst = 0;
            uint32_t shapeLast = 0;
            raster.shapeRows(s, shapeFirst, shapeLast);
            // Only the part of the shape inside this band is drawn; a shape that misses the band
            // or the image leaves an empty range and is skipped.
            shapeFirst = std::max(shapeFirst, first);
            shapeLast = std::min(shapeLast, last);
            if (shapeFirst >= shapeLast)
                continue;
            raster.shapeCoverage(s, shapeFirst, shapeLast, coverage.data());
            const ShapePaint& paint = list.paints[list.shapes[s].paint];
            for (uint32_t y = shapeFirst; y < shapeLast; ++y) {
                float* row = values.data() + (y - first) * rowFloats;
                // Coverage rows count from shapeFirst but value rows from the band's first: with a
                // band of 8 to 16 and a shape from row 10, row 10 is coverage row 0 and value row
                // 2.
                const float* rowCoverage = coverage.data() + std::size_t{y - shapeFirst} * width;
                const float v = (y + 0.5f) / static_cast<float>(height);
                for (uint32_t x = 0; x < width; ++x) {
                    if (rowCoverage[x] <= 0.0f)
                        continue;
                    const Texel color = paintColor(list, paint, (x + 0.5f) / static_cast<float>(width), v);
                    // out = lerp(out, paint, coverage x paint.a)
                    blendTexel(row + std::size_t{channels} * x, channels, color, rowCoverage[x] * color[3]);
                }
            }
        }
        for (uint32_t y = first; y < last; ++y)
            storeRow(out, y, values.data() + (y - first) * rowFloats);
    });
}

} // namespace Vornik::QuelmCpu
