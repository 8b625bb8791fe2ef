/*
 * Copies an engine image into doubles with the same size and channel count, so both kinds of image
 * can be compared value by value.
 */
#include "tests/platform/quelm_engine/reference/ReferenceImage.h"

namespace QuelmReference {

RefImage fromEngine(const Vornik::QuelmCpu::NodeImage& image)
{
    RefImage out(image.width(), image.height(), image.channels());
    for (uint32_t y = 0; y < image.height(); ++y)
        for (uint32_t x = 0; x < image.width(); ++x)
            for (uint32_t c = 0; c < image.channels(); ++c)
                out.at(x, y, c) = static_cast<double>(image.channel(x, y, c));
    return out;
}

} // namespace QuelmReference
