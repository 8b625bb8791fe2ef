#pragma once
// Textures as function programs sample them: texel formats, the tiled layout, the samplers.

#include <array>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Texel formats of sampled textures on the CPU engine: 8-bit channels scaled by 1/255,
// 16-bit channels scaled by 1/32767 (as the native code does on CPU platforms), floats.
enum class TexelFormat : uint8_t { Unorm8 = 0, Unorm16 = 1, Float32 = 2 };

// A texture bound to a sampler slot. Sizes are powers of two; texels are stored in tiles
// of 4 x 16 (a tile's rows of 4 texels one after the other, tiles row by row), each texel
// holding one channel (gray) or four (red, green, blue, alpha).
struct SampledTexture {
    uint32_t widthLog2 = 0;
    uint32_t heightLog2 = 0;
    TexelFormat format = TexelFormat::Unorm8;
    bool color = false;
    bool clamp = false;             // else the coordinates tile
    const uint8_t* texels = nullptr; // tiledTexelCount texels

    uint32_t channels() const { return color ? 4u : 1u; }
    uint32_t texelBytes() const { return (1u << static_cast<uint32_t>(format)) * channels(); }
};

// Position of texel (x, y) in the tiled layout, and the number of texels the layout holds.
uint32_t tiledTexelIndex(uint32_t x, uint32_t y, uint32_t widthLog2);
uint32_t tiledTexelCount(uint32_t widthLog2, uint32_t heightLog2);

// Reads the texture at (u, v) in [0, 1) texture space with nearest or bilinear filtering.
// Texel addresses are formed exactly as the native code forms them (floor by truncation
// and sign, wrap by the size mask or clamp); gray textures fill lane 0 only.
std::array<float, 4> sampleTexture(const SampledTexture& texture, float u, float v, bool bilinear);

} // namespace Vornik::QuelmCpu
