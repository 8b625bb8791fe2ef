#pragma once

// Runs the shader of a DXBC container as a Direct3D 10 pixel shader would, for the
// instructions the D3D1x backend writes (moves, float and integer arithmetic, comparisons,
// rounding, logarithm and exponential, sine and cosine, loops with conditional breaks):
// registers of four 32-bit lanes, swizzles, write masks and the abs and neg modifiers.
// Textures are not sampled. Tests compare what compiled functions compute with the values
// they are meant to compute.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace LinkerTest {

struct DxbcRun {
    bool completed = false;
    std::string error;
    std::array<uint32_t, 4> output{}; // o0
};

// container: the DXBC container's bytes; cb0: its constant buffer registers; texcoord: v0.xy.
DxbcRun runDxbc(const std::vector<uint8_t>& container, const std::vector<std::array<uint32_t, 4>>& cb0,
                std::array<float, 2> texcoord = {0, 0}, uint64_t maxSteps = 1u << 20);

} // namespace LinkerTest
