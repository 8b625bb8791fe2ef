/*
 * Reads filtered samples from tiled textures on the CPU, reproducing SSE rounding in plain C++.
 * sampleTexture scales u and v to texel units, floors them with texelFloor and brings each index
 * into range by clamping or masking. tiledTexelIndex then turns a pair of indices into a storage
 * position, and fetchTexel loads the raw channels from there. Integer formats stay unscaled until
 * the final step, after any bilinear blend.
 */
#include "platform/quelm_engine/program/TexelSampling.h"

#include <bit>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

// CVTTPS2DQ: truncation, 0x80000000 for NaN and values outside the 32-bit range.
int32_t truncateLikeSse(float f)
{
    // The negated test also catches NaN, which fails both comparisons. Casting such values
    // directly would be undefined behaviour in C++.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(f);
}

// Floor as the native code forms it: truncation plus the sign bit (-1 for negative p,
// -0.0 included).
int32_t texelFloor(float p)
{
    const int32_t sign = static_cast<int32_t>(std::bit_cast<uint32_t>(p)) >> 31;
    // The sum is unsigned because INT32_MIN plus -1 has to wrap. -0.25 gives 0 - 1 = -1, while a
    // whole negative such as -2.0 gives -3; bilinear filtering then computes a weight of 1.0,
    // which lands fully on texel -2.
    return static_cast<int32_t>(static_cast<uint32_t>(truncateLikeSse(p)) + static_cast<uint32_t>(sign));
}

// MAXPS and MINPS: the second operand unless the first compares greater (smaller).
float sseMax(float a, float b) { return a > b ? a : b; }
float sseMin(float a, float b) { return a < b ? a : b; }

uint32_t rowShiftLog2(uint32_t widthLog2)
{
    // A texture narrower than one tile still occupies whole tiles, so a row never counts as less
    // than 4 texels wide.
    return widthLog2 < 2 ? 2 : widthLog2;
}

std::array<float, 4> fetchTexel(const SampledTexture& t, uint32_t index)
{
    // Lanes without a channel stay 0, so a gray texel comes back as (value, 0, 0, 0).
    std::array<float, 4> out{};
    const uint8_t* at = t.texels + static_cast<size_t>(index) * t.texelBytes();
    for (uint32_t c = 0; c < t.channels(); ++c) {
        switch (t.format) {
        case TexelFormat::Unorm8:
            out[c] = static_cast<float>(at[c]);
            break;
        case TexelFormat::Unorm16: {
            uint16_t w;
            std::memcpy(&w, at + 2 * c, 2);
            out[c] = static_cast<float>(w);
            break;
        }
        case TexelFormat::Float32:
            std::memcpy(&out[c], at + 4 * c, 4);
            break;
        }
    }
    return out;
}

} // namespace

uint32_t tiledTexelIndex(uint32_t x, uint32_t y, uint32_t widthLog2)
{
    // For x = 5, y = 18 and widthLog2 = 3 the parts are 1 for the column in the tile, 2 << 2 = 8
    // for its row, 4 << 4 = 64 for the tile and 16 << 3 = 128 for the row of tiles, 201 in all.
    // The parts share no bits, so OR adds them.
    return (x & 3u) | ((y & 15u) << 2) | ((x & ~3u) << 4) | ((y & ~15u) << rowShiftLog2(widthLog2));
}

uint32_t tiledTexelCount(uint32_t widthLog2, uint32_t heightLog2)
{
    // Heights below 16 still take one full row of tiles: a 1 x 1 texture holds 1 << (2 + 4) = 64
    // texels.
    const uint32_t rows = heightLog2 < 4 ? 1u : 1u << (heightLog2 - 4);
    return rows << (rowShiftLog2(widthLog2) + 4);
}

std::array<float, 4> sampleTexture(const SampledTexture& t, float u, float v, bool bilinear)
{
    const uint32_t maskX = (1u << t.widthLog2) - 1;
    const uint32_t maskY = (1u << t.heightLog2) - 1;
    float px = u * static_cast<float>(1u << t.widthLog2);
    float py = v * static_cast<float>(1u << t.heightLog2);
    // Nearest adds +0.0 (which turns -0.0 into +0.0), bilinear moves to texel centres.
    px = bilinear ? px - 0.5f : px + 0.0f;
    py = bilinear ? py - 0.5f : py + 0.0f;
    int32_t x0 = texelFloor(px);
    int32_t y0 = texelFloor(py);
    float wx = 0, wy = 0;
    int32_t x1 = x0, y1 = y0;
    if (bilinear) {
        // With width 4 and u = 0, px is -0.5, x0 is -1 and wx is 0.5. Tiling then blends columns 3
        // and 0 equally, while clamping reads column 0 twice.
        wx = px - static_cast<float>(x0);
        wy = py - static_cast<float>(y0);
        // Unsigned addition keeps the step defined when x0 is INT32_MAX.
        x1 = static_cast<int32_t>(static_cast<uint32_t>(x0) + 1u);
        y1 = static_cast<int32_t>(static_cast<uint32_t>(y0) + 1u);
    }
    auto wrap = [&](int32_t i, uint32_t mask) {
        if (t.clamp) {
            i = truncateLikeSse(sseMin(sseMax(static_cast<float>(i), 0.0f), static_cast<float>(mask)));
        }
        // The mask wraps negative indices too, as -1 & 7 is 7; this relies on power-of-two sizes.
        return static_cast<uint32_t>(i) & mask;
    };
    const uint32_t ux0 = wrap(x0, maskX), uy0 = wrap(y0, maskY);
    std::array<float, 4> r = fetchTexel(t, tiledTexelIndex(ux0, uy0, t.widthLog2));
    if (bilinear) {
        const uint32_t ux1 = wrap(x1, maskX), uy1 = wrap(y1, maskY);
        const auto f1 = fetchTexel(t, tiledTexelIndex(ux1, uy0, t.widthLog2));
        const auto f2 = fetchTexel(t, tiledTexelIndex(ux1, uy1, t.widthLog2));
        // The corners run around the square: f2 is the diagonal neighbour and f3 the one in the
        // next row, so row1 blends from f3 to f2.
        const auto f3 = fetchTexel(t, tiledTexelIndex(ux0, uy1, t.widthLog2));
        for (int c = 0; c < 4; ++c) {
            const float row0 = r[c] * (1.0f - wx) + f1[c] * wx;
            const float row1 = f3[c] * (1.0f - wx) + f2[c] * wx;
            r[c] = row0 * (1.0f - wy) + row1 * wy;
        }
    }
    if (t.format != TexelFormat::Float32) {
        const float scale = std::bit_cast<float>(t.format == TexelFormat::Unorm8 ? 0x3B808081u : 0x38000100u);
        for (float& c : r) {
            c *= scale;
        }
    }
    return r;
}

} // namespace Vornik::QuelmCpu
