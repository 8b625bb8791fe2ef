/*
 * Lets the point kernels handle gray and colour inputs alike by reading four components per texel.
 */
#include "tests/platform/quelm_engine/reference/PointReference.h"

namespace Vornik::QuelmCpu::PointReference {

Color colorAt(const RefImage& image, uint32_t x, uint32_t y)
{
    return {image.color(x, y, 0), image.color(x, y, 1), image.color(x, y, 2), image.color(x, y, 3)};
}

} // namespace Vornik::QuelmCpu::PointReference
