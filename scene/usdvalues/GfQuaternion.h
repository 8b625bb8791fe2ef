#pragma once
// A quaternion of doubles: the real part and the three imaginary parts.

#include "scene/usdvalues/GfVec.h"

namespace Zelk::UsdValues {

// A quaternion of doubles: the real part and the three imaginary parts.
class GfQuaternion
{
public:
    GfQuaternion() = default;
    GfQuaternion(double real, const GfVec3d& imaginary) : m_real(real), m_imaginary(imaginary) {}

    static GfQuaternion GetIdentity() { return GfQuaternion(1.0, GfVec3d(0.0, 0.0, 0.0)); }

    double GetReal() const { return m_real; }
    const GfVec3d& GetImaginary() const { return m_imaginary; }
    double GetLength() const
    {
        return std::sqrt(m_real * m_real + m_imaginary[0] * m_imaginary[0] + m_imaginary[1] * m_imaginary[1] +
                         m_imaginary[2] * m_imaginary[2]);
    }
    // Unit length; the identity when the length is below eps.
    GfQuaternion GetNormalized(double eps = 1e-10) const
    {
        const double length = GetLength();
        if (length < eps)
            return GetIdentity();
        return GfQuaternion(m_real / length,
                            GfVec3d(m_imaginary[0] / length, m_imaginary[1] / length, m_imaginary[2] / length));
    }

    bool operator==(const GfQuaternion& other) const
    {
        return m_real == other.m_real && m_imaginary == other.m_imaginary;
    }
    bool operator!=(const GfQuaternion& other) const { return !(*this == other); }

private:
    double m_real = 0.0;
    GfVec3d m_imaginary{0.0, 0.0, 0.0};
};

// The double quaternion that rotations are set from: real part, then i, j, k.
class GfQuatd
{
public:
    GfQuatd() = default;
    GfQuatd(double real, const GfVec3d& imaginary) : m_real(real), m_imaginary(imaginary) {}
    GfQuatd(double real, double i, double j, double k) : m_real(real), m_imaginary(i, j, k) {}

    double GetReal() const { return m_real; }
    const GfVec3d& GetImaginary() const { return m_imaginary; }

private:
    double m_real = 1.0;
    GfVec3d m_imaginary{0.0, 0.0, 0.0};
};

} // namespace Zelk::UsdValues
