#pragma once
// The quiet NaNs the value tests compare, order and convert.

#include <limits>

namespace VornikTest {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr double kNaNd = std::numeric_limits<double>::quiet_NaN();

} // namespace VornikTest
