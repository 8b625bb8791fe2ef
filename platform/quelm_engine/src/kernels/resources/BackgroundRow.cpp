/*
 * Fills one row of floats from a constant colour, from the same row of an equally sized image, or
 * by sampling an image of another size. The output image is read just for its size and channel
 * kind; nothing is written to it.
 */
#include "platform/quelm_engine/src/kernels/resources/BackgroundRow.h"

#include "platform/quelm_engine/src/image/ImageSampler.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"

#include <algorithm>

namespace Vornik::QuelmCpu {

void loadBackgroundRow(const NodeImage* background, const Texel& color, const NodeImage& output, uint32_t y, float* values)
{
    const uint32_t width = output.width();
    const uint32_t height = output.height();
    const bool gray = !output.isColor();
    if (!background) {
        for (uint32_t x = 0; x < width; ++x) {
            if (gray)
                values[x] = grayOfColor(color);
            else
                std::copy(color.begin(), color.end(), values + 4 * x);
        }
        return;
    }
    if (background->width() == width && background->height() == height) {
        if (gray)
            loadGrayRow(*background, y, values);
        else
            loadColorRow(*background, y, values);
        return;
    }
    // Pixel centres are sampled: with 4 output rows, row 0 reads v = 0.125 and row 3 reads v =
    // 0.875.
    const double v = (y + 0.5) / height;
    for (uint32_t x = 0; x < width; ++x) {
        const Texel t = sampleImage(*background, (x + 0.5) / width, v, SampleFilter::Bilinear, SampleAddressing{});
        // A gray background's sample already carries its value in the first channel.
        if (!gray)
            std::copy(t.begin(), t.end(), values + 4 * x);
        else
            values[x] = background->isColor() ? grayOfColor(t) : t[0];
    }
}

} // namespace Vornik::QuelmCpu
