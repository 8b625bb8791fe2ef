#include "cooker/svg/SvgTypes.h"

#include <algorithm>
#include <cmath>

namespace Zelk::Cooker::Detail::Svg {

SvgVector2 SvgMatrix3::map(SvgVector2 point) const
{
    const float w = m[6] * point.x + m[7] * point.y + m[8];
    return {(m[0] * point.x + m[1] * point.y + m[2]) / w, (m[3] * point.x + m[4] * point.y + m[5]) / w};
}

SvgMatrix3 operator*(const SvgMatrix3& a, const SvgMatrix3& b)
{
    SvgMatrix3 product;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            product.m[row * 3 + column] = a.m[row * 3] * b.m[column] + a.m[row * 3 + 1] * b.m[3 + column]
                + a.m[row * 3 + 2] * b.m[6 + column];
    return product;
}

SvgGradientStop makeStop(float offset, SvgRgb colour)
{
    return {std::clamp(offset, 0.0f, 1.0f), colour};
}

bool svgWithinRange(SvgVector2 point)
{
    // Written so that NaN is outside too.
    return std::fabs(point.x) <= svgMaxCoordinate && std::fabs(point.y) <= svgMaxCoordinate;
}

} // namespace Zelk::Cooker::Detail::Svg
