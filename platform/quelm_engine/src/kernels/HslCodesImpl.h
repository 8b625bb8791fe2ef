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

template <class V>
void adjustHslCodeLanes(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift)
{
    using L = CodeLanes<V>;
    const auto group = [&](const uint8_t* from, uint8_t* to) {
        const auto texels = L::loadInts(from);
        V red = L::unit(L::channel(texels, 0), 255.0f);
        V green = L::unit(L::channel(texels, 1), 255.0f);
        V blue = L::unit(L::channel(texels, 2), 255.0f);
        adjustUnitHslLanes(red, green, blue, shift);
        const auto words = L::texels(red, green, blue, V{}) | (texels & int32_t(0xFF000000u));
        std::memcpy(to, &words, sizeof words);
    };
    uint32_t x = 0;
    for (; x + L::count <= width; x += L::count)
        group(in + 4 * std::size_t(x), out + 4 * std::size_t(x));
    if (x == width)
        return;
    // The last texels in a zero-padded group.
    alignas(64) uint8_t from[4 * L::count] = {}, to[4 * L::count];
    const std::size_t bytes = 4 * std::size_t(width - x);
    std::memcpy(from, in + 4 * std::size_t(x), bytes);
    group(from, to);
    std::memcpy(out + 4 * std::size_t(x), to, bytes);
}

} // namespace

} // namespace Vornik::QuelmCpu
