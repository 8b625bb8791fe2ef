#pragma once
// How an FX-map pattern is laid over the canvas: the quadrant's "blendingmode".

#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// Add Sub adds the pattern's value (negative colours subtract), Max keeps the larger value
// per channel, Alpha lays the pattern over the canvas by its coverage a: out = out (1 - a) +
// a x colour, the alpha channel out (1 - a) + a. A shape is a white of alpha s (its value) in
// that: a = s x the colour's alpha, on a gray canvas a = s; an image's texel gives its alpha.
enum class FxBlend : uint8_t { AddSub = 0, Max = 1, Alpha = 2 };
inline constexpr uint32_t fxBlendCount = 3;

// out blended with what the pattern gives: value for Add Sub and Max, for Alpha a x colour
// (the alpha channel a) over the coverage a.
template <FxBlend B, class V>
[[gnu::always_inline]] inline V fxBlended(V out, V value, V coverage)
{
    if constexpr (B == FxBlend::Max)
        return Lanes::max(out, value);
    else if constexpr (B == FxBlend::Alpha)
        return out * (1.0f - coverage) + value;
    else
        return out + value;
}

template <FxBlend B>
[[gnu::always_inline]] inline float fxBlended(float out, float value, float coverage)
{
    if constexpr (B == FxBlend::Max)
        return out < value ? value : out;
    else if constexpr (B == FxBlend::Alpha)
        return out * (1.0f - coverage) + value;
    else
        return out + value;
}

} // namespace Vornik::QuelmCpu
