#pragma once
// A 3x3 double matrix stored row after row, acting on row vectors.

#include "scene/usdvalues/GfQuaternion.h"

#include <array>

namespace Zelk::UsdValues {

// A 3x3 double matrix stored row after row, acting on row vectors (v * M).
class GfMatrix3d
{
public:
    // The identity.
    GfMatrix3d() { SetDiagonal(1.0); }

    GfMatrix3d& SetDiagonal(double value)
    {
        m_data.fill(0.0);
        for (int i = 0; i < 3; ++i)
            m_data[i * 4] = value;
        return *this;
    }

    double* operator[](int row) { return &m_data[row * 3]; }
    const double* operator[](int row) const { return &m_data[row * 3]; }
    const double* GetArray() const { return m_data.data(); }

    double GetDeterminant() const;
    GfMatrix3d GetTranspose() const;
    GfMatrix3d operator*(const GfMatrix3d& other) const;

    // Turns the matrix into the nearest rotation (the orthogonal factor of its polar
    // decomposition) by iteration; false when the matrix is singular or the iteration does
    // not settle, with a warning on "SceneGraph" when asked for.
    bool Orthonormalize(bool issueWarning = true);
    // The rotation of an orthonormal matrix as a unit quaternion.
    GfQuaternion ExtractRotationQuaternion() const;

    bool operator==(const GfMatrix3d& other) const { return m_data == other.m_data; }
    bool operator!=(const GfMatrix3d& other) const { return !(*this == other); }

private:
    std::array<double, 9> m_data{};
};

} // namespace Zelk::UsdValues
