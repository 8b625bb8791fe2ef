#include "platform/quelm_engine/src/kernels/point/Levels.h"

#include "platform/quelm_engine/src/kernels/point/ChannelMap.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace Vornik::QuelmCpu {

namespace {

// The constants of four lanes: the four channels of a colour texel, or four gray values of
// channel 0.
struct LevelsLanes {
    __m128 inLow;
    __m128 inRange; // 1 where the range is empty (those lanes take the step instead)
    __m128 emptyRange;
    __m128 outLow;
    __m128 outRange;
    float gamma[4];
    int powered;  // lanes whose gamma is not 1
    int nanGamma; // lanes whose gamma is NaN
};

LevelsLanes levelsLanes(const ChannelLevels* levels, uint32_t channels)
{
    LevelsLanes lanes{};
    float inLow[4], inRange[4], outLow[4], outRange[4];
    uint32_t empty[4];
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const ChannelLevels& l = levels[channels == 4 ? lane : 0];
        inLow[lane] = l.inLow;
        inRange[lane] = l.inRange != 0.0f ? l.inRange : 1.0f;
        empty[lane] = l.inRange != 0.0f ? 0u : ~0u;
        outLow[lane] = l.outLow;
        outRange[lane] = l.outRange;
        lanes.gamma[lane] = l.gamma;
        lanes.powered |= l.gamma != 1.0f ? 1 << lane : 0;
        lanes.nanGamma |= std::isnan(l.gamma) ? 1 << lane : 0;
    }
    lanes.inLow = _mm_loadu_ps(inLow);
    lanes.inRange = _mm_loadu_ps(inRange);
    lanes.emptyRange = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(empty)));
    lanes.outLow = _mm_loadu_ps(outLow);
    lanes.outRange = _mm_loadu_ps(outRange);
    return lanes;
}

// levelsOf in three passes over a row of four-value groups, operation for operation: the
// stretch (the clamp as std::clamp orders its comparisons: maxps and minps return their
// second operand for NaN, so NaN stays NaN), the powers, the output range. The powers run in
// a loop of their own, so the calls do not spill the other passes' registers.
void stretchFours(const LevelsLanes& lanes, bool clamp, float* values, uint32_t count)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    for (uint32_t i = 0; i < count; i += 4) {
        const __m128 v = _mm_loadu_ps(values + i);
        const __m128 stretched = _mm_div_ps(_mm_sub_ps(v, lanes.inLow), lanes.inRange);
        const __m128 step = _mm_and_ps(_mm_cmpge_ps(v, lanes.inLow), one);
        __m128 t = _mm_or_ps(_mm_and_ps(lanes.emptyRange, step), _mm_andnot_ps(lanes.emptyRange, stretched));
        if (clamp)
            t = _mm_min_ps(one, _mm_max_ps(zero, t));
        _mm_storeu_ps(values + i, t);
    }
}

// The per-value formula skips the power for t = 0 and |t| = 1; with g > 0 the power gives
// those same bits (pow(+0, g) = +0, pow(1, g) = 1, the sign put back), so the lanes are
// powered by channel alone and the branches do not depend on the data. Only a NaN g (from a
// NaN midtone) would turn a skipped 0 into NaN: those lanes check t.
void powerFours(const LevelsLanes& lanes, float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; i += 4)
        for (uint32_t l = 0; l < 4; ++l) {
            float& t = values[i + l];
            if ((lanes.powered & (1 << l)) && !((lanes.nanGamma & (1 << l)) && t == 0.0f))
                t = std::copysign(std::pow(std::fabs(t), lanes.gamma[l]), t);
        }
}

void outputFours(const LevelsLanes& lanes, float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; i += 4)
        _mm_storeu_ps(values + i, _mm_add_ps(lanes.outLow, _mm_mul_ps(_mm_loadu_ps(values + i), lanes.outRange)));
}

} // namespace

ChannelLevels channelLevels(const LevelsSettings& settings, uint32_t c)
{
    ChannelLevels levels{};
    levels.inLow = settings.inLow[c];
    levels.inRange = settings.inHigh[c] - settings.inLow[c];
    const float mid = std::clamp(settings.inMid[c], 1e-4f, 1.0f - 1e-4f);
    levels.gamma = std::log(0.5f) / std::log(mid);
    levels.outLow = settings.outLow[c];
    levels.outRange = settings.outHigh[c] - settings.outLow[c];
    return levels;
}

float levelsOf(const ChannelLevels& l, bool clamp, float v)
{
    float t;
    if (l.inRange != 0.0f)
        t = (v - l.inLow) / l.inRange;
    else
        t = v >= l.inLow ? 1.0f : 0.0f;
    if (clamp)
        t = std::clamp(t, 0.0f, 1.0f);
    // A midtone of 0.5 (g = 1) is the common case: no power at all; 0 and 1 are their own
    // powers (g > 0), so clamped stretches skip the call too.
    if (l.gamma != 1.0f && t != 0.0f && std::fabs(t) != 1.0f)
        t = std::copysign(std::pow(std::fabs(t), l.gamma), t);
    return l.outLow + t * l.outRange;
}

void renderLevels(const NodeImage& input, const LevelsSettings& settings, NodeImage& output)
{
    std::array<ChannelLevels, 4> levels{};
    for (uint32_t c = 0; c < 4; ++c)
        levels[c] = channelLevels(settings, c);
    const bool clamp = settings.clamp;
    if (mapChannelsTableSize(input, output) != 0) {
        mapChannels(input, output, [&](uint32_t c, float* values, uint32_t count, uint32_t stride) {
            for (uint32_t i = 0; i < count; ++i)
                values[i * stride] = levelsOf(levels[c], clamp, values[i * stride]);
        });
        return;
    }
    const LevelsLanes lanes = levelsLanes(levels.data(), output.channels());
    mapRowValues(input, output, [&](float* values, uint32_t width, uint32_t channels) {
        const uint32_t count = width * channels;
        const uint32_t grouped = count & ~3u;
        stretchFours(lanes, clamp, values, grouped);
        if (lanes.powered != 0)
            powerFours(lanes, values, grouped);
        outputFours(lanes, values, grouped);
        // Only gray rows leave a tail.
        for (uint32_t i = grouped; i < count; ++i)
            values[i] = levelsOf(levels[0], clamp, values[i]);
    });
}

} // namespace Vornik::QuelmCpu
