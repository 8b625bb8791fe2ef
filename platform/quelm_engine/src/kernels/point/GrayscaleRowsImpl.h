#pragma once

// The grayscale groups of integer rows written once over the lane type (GCC vector extensions:
// Lanes8 for AVX2, Lanes16 for AVX-512), included only by the file of each instruction set and
// with internal linkage, so no loop of one width can stand in for another at link time. Each
// code is read as code / max (the division the row loads do, correctly rounded at any width),
// then the weights in their scalar order.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"
#include "platform/quelm_engine/src/kernels/point/GrayscaleRows.h"

#include <cstddef>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

// RGBA8 texels (Code uint8_t) or Gray16 codes read as (v, v, v, 1); the weights are a local
// copy, kept in registers across the stores.
template <class V, bool Flatten, class Code>
uint32_t grayGroups(const Code* codes, float* gray, uint32_t width, const GrayWeights& weights)
{
    constexpr uint32_t lanes = sizeof(V) / sizeof(float);
    using Ints = typename LaneOps<V>::Ints;
    using Words = typename CodeVector<uint16_t, lanes>::type;
    const GrayWeights w = weights;
    const V max = Lanes::splat<V>(sizeof(Code) == 1 ? 255.0f : 65535.0f);
    const auto unit = [&](Ints c) { return __builtin_convertvector(c, V) / max; };
    uint32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        V v;
        if constexpr (sizeof(Code) == 1) {
            Ints t;
            std::memcpy(&t, codes + 4 * std::size_t(x), sizeof t);
            v = w.gray<Flatten>(unit(t & 0xFF), unit((t >> 8) & 0xFF), unit((t >> 16) & 0xFF), unit((t >> 24) & 0xFF));
        } else {
            Words c;
            std::memcpy(&c, codes + x, sizeof c);
            const V g = unit(__builtin_convertvector(c, Ints));
            v = w.gray<Flatten>(g, g, g, Lanes::splat<V>(1.0f));
        }
        std::memcpy(gray + x, &v, sizeof v);
    }
    return x;
}

template <class V>
const GrayscaleGroups& grayscaleGroupsOf()
{
    static const GrayscaleGroups groups{
        [](const uint8_t* rgba, float* gray, uint32_t width, const GrayWeights& weights) {
            return weights.flatten ? grayGroups<V, true>(rgba, gray, width, weights)
                                   : grayGroups<V, false>(rgba, gray, width, weights);
        },
        [](const uint16_t* codes, float* gray, uint32_t width, const GrayWeights& weights) {
            return weights.flatten ? grayGroups<V, true>(codes, gray, width, weights)
                                   : grayGroups<V, false>(codes, gray, width, weights);
        }};
    return groups;
}

} // namespace

} // namespace Vornik::QuelmCpu
