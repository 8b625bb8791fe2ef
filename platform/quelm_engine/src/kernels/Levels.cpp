/*
 * Remaps channel values by an input range, a midtone power and an output range. renderLevels first
 * derives one set of factors per channel, so the logarithms run four times per image and not per
 * value, then mapChannels hands runs of values to a lambda that rewrites them in place.
 */
#include "platform/quelm_engine/src/kernels/Levels.h"

#include "platform/quelm_engine/src/kernels/ChannelMap.h"

#include <algorithm>
#include <cmath>

namespace Vornik::QuelmCpu {

namespace {

struct ChannelLevels {
    float inLow;
    float inRange;
    float gamma;
    float outLow;
    float outRange;
};

ChannelLevels channelLevels(const LevelsSettings& settings, uint32_t c)
{
    ChannelLevels levels{};
    levels.inLow = settings.inLow[c];
    levels.inRange = settings.inHigh[c] - settings.inLow[c];
    // Staying off 0 and 1 keeps both logarithms finite and non-zero, so gamma is positive. It
    // sends the midtone to one half: mid 0.25 gives gamma 0.5, and 0.25^0.5 = 0.5.
    const float mid = std::clamp(settings.inMid[c], 1e-4f, 1.0f - 1e-4f);
    levels.gamma = std::log(0.5f) / std::log(mid);
    levels.outLow = settings.outLow[c];
    levels.outRange = settings.outHigh[c] - settings.outLow[c];
    return levels;
}

} // namespace

void renderLevels(const Image& input, const LevelsSettings& settings, Image& output)
{
    std::array<ChannelLevels, 4> levels{};
    for (uint32_t c = 0; c < 4; ++c)
        levels[c] = channelLevels(settings, c);
    const bool clamp = settings.clamp;
    mapChannels(input, output, [&](uint32_t c, float* values, uint32_t count, uint32_t stride) {
        const ChannelLevels& l = levels[c];
        // A midtone of 0.5 (g = 1) is the common case: no power at all.
        const bool linear = l.gamma == 1.0f;
        for (uint32_t i = 0; i < count; ++i) {
            float& v = values[i * stride];
            float t;
            // An empty input range becomes a step at inLow instead of a division by zero.
            if (l.inRange != 0.0f)
                t = (v - l.inLow) / l.inRange;
            else
                t = v >= l.inLow ? 1.0f : 0.0f;
            // Unclamped values may be negative; the power below then works on the magnitude and
            // restores the sign, since a fractional power of a negative number is NaN.
            if (clamp)
                t = std::clamp(t, 0.0f, 1.0f);
            // 0 and 1 are their own powers (g > 0): clamped stretches skip the call.
            if (!linear && t != 0.0f && std::fabs(t) != 1.0f)
                t = std::copysign(std::pow(std::fabs(t), l.gamma), t);
            v = l.outLow + t * l.outRange;
        }
    });
}

} // namespace Vornik::QuelmCpu
