#pragma once
// The gradient map kernel: gray values through keyed colour gradients, four interpolations.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Vornik::QuelmCpu {

enum class GradientInterpolation : uint8_t { Linear, Smooth, Hermite, Constant };

// One key: its position, its colour (gray keys carry their value in lane 0) and the midpoint
// of the segment that starts at it; a midpoint of 0 or below means none.
struct GradientKey {
    float position = 0.0f;
    Texel value{};
    float midpoint = 0.0f;
};

struct GradientSettings {
    std::vector<GradientKey> keys; // any order; sorted by position (stable) before use
    GradientInterpolation interpolation = GradientInterpolation::Linear;
    bool repeat = false;
    float smoothness = 0.5f;
};

// The gradient coordinate of a gray value: clamp(v, 0, 1), or with repeat v - floor(v) for v
// outside 0 to 1. Written
// without floor, a libm call on plain SSE2: below 2^23 truncation and one turn give it, above
// every float is whole (non-finite values give NaN, as v - floor(v) does).
inline float gradientCoordinate(float v, bool repeat)
{
    // Values of 0 to 1, 1 included, are their own; only those beyond fold.
    if (!repeat || (v >= 0.0f && v <= 1.0f))
        return std::clamp(v, 0.0f, 1.0f);
    if (!(std::fabs(v) < 8388608.0f))
        return v - v;
    const float f = v - static_cast<float>(static_cast<int32_t>(v));
    return f < 0.0f ? f + 1.0f : f;
}

// Gradient map: t = gradientCoordinate(v, repeat), v the input's gray. Before the
// first key its value, after the last key its value; inside segment i (p_i <= t < p_i+1;
// equal positions give the right key): u = (t - p_i) / (p_i+1 - p_i); with a midpoint m_i,
// u = u^(ln 0.5 / ln clamp(m_i, 1e-4, 1 - 1e-4)); then linear lerp(c_i, c_i+1, u); smooth
// with u^2 (3 - 2u); Hermite with tangents smoothness x (c_i+1 - c_i-1) / 2 (one-sided,
// smoothness x (c_1 - c_0), at the ends); constant c_i. No keys: transparent black.
// Gray outputs use lane 0 of the key values. Input and output have the same size.
void renderGradientMap(const NodeImage& input, const GradientSettings& settings, NodeImage& output);

} // namespace Vornik::QuelmCpu
