#pragma once

// The code-to-code blend rows of BlendCodes.h, written once over the lane type (included by the
// file of each instruction set with its lanes; internal linkage only, so no loop compiled for
// one level can stand in for another's at link time). Per value the operations of the float
// rows: code / max as the row loads divide, the modes of BlendRowsImpl.h (their loops for gray
// rows, the same formulas on lanes for colour rows), the combinations of combineTexels channel
// by channel, the store's clamp, scale, half and truncation. The outputs are codes, so the one thing operand order can change, which of two
// NaNs comes out, is never seen: every NaN is stored as 0.
#include "platform/quelm_engine/src/kernels/blend/BlendCodes.h"
#include "platform/quelm_engine/src/kernels/blend/BlendRowsImpl.h"
#include "platform/quelm_engine/src/kernels/CodeLanes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Vornik::QuelmCpu {

namespace {

// Texels per block of the gray rows: the planes of d, s and f stay in the first-level cache
// between the passes.
constexpr uint32_t blockTexels = 64;

// Eight or sixteen 16-bit codes.
using Codes8 = int16_t __attribute__((vector_size(16)));
using Codes16 = int16_t __attribute__((vector_size(32)));

// f(d, s) of one mode on lanes, operation for operation the loops of applyBlendMode (the inputs
// are codes, never NaN, so operand order cannot show).
template <BlendMode mode, class V>
inline V modeLanes(V d, V s)
{
    const V one = Lanes::splat<V>(1.0f);
    if constexpr (mode == BlendMode::Copy || mode == BlendMode::Switch) {
        return s;
    } else if constexpr (mode == BlendMode::Add) {
        return d + s;
    } else if constexpr (mode == BlendMode::Subtract) {
        return d - s;
    } else if constexpr (mode == BlendMode::Multiply) {
        return d * s;
    } else if constexpr (mode == BlendMode::AddSub) {
        return d + 2.0f * s - 1.0f;
    } else if constexpr (mode == BlendMode::Max) {
        return Lanes::max(d, s);
    } else if constexpr (mode == BlendMode::Min) {
        return Lanes::min(d, s);
    } else if constexpr (mode == BlendMode::Divide) {
        // Divided by a stand-in where s = 0, then replaced.
        const auto zero = s == 0.0f;
        const V quotient = d / (zero ? one : s);
        return zero ? (d == 0.0f ? V{} : one) : quotient;
    } else if constexpr (mode == BlendMode::Overlay) {
        return d < 0.5f ? 2.0f * d * s : one - 2.0f * (one - d) * (one - s);
    } else if constexpr (mode == BlendMode::Screen) {
        return one - (one - d) * (one - s);
    } else {
        // dark = d - ((1 - 2s) d)(1 - d) and light = d + (2s - 1)(g - d) as one difference
        // d - p q: 2s - 1 is -(1 - 2s) exactly and rounding is symmetric, so light is
        // d - (1 - 2s)(g - d). 2s and 16d are exact products.
        const V twiceLess = exactProductPlus(s, -2.0f, one);
        const auto dark = s <= 0.5f;
        const V g = d <= 0.25f ? (exactProductPlus(d, 16.0f, Lanes::splat<V>(-12.0f)) * d + 4.0f) * d : Lanes::sqrt(d);
        const V p = dark ? twiceLess * d : twiceLess;
        const V q = dark ? one - d : g - d;
        return d - p * q;
    }
}

// Modes whose f(d, s) lies in [0, 1] for d and s in [0, 1].
template <BlendMode mode>
constexpr bool staysInUnit = mode == BlendMode::Copy || mode == BlendMode::Switch || mode == BlendMode::Multiply
                             || mode == BlendMode::Max || mode == BlendMode::Min || mode == BlendMode::Overlay
                             || mode == BlendMode::Screen || mode == BlendMode::SoftLight;

// N registers of texels (words: d's texel words in, the output's out): the codes of d and s
// converted, the mode on the colour channels (all
// four for ignore alpha), the colour combination channel by channel with texels in the lanes,
// quantised into texel words (inRange: known to need no clamp, see blendColorRowOf). Each step
// runs over the N registers side by side: a register's steps are one long chain (a root and a
// division in soft light with straight alpha) that leaves the units waiting when alone.
template <class V, BlendMode mode, BlendAlpha alpha, bool inRange, int N>
inline void blendTexelLanes(typename CodeLanes<V>::Ints (&words)[N], const typename CodeLanes<V>::Ints (&sWords)[N],
                            const V (&o)[N])
{
    using L = CodeLanes<V>;
    const V one = Lanes::splat<V>(1.0f);
    V dc[N][4], sc[N][4], f[N][4], result[N][4];
    for (uint32_t c = 0; c < 4; ++c)
        for (int i = 0; i < N; ++i) {
            dc[i][c] = L::channelUnit(words[i], c);
            sc[i][c] = L::channelUnit(sWords[i], c);
        }
    if constexpr (alpha != BlendAlpha::Premultiplied)
        for (uint32_t c = 0; c < (alpha == BlendAlpha::IgnoreAlpha ? 4 : 3); ++c)
            for (int i = 0; i < N; ++i)
                f[i][c] = modeLanes<mode>(dc[i][c], sc[i][c]);
    for (int i = 0; i < N; ++i) {
        if constexpr (alpha == BlendAlpha::SourceAlpha) {
            const V k = o[i] * sc[i][3];
            for (uint32_t c = 0; c < 3; ++c)
                result[i][c] = dc[i][c] + k * (f[i][c] - dc[i][c]);
            result[i][3] = dc[i][3] + k * (one - dc[i][3]);
        } else if constexpr (alpha == BlendAlpha::IgnoreAlpha) {
            for (uint32_t c = 0; c < 4; ++c)
                result[i][c] = dc[i][c] + o[i] * (f[i][c] - dc[i][c]);
        } else if constexpr (alpha == BlendAlpha::Straight) {
            const V k = o[i] * sc[i][3];
            const V da = dc[i][3];
            const V a = k + da * (one - k);
            const auto covered = a != 0.0f;
            const V divisor = covered ? a : one;
            const V keep = (one - k) * da;
            for (uint32_t c = 0; c < 3; ++c) {
                const V mixed = (one - da) * sc[i][c] + da * f[i][c];
                const V sum = k * mixed + keep * dc[i][c];
                result[i][c] = covered ? sum / divisor : V{};
            }
            result[i][3] = a;
        } else {
            const V keep = one - o[i] * sc[i][3];
            for (uint32_t c = 0; c < 4; ++c)
                result[i][c] = o[i] * sc[i][c] + keep * dc[i][c];
        }
    }
    for (int i = 0; i < N; ++i)
        words[i] = L::template texels<inRange>(result[i][0], result[i][1], result[i][2], result[i][3]);
}

// Registers of colour texels side by side: four took about 0.9 of one's time for multiply and
// soft light with straight alpha (Zen 5, AVX-512, one worker; eight were no faster).
constexpr int blendRegisters = 4;

// A row of one mode and combination, blendRegisters registers of texels at a time (the planes
// of the gray rows cost a store and a load per value here); the row's last texels in a
// zero-padded group.
template <class V, BlendMode mode, BlendAlpha alpha, bool inRange>
void blendColorRow(const uint8_t* d, const uint8_t* s, const float* op, uint8_t* out, uint32_t width)
{
    using L = CodeLanes<V>;
    constexpr int N = blendRegisters;
    constexpr uint32_t span = N * L::count;
    // Inlined into the loop whatever its size: GCC kept the largest groups (soft light, most
    // straight rows) as calls, and soft light with straight alpha took 1.3 times as long so
    // (AVX2, Zen 3, 4096², one worker).
    const auto group = [&](const uint8_t* dFrom, const uint8_t* sFrom, const float* opFrom, uint8_t* to)
                           __attribute__((always_inline)) {
        typename L::Ints words[N], sWords[N];
        V o[N];
        for (int i = 0; i < N; ++i) {
            words[i] = L::loadInts(dFrom + 4 * L::count * i);
            sWords[i] = L::loadInts(sFrom + 4 * L::count * i);
            o[i] = L::load(opFrom + L::count * i);
        }
        blendTexelLanes<V, mode, alpha, inRange>(words, sWords, o);
        // A store a register, from the register: GCC otherwise wrote the group's array to the
        // stack and copied it out through general registers (or a loop of 16-byte copies),
        // each load waiting on the store before it.
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i) {
            const typename L::Ints texels = words[i];
            std::memcpy(to + 4 * L::count * i, &texels, sizeof texels);
        }
    };
    uint32_t x = 0;
    for (; x + span <= width; x += span)
        group(d + 4 * std::size_t(x), s + 4 * std::size_t(x), op + x, out + 4 * std::size_t(x));
    if (x == width)
        return;
    alignas(64) uint8_t dPad[4 * span] = {}, sPad[4 * span] = {}, outPad[4 * span];
    alignas(64) float opPad[span] = {};
    const uint32_t n = width - x;
    std::memcpy(dPad, d + 4 * std::size_t(x), 4 * std::size_t(n));
    std::memcpy(sPad, s + 4 * std::size_t(x), 4 * std::size_t(n));
    std::memcpy(opPad, op + x, n * sizeof(float));
    group(dPad, sPad, opPad, outPad);
    std::memcpy(out + 4 * std::size_t(x), outPad, 4 * std::size_t(n));
}

