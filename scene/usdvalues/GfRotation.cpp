#include "scene/usdvalues/GfRotation.h"

#include <algorithm>
#include <numbers>

namespace Zelk::UsdValues {

GfRotation& GfRotation::SetAxisAngle(const GfVec3d& axis, double angleInDegrees)
{
    m_axis = axis.GetNormalized();
    m_angle = angleInDegrees;
    return *this;
}

GfRotation& GfRotation::SetQuat(const GfQuatd& quat)
{
    const GfVec3d& imaginary = quat.GetImaginary();
    const double imaginaryLength = imaginary.GetLength();
    if (imaginaryLength <= 1e-10)
        return SetIdentity();
    const double length = std::sqrt(quat.GetReal() * quat.GetReal() + imaginaryLength * imaginaryLength);
    const double halfAngle = std::acos(std::clamp(quat.GetReal() / length, -1.0, 1.0));
    m_axis = GfVec3d(imaginary[0] / imaginaryLength, imaginary[1] / imaginaryLength, imaginary[2] / imaginaryLength);
    m_angle = 2.0 * halfAngle * 180.0 / std::numbers::pi;
    return *this;
}

GfQuatd GfRotation::GetQuat() const
{
    const double halfAngle = m_angle * std::numbers::pi / 360.0;
    const double s = std::sin(halfAngle);
    return GfQuatd(std::cos(halfAngle), m_axis[0] * s, m_axis[1] * s, m_axis[2] * s);
}

} // namespace Zelk::UsdValues
