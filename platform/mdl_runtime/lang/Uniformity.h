#pragma once
// How a checked value varies (uniform, as its parameters, varying) and how that combines.

#include <cstdint>

namespace mdlrt::lang {

// How a checked value varies, from least to most: uniform; depending on parameters without a
// modifier, which are as uniform as the arguments of each call; varying. A value is as
// varying as the most varying value it is computed from.
enum class Uniformity : std::uint8_t { Uniform = 0, AutoTyped = 1, Varying = 2 };

inline Uniformity join(Uniformity a, Uniformity b)
{
    return a < b ? b : a;
}

inline bool isUniform(Uniformity u)
{
    return u == Uniformity::Uniform;
}

} // namespace mdlrt::lang
