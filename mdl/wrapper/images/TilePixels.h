#pragma once
// Conversion between one stored pixel of N channels and the runtime's four floats.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Zelk::IRay {

// Conversion between one stored pixel of N channels of T and the runtime's four floats
// (R, G, B, A). Integer channels are unsigned; writes saturate and truncate toward zero.
template <class T, unsigned N>
struct TilePixels
{
    static_assert(N >= 1 && N <= 5);

    static float toFloat(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return value;
        else if constexpr (sizeof(T) == 4)
            return float(value) * 0x1p-32f;
        else
            return float(value) / float(maxValue());
    }

    static T fromFloat(float value)
    {
        if constexpr (std::is_floating_point_v<T>) {
            return value;
        } else if constexpr (sizeof(T) == 4) {
            // Done in double: 4294967295 is not a float, and the product must not overflow.
            const double scaled = double(value) * 4294967295.0;
            return scaled >= 4294967295.0 ? T(4294967295u) : scaled > 0.0 ? T(scaled) : T(0);
        } else {
            const float scaled = value * float(maxValue());
            return scaled >= float(maxValue()) ? maxValue() : scaled > 0.0f ? T(scaled) : T(0);
        }
    }

    static constexpr T maxValue() { return std::numeric_limits<T>::max(); }

    // Two-channel and five-channel layouts have no defined reading: the output stays as is.
    static void get(const T* pixel, float* rgba)
    {
        if constexpr (N == 1) {
            rgba[0] = rgba[1] = rgba[2] = toFloat(pixel[0]);
            rgba[3] = 1.0f;
        } else if constexpr (N == 3 || N == 4) {
            for (unsigned c = 0; c < N; ++c)
                rgba[c] = toFloat(pixel[c]);
            if constexpr (N == 3)
                rgba[3] = 1.0f;
        }
    }

    // Reads only as many inputs as the pixel has channels, four at most.
    static void set(T* pixel, const float* rgba)
    {
        for (unsigned c = 0; c < std::min(N, 4u); ++c)
            pixel[c] = fromFloat(rgba[c]);
    }

    static const T* at(const void* data, uint32_t width, uint32_t x, uint32_t y)
    {
        return static_cast<const T*>(data) + (x + y * width) * N;
    }
};

} // namespace Zelk::IRay
