#pragma once

// The code-to-code blend rows of BlendCodes.h, written once over the lane type (included by the
// file of each instruction set with its lanes; internal linkage only, so no loop compiled for
// one level can stand in for another's at link time). Per value the operations of the float
// rows: code / max as the row loads divide, the mode loops of BlendRowsImpl.h themselves, the
// combinations of combineTexels channel by channel, the store's clamp, scale, half and
// truncation. The outputs are codes, so the one thing operand order can change, which of two
// NaNs comes out, is never seen: every NaN is stored as 0.
#include "platform/quelm_engine/src/kernels/BlendCodes.h"
#include "platform/quelm_engine/src/kernels/BlendRowsImpl.h"
#include "platform/quelm_engine/src/kernels/CodeLanes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Vornik::QuelmCpu {

namespace {

// Texels per block: the planes of d, s and f (1 KiB of floats each for colour) stay in the
// first-level cache between the passes.
constexpr uint32_t blockTexels = 64;

// Eight or sixteen 16-bit codes.
using Codes8 = int16_t __attribute__((vector_size(16)));
using Codes16 = int16_t __attribute__((vector_size(32)));

// count RGBA8 texels (count a multiple of the lane count) into planes of blockTexels floats:
// channel c of texel x at planes[c blockTexels + x].
template <class V>
void planesOfTexels(const uint8_t* texels, float* planes, uint32_t count)
{
    using L = CodeLanes<V>;
    for (uint32_t x = 0; x < count; x += L::count) {
        const auto words = L::loadInts(texels + 4 * std::size_t(x));
        for (uint32_t c = 0; c < 4; ++c)
            L::store(planes + c * blockTexels + x, L::unit(L::channel(words, c), 255.0f));
    }
}

// The colour combinations on planes, lanes of texels; out gets the texels' bytes.
template <class V, BlendAlpha alpha>
void combinePlanes(const float* d, const float* s, const float* f, const float* op, uint8_t* out, uint32_t count)
{
    using L = CodeLanes<V>;
    const V one = Lanes::splat<V>(1.0f);
    for (uint32_t x = 0; x < count; x += L::count) {
        V dc[4], sc[4], result[4];
        for (uint32_t c = 0; c < 4; ++c) {
            dc[c] = L::load(d + c * blockTexels + x);
            sc[c] = L::load(s + c * blockTexels + x);
        }
        const V o = L::load(op + x);
        if constexpr (alpha == BlendAlpha::SourceAlpha) {
            const V k = o * sc[3];
            for (uint32_t c = 0; c < 3; ++c)
                result[c] = dc[c] + k * (L::load(f + c * blockTexels + x) - dc[c]);
            result[3] = dc[3] + k * (one - dc[3]);
        } else if constexpr (alpha == BlendAlpha::IgnoreAlpha) {
            for (uint32_t c = 0; c < 4; ++c)
                result[c] = dc[c] + o * (L::load(f + c * blockTexels + x) - dc[c]);
        } else if constexpr (alpha == BlendAlpha::Straight) {
            const V k = o * sc[3];
            const V da = dc[3];
            const V a = k + da * (one - k);
            const auto covered = a != 0.0f;
            const V divisor = covered ? a : one;
            const V keep = (one - k) * da;
            for (uint32_t c = 0; c < 3; ++c) {
                const V mixed = (one - da) * sc[c] + da * L::load(f + c * blockTexels + x);
                const V sum = k * mixed + keep * dc[c];
                result[c] = covered ? sum / divisor : V{};
            }
            result[3] = a;
        } else {
            const V keep = one - o * sc[3];
            for (uint32_t c = 0; c < 4; ++c)
                result[c] = o * sc[c] + keep * dc[c];
        }
        const auto words = L::texels(result[0], result[1], result[2], result[3]);
        std::memcpy(out + 4 * std::size_t(x), &words, sizeof words);
    }
}

template <class V, BlendAlpha alpha>
void blendColorBlocks(BlendMode mode, const uint8_t* d, const uint8_t* s, const float* op, uint8_t* out, uint32_t width)
{
    alignas(64) float dPlanes[4 * blockTexels], sPlanes[4 * blockTexels], fPlanes[4 * blockTexels];
    // The last block of a row is padded with zeros and copied out.
    alignas(64) uint8_t dPad[4 * blockTexels], sPad[4 * blockTexels], outPad[4 * blockTexels];
    alignas(64) float opPad[blockTexels];
    // The combinations other than ignore alpha read no f of alpha.
    const uint32_t modeValues = (alpha == BlendAlpha::IgnoreAlpha ? 4 : 3) * blockTexels;
    for (uint32_t first = 0; first < width; first += blockTexels) {
        const uint32_t n = std::min(blockTexels, width - first);
        const uint8_t* dBlock = d + 4 * std::size_t(first);
        const uint8_t* sBlock = s + 4 * std::size_t(first);
        const float* opBlock = op + first;
        uint8_t* outBlock = out + 4 * std::size_t(first);
        if (n < blockTexels) {
            std::fill(std::begin(dPad), std::end(dPad), uint8_t(0));
            std::fill(std::begin(sPad), std::end(sPad), uint8_t(0));
            std::fill(std::begin(opPad), std::end(opPad), 0.0f);
            std::memcpy(dPad, dBlock, 4 * std::size_t(n));
            std::memcpy(sPad, sBlock, 4 * std::size_t(n));
            std::memcpy(opPad, opBlock, n * sizeof(float));
            dBlock = dPad;
            sBlock = sPad;
            opBlock = opPad;
            outBlock = outPad;
        }
        planesOfTexels<V>(dBlock, dPlanes, blockTexels);
        planesOfTexels<V>(sBlock, sPlanes, blockTexels);
        if constexpr (alpha != BlendAlpha::Premultiplied)
            applyBlendMode(mode, dPlanes, sPlanes, fPlanes, modeValues);
        combinePlanes<V, alpha>(dPlanes, sPlanes, fPlanes, opBlock, outBlock, blockTexels);
        if (n < blockTexels)
            std::memcpy(out + 4 * std::size_t(first), outPad, 4 * std::size_t(n));
    }
}

template <class V>
void blendColorCodes(BlendMode mode, BlendAlpha alpha, const uint8_t* d, const uint8_t* s, const float* op, uint8_t* out,
                     uint32_t width)
{
    switch (alpha) {
    case BlendAlpha::SourceAlpha: return blendColorBlocks<V, BlendAlpha::SourceAlpha>(mode, d, s, op, out, width);
    case BlendAlpha::IgnoreAlpha: return blendColorBlocks<V, BlendAlpha::IgnoreAlpha>(mode, d, s, op, out, width);
    case BlendAlpha::Straight: return blendColorBlocks<V, BlendAlpha::Straight>(mode, d, s, op, out, width);
    case BlendAlpha::Premultiplied: return blendColorBlocks<V, BlendAlpha::Premultiplied>(mode, d, s, op, out, width);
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