// With opacities in [0, 1] the modes that stay in [0, 1] give results in [0, 1] up to a few
// roundings (source alpha and ignore alpha: d + k (f - d) between d and f, each rounding
// monotone and 1 - d rounded by at most 2^-25; straight: the sum is at most a, every product
// and a within a few relative roundings, and k alone where D.a = 0), far inside the range where
// the store's clamp changes no code, so those rows leave it out.
template <class V, BlendMode mode, BlendAlpha alpha>
void blendColorRowOf(const uint8_t* d, const uint8_t* s, const float* op, uint8_t* out, uint32_t width,
                     bool opacitiesInUnit)
{
    if constexpr (staysInUnit<mode> && alpha != BlendAlpha::Premultiplied)
        if (opacitiesInUnit)
            return blendColorRow<V, mode, alpha, true>(d, s, op, out, width);
    blendColorRow<V, mode, alpha, false>(d, s, op, out, width);
}

template <class V, BlendAlpha alpha>
void blendColorModes(BlendMode mode, const uint8_t* d, const uint8_t* s, const float* op, uint8_t* out, uint32_t width,
                     bool inUnit)
{
    switch (mode) {
    case BlendMode::Copy: return blendColorRowOf<V, BlendMode::Copy, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::Add: return blendColorRowOf<V, BlendMode::Add, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::Subtract: return blendColorRowOf<V, BlendMode::Subtract, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::Multiply: return blendColorRowOf<V, BlendMode::Multiply, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::AddSub: return blendColorRowOf<V, BlendMode::AddSub, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::Max: return blendColorRowOf<V, BlendMode::Max, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::Min: return blendColorRowOf<V, BlendMode::Min, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::Switch: return blendColorRowOf<V, BlendMode::Switch, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::Divide: return blendColorRowOf<V, BlendMode::Divide, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::Overlay: return blendColorRowOf<V, BlendMode::Overlay, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::Screen: return blendColorRowOf<V, BlendMode::Screen, alpha>(d, s, op, out, width, inUnit);
    case BlendMode::SoftLight: return blendColorRowOf<V, BlendMode::SoftLight, alpha>(d, s, op, out, width, inUnit);
    }
}

