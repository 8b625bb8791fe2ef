#pragma once
// The curve kernel: per-channel cubic Bezier curves through sorted points, solved for y at x.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <array>
#include <vector>

namespace Vornik::QuelmCpu {

// A point of a curve with its left and right handles, all absolute positions.
struct CurvePoint {
    float x = 0.0f;
    float y = 0.0f;
    float leftX = 0.0f;
    float leftY = 0.0f;
    float rightX = 0.0f;
    float rightY = 0.0f;
};

struct CurveSettings {
    std::vector<CurvePoint> luminance;             // L: gray outputs, and after C_c on colour
    std::array<std::vector<CurvePoint>, 4> channel; // C_r, C_g, C_b and A: colour outputs only
    bool repeat = false;
    bool expose = false;
};

// Curve, per channel: points sorted by x (stable); between points k and k + 1 the cubic
// Bezier (p_k, right_k, left_k+1, p_k+1) with the handles' x clamped into [x_k, x_k+1];
// y at x by solving x(t) = x (bisection to 1e-7, then one Newton step). Repeat first folds a
// finite x outside 0 to 1 into it (x - floor(x)); outside the first and last point (their x
// kept) the end point's y (NaN and -inf take the first point's y, +inf the last one's). A curve without points is the
// identity. Gray: L(v). Colour: rgb channel c = L(C_c(x_c)), alpha = A(x_a).
// Exposed: the input is ignored (may be null) and every texel of column x shows the mapping
// of its channel at u = (x + 0.5) / W. Images of 4096 texels and more evaluate through a
// 4096-interval table with linear interpolation, exact where an interval's midpoint is off
// by more than 2e-7. The input has the output's size.
void renderCurve(const NodeImage* input, const CurveSettings& settings, NodeImage& output);

} // namespace Vornik::QuelmCpu
