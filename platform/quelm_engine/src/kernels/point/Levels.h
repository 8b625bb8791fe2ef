#pragma once
// The levels kernel: per channel input range, midtone and output range.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <array>

namespace Vornik::QuelmCpu {

// Per channel (four for colour outputs, lane 0 for gray ones): input range, midtone and
// output range, and whether the normalised value is clamped before the midtone curve.
struct LevelsSettings {
    std::array<float, 4> inLow{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> inHigh{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> inMid{0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, 4> outLow{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> outHigh{1.0f, 1.0f, 1.0f, 1.0f};
    bool clamp = true;
};

// One channel's levels prepared: the per-value formula below with its constants.
struct ChannelLevels {
    float inLow;
    float inRange;
    float gamma;
    float outLow;
    float outRange;
};
ChannelLevels channelLevels(const LevelsSettings& settings, uint32_t channel);
float levelsOf(const ChannelLevels& levels, bool clamp, float value);

// Levels, per channel: d = hiIn - loIn; t = (x - loIn) / d, or (x >= loIn ? 1 : 0) when
// d = 0; clamped into [0, 1] when asked; g = ln 0.5 / ln clamp(mid, 1e-4, 1 - 1e-4);
// t = sign(t) |t|^g; out = loOut + t (hiOut - loOut).
// The input is read in the output's channel count; same size as the output. Float rows run
// four values a register, the power called on the channels whose g is not 1; every value
// gets the bits levelsOf gives it.
void renderLevels(const NodeImage& input, const LevelsSettings& settings, NodeImage& output);

} // namespace Vornik::QuelmCpu
