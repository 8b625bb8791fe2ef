#pragma once
// Vec<T, N>: one to four int or float components stored contiguously.

namespace Zelk::Data {

// N components of T (int or float) stored contiguously; value-initialised to zero.
template <class T, int N>
struct Vec
{
    static_assert(N >= 1 && N <= 4);
    using ValueType = T;
    static constexpr int size = N;

    T values[N]{};

    T& operator[](int i) { return values[i]; }
    const T& operator[](int i) const { return values[i]; }

    friend bool operator==(const Vec& a, const Vec& b)
    {
        for (int i = 0; i < N; ++i)
            if (!(a.values[i] == b.values[i]))
                return false;
        return true;
    }
};

} // namespace Zelk::Data
