#pragma once
// The dynamic gradient kernel: a gradient image sampled along a row or column at each gray value.

#include "platform/quelm_engine/src/image/NodeImage.h"

namespace Vornik::QuelmCpu {

struct DynamicGradientSettings {
    bool repeat = false;
    bool column = false;     // "uvselector" 1: the gradient runs down a column
    float coordinate = 0.0f; // where the line or column is taken, in UV
};

// Dynamic gradient: t = gradientCoordinate(v, repeat), v the gray of the input;
// the gradient image (any size) is sampled bilinearly, clamped at its edges, at
// (t, coordinate), or at (coordinate, t) for a column. Gray outputs take the sample's gray.
// The input has the output's size.
void renderDynamicGradient(const NodeImage& input, const NodeImage& gradient, const DynamicGradientSettings& settings,
                           NodeImage& output);

} // namespace Vornik::QuelmCpu
