#include "scene/usdvalues/GfMatrix4d.h"

namespace Zelk::UsdValues {

GfMatrix4d& GfMatrix4d::SetScale(const GfVec3d& scale)
{
    SetDiagonal(1.0);
    for (int i = 0; i < 3; ++i)
        m_data[i * 5] = scale[i];
    return *this;
}

GfMatrix4d& GfMatrix4d::SetTransform(const GfRotation& rotation, const GfVec3d& translation)
{
    const GfQuatd q = rotation.GetQuat();
    const double w = q.GetReal(), x = q.GetImaginary()[0], y = q.GetImaginary()[1], z = q.GetImaginary()[2];
    // The transpose of the column-vector rotation matrix of the unit quaternion.
    const double rows[3][3] = {
        {1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z), 2.0 * (x * z - w * y)},
        {2.0 * (x * y - w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x)},
        {2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y)},
    };
    SetDiagonal(1.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_data[r * 4 + c] = rows[r][c];
    for (int c = 0; c < 3; ++c)
        m_data[12 + c] = translation[c];
    return *this;
}

GfMatrix3d GfMatrix4d::ExtractRotationMatrix() const
{
    GfMatrix3d result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result[r][c] = m_data[r * 4 + c];
    return result;
}

GfMatrix4d GfMatrix4d::operator*(const GfMatrix4d& other) const
{
    GfMatrix4d result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += m_data[r * 4 + k] * other.m_data[k * 4 + c];
            result.m_data[r * 4 + c] = sum;
        }
    return result;
}

} // namespace Zelk::UsdValues
