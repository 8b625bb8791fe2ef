/*
 * Point mapping, inversion and product of the 3x3 matrices, with the clamping and range checks of
 * the SVG value types.
 */
#include "cooker/svg/SvgTypes.h"

#include <algorithm>
#include <cmath>

namespace Zelk::Cooker::Detail::Svg {

SvgVector2 SvgMatrix3::map(SvgVector2 point) const
{
    // For an affine matrix w is 1 and the divide changes nothing.
    const float w = m[6] * point.x + m[7] * point.y + m[8];
    return {(m[0] * point.x + m[1] * point.y + m[2]) / w, (m[3] * point.x + m[4] * point.y + m[5]) / w};
}

std::optional<SvgMatrix3> SvgMatrix3::inverse() const
{
    // The adjugate over the determinant, in double: gradient frames mix canvas and unit scales.
    const auto at = [this](int row, int column) { return double(m[row * 3 + column]); };
    const auto minor = [&](int r0, int r1, int c0, int c1) {
        return at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0);
    };
    // Already transposed, so entry i is the numerator of entry i of the inverse. Scaling by 2 and
    // 4 gives a determinant of 8 and the diagonal 4/8, 2/8, 8/8.
    const double cofactors[9] = {minor(1, 2, 1, 2),  -minor(0, 2, 1, 2), minor(0, 1, 1, 2),
                                 -minor(1, 2, 0, 2), minor(0, 2, 0, 2),  -minor(0, 1, 0, 2),
                                 minor(1, 2, 0, 1),  -minor(0, 2, 0, 1), minor(0, 1, 0, 1)};
    // Expansion along the first row; its cofactors sit at 0, 3 and 6 because of the transposition.
    const double determinant = at(0, 0) * cofactors[0] + at(0, 1) * cofactors[3] + at(0, 2) * cofactors[6];
    // Negated so that a NaN determinant is refused along with zero.
    if (!(std::fabs(determinant) > 0.0))
        return std::nullopt;
    SvgMatrix3 inverse;
    for (int i = 0; i < 9; ++i) {
        // A tiny determinant can give values too large for a float, so each entry is checked after
        // the narrowing.
        inverse.m[i] = float(cofactors[i] / determinant);
        if (!std::isfinite(inverse.m[i]))
            return std::nullopt;
    }
    return inverse;
}

SvgMatrix3 operator*(const SvgMatrix3& a, const SvgMatrix3& b)
{
    // The product maps a point by b first and then by a.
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
