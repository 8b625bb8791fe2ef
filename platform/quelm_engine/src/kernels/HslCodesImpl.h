#pragma once

// The RGBA8 rows of an HSL adjustment from codes to codes, written once over the lane type
// (included by the file of each wider instruction set with its lanes; internal linkage only):
// channels taken out of the texel words, converted as the row loads convert them, adjusted by
// adjustUnitHslLanes (codes over 255 need no clamp) and quantised as the row stores quantise them. Alpha keeps its byte: every
// code c loaded as c / 255 is stored as c again (the tests cover all 256).
#include "platform/quelm_engine/src/kernels/CodeLanes.h"
#include "platform/quelm_engine/src/kernels/HslLanes.h"

#include <algorithm>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

// Four registers of texels a step (see adjustUnitHslLanes): one chain at a time was 1.6 times as
// slow on one core.
template <class V>
void adjustHslCodeLanes(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift)
{
    using L = CodeLanes<V>;
    constexpr int registers = 4;
    constexpr uint32_t span = registers * L::count;
    const auto group = [&](const uint8_t* from, uint8_t* to) {
        typename L::Ints texels[registers];
        V red[registers], green[registers], blue[registers];
        for (int i = 0; i < registers; ++i) {
            texels[i] = L::loadInts(from + 4 * L::count * i);
            red[i] = L::unit(L::channel(texels[i], 0), 255.0f);
            green[i] = L::unit(L::channel(texels[i], 1), 255.0f);
            blue[i] = L::unit(L::channel(texels[i], 2), 255.0f);
        }
        adjustUnitHslLanes(red, green, blue, shift);
        for (int i = 0; i < registers; ++i) {
            const auto words = L::texels(red[i], green[i], blue[i], V{}) | (texels[i] & int32_t(0xFF000000u));
            std::memcpy(to + 4 * L::count * i, &words, sizeof words);
        }
    };
    uint32_t x = 0;
    for (; x + span <= width; x += span)
        group(in + 4 * std::size_t(x), out + 4 * std::size_t(x));
    if (x == width)
        return;
    // The last texels in a zero-padded group.
    alignas(64) uint8_t from[4 * span] = {}, to[4 * span];
    const std::size_t bytes = 4 * std::size_t(width - x);
    std::memcpy(from, in + 4 * std::size_t(x), bytes);
    group(from, to);
    std::memcpy(out + 4 * std::size_t(x), to, bytes);
}

} // namespace

} // namespace Vornik::QuelmCpu
