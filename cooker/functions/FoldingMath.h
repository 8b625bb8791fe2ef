#pragma once
// The engine's fixed approximations of exp, log and pow that cook-time folding uses.

#include "platform/quelm_engine/program/FastMath.h"

namespace Zelk::Cooker::Detail {

// Cook-time folding uses the engine's fixed single-precision approximations instead of the
// standard library, so that folded constants are the same on every build and equal what a
// function program computes.
using Vornik::QuelmCpu::fastExp;
using Vornik::QuelmCpu::fastExp2;
using Vornik::QuelmCpu::fastLog;
using Vornik::QuelmCpu::fastLog2;
using Vornik::QuelmCpu::fastPow;

// 0 for a negative x, else the square root (-0 stays -0, NaN stays NaN).
float guardedSqrt(float x);

} // namespace Zelk::Cooker::Detail
