#pragma once
// Fixed-size vectors of 2 to 4 components.

#include <array>
#include <cmath>
#include <cstddef>

namespace Zelk::UsdValues {

// A fixed-size vector of 2 to 4 components (x, y, z, w), as the Gf vector classes.
template<class T, std::size_t N>
class GfVec
{
public:
    using ScalarType = T;
    static constexpr std::size_t dimension = N;

    GfVec() = default;
    template<class... A>
        requires(sizeof...(A) == N)
    GfVec(A... components) : m_data{static_cast<T>(components)...} {}

    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    const T* data() const { return m_data.data(); }
    T* data() { return m_data.data(); }
    const T* GetArray() const { return m_data.data(); }

    // The Euclidean length, in the component type.
    T GetLength() const
    {
        T sum = T(0);
        for (const T& c : m_data)
            sum += c * c;
        return std::sqrt(sum);
    }
    // The vector divided by its length, which is floored at eps; the division is a
    // multiplication by the reciprocal in double precision.
    GfVec GetNormalized(double eps = 1e-10) const
    {
        const double length = double(GetLength());
        const double inverse = 1.0 / (length > eps ? length : eps);
        GfVec result;
        for (std::size_t i = 0; i < N; ++i)
            result.m_data[i] = static_cast<T>(double(m_data[i]) * inverse);
        return result;
    }

    bool operator==(const GfVec& other) const { return m_data == other.m_data; }
    bool operator!=(const GfVec& other) const { return !(*this == other); }

private:
    std::array<T, N> m_data{};
};

using GfVec2i = GfVec<int, 2>;
using GfVec3i = GfVec<int, 3>;
using GfVec4i = GfVec<int, 4>;
using GfVec2f = GfVec<float, 2>;
using GfVec3f = GfVec<float, 3>;
using GfVec4f = GfVec<float, 4>;
using GfVec2d = GfVec<double, 2>;
using GfVec3d = GfVec<double, 3>;
using GfVec4d = GfVec<double, 4>;

} // namespace Zelk::UsdValues
