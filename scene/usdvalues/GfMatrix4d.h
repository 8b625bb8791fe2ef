#pragma once
// A 4x4 double matrix stored row after row, acting on row vectors.

#include "scene/usdvalues/GfMatrix3d.h"
#include "scene/usdvalues/GfRotation.h"
#include "scene/usdvalues/GfVec.h"

#include <array>

namespace Zelk::UsdValues {

// A 4x4 double matrix stored row after row, acting on row vectors (translation in row 3).
class GfMatrix4d
{
public:
    // The identity.
    GfMatrix4d() { SetDiagonal(1.0); }
    explicit GfMatrix4d(double diagonal) { SetDiagonal(diagonal); }
    // Rotates, then translates.
    GfMatrix4d(const GfRotation& rotation, const GfVec3d& translation) { SetTransform(rotation, translation); }

    GfMatrix4d& SetDiagonal(double value)
    {
        m_data.fill(0.0);
        for (int i = 0; i < 4; ++i)
            m_data[i * 5] = value;
        return *this;
    }
    GfMatrix4d& SetIdentity() { return SetDiagonal(1.0); }
    // A scale about the origin, one factor per axis.
    GfMatrix4d& SetScale(const GfVec3d& scale);
    // The rotation in the upper 3x3 block, the translation in row 3.
    GfMatrix4d& SetTransform(const GfRotation& rotation, const GfVec3d& translation);

    // The upper 3x3 block, which holds rotation and scale.
    GfMatrix3d ExtractRotationMatrix() const;
    GfVec3d ExtractTranslation() const { return GfVec3d(m_data[12], m_data[13], m_data[14]); }

    // Row vectors: in v * (A * B), A acts first.
    GfMatrix4d operator*(const GfMatrix4d& other) const;

    double* operator[](int row) { return &m_data[row * 4]; }
    const double* operator[](int row) const { return &m_data[row * 4]; }
    const double* GetArray() const { return m_data.data(); }
    double* data() { return m_data.data(); }

    bool operator==(const GfMatrix4d& other) const { return m_data == other.m_data; }
    bool operator!=(const GfMatrix4d& other) const { return !(*this == other); }

private:
    std::array<double, 16> m_data{};
};

} // namespace Zelk::UsdValues