template <class V>
void blendColorCodes(BlendMode mode, BlendAlpha alpha, const uint8_t* d, const uint8_t* s, const float* op, uint8_t* out,
                     uint32_t width, bool inUnit)
{
    switch (alpha) {
    case BlendAlpha::SourceAlpha: return blendColorModes<V, BlendAlpha::SourceAlpha>(mode, d, s, op, out, width, inUnit);
    case BlendAlpha::IgnoreAlpha: return blendColorModes<V, BlendAlpha::IgnoreAlpha>(mode, d, s, op, out, width, inUnit);
    case BlendAlpha::Straight: return blendColorModes<V, BlendAlpha::Straight>(mode, d, s, op, out, width, inUnit);
    // Only copy: the mode is not read.
    case BlendAlpha::Premultiplied:
        return blendColorRow<V, BlendMode::Copy, BlendAlpha::Premultiplied, false>(d, s, op, out, width);
    }
}

// Gray16: d and s as floats, the mode, lerp(d, f, op) and the 16-bit store, by blocks.
template <class V>
void blendGrayCodes(BlendMode mode, const uint16_t* d, const uint16_t* s, const float* op, uint16_t* out, uint32_t width)
{
    using L = CodeLanes<V>;
    using Ints = typename L::Ints;
    using Codes = std::conditional_t<L::count == 8, Codes8, Codes16>;
    alignas(64) float dValues[blockTexels], sValues[blockTexels], fValues[blockTexels], mixed[blockTexels];
    alignas(64) uint16_t dPad[blockTexels], sPad[blockTexels], outPad[blockTexels];
    alignas(64) float opPad[blockTexels];
    for (uint32_t first = 0; first < width; first += blockTexels) {
        const uint32_t n = std::min(blockTexels, width - first);
        const uint16_t* dBlock = d + first;
        const uint16_t* sBlock = s + first;
        const float* opBlock = op + first;
        uint16_t* outBlock = out + first;
        if (n < blockTexels) {
            std::fill(std::begin(dPad), std::end(dPad), uint16_t(0));
            std::fill(std::begin(sPad), std::end(sPad), uint16_t(0));
            std::fill(std::begin(opPad), std::end(opPad), 0.0f);
            std::memcpy(dPad, dBlock, n * sizeof(uint16_t));
            std::memcpy(sPad, sBlock, n * sizeof(uint16_t));
            std::memcpy(opPad, opBlock, n * sizeof(float));
            dBlock = dPad;
            sBlock = sPad;
            opBlock = opPad;
            outBlock = outPad;
        }
        for (uint32_t x = 0; x < blockTexels; x += L::count) {
            Codes dc, sc;
            std::memcpy(&dc, dBlock + x, sizeof dc);
            std::memcpy(&sc, sBlock + x, sizeof sc);
            // The codes are unsigned: widened through the low 16 bits.
            L::store(dValues + x, L::unit(__builtin_convertvector(dc, Ints) & 0xffff, 65535.0f));
            L::store(sValues + x, L::unit(__builtin_convertvector(sc, Ints) & 0xffff, 65535.0f));
        }
        applyBlendMode(mode, dValues, sValues, fValues, blockTexels);
        mixGray(dValues, fValues, opBlock, mixed, blockTexels);
        for (uint32_t x = 0; x < blockTexels; x += L::count) {
            const Codes codes = __builtin_convertvector(L::quantised(L::load(mixed + x), 65535.0f), Codes);
            std::memcpy(outBlock + x, &codes, sizeof codes);
        }
        if (n < blockTexels)
            std::memcpy(out + first, outPad, n * sizeof(uint16_t));
    }
}

} // namespace

} // namespace Vornik::QuelmCpu
