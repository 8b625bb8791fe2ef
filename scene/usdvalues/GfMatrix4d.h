#pragma once

#include <array>

namespace Zelk::UsdValues {

// A 4x4 double matrix stored row after row, acting on row vectors (translation in row 3).
class GfMatrix4d
{
public:
    // The identity.
    GfMatrix4d() { SetDiagonal(1.0); }
    explicit GfMatrix4d(double diagonal) { SetDiagonal(diagonal); }

    GfMatrix4d& SetDiagonal(double value)
    {
        m_data.fill(0.0);
        for (int i = 0; i < 4; ++i)
            m_data[i * 5] = value;
        return *this;
    }
    GfMatrix4d& SetIdentity() { return SetDiagonal(1.0); }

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
