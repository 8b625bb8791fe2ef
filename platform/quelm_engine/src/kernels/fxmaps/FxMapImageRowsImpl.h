#pragma once

// The image-pattern block drawers written once for a lane type V (Lanes4: one texel a
// register, Lanes8: two, Lanes16: four): included by the file of each instruction set, which instantiates
// them for its own lanes only. Every lane goes through the scalar sampler's operations.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapImageRows.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRowSteps.h"

#include <cstring>

namespace Vornik::QuelmCpu::FxImageRowsOf {

using FxRowSteps::width;

template <class V>
using IntsOf = typename LaneOps<V>::Ints;

// floor and std::clamp(., lo, hi) per lane (floor exact for |x| < 2^31, as the scalar one).
template <class V>
IntsOf<V> floorLanes(V x)
{
    const IntsOf<V> i = __builtin_convertvector(x, IntsOf<V>);
    return __builtin_convertvector(i, V) > x ? i - 1 : i;
}

template <class V>
IntsOf<V> clampLanes(IntsOf<V> i, int32_t lo, int32_t hi)
{
    return i < lo ? IntsOf<V>{} + lo : (hi < i ? IntsOf<V>{} + hi : i);
}

// Where the pixels of one register of steps read the image: texel addresses and bilinear
// weights lane by lane.
template <class V>
struct Samples {
    alignas(32) int32_t x0[width<V>], x1[width<V>], y0[width<V>], y1[width<V>];
    alignas(32) float wx[width<V>], wy[width<V>];

    // Source: anything with the image's width, height, lastX and lastY.
    template <bool Nearest, class Source>
    void set(const Source& source, V q, V r)
    {
        const auto store = [](auto lanes, auto* to) { std::memcpy(to, &lanes, sizeof lanes); };
        if constexpr (Nearest) {
            store(clampLanes<V>(floorLanes(q * source.width), 0, source.lastX), x0);
            store(clampLanes<V>(floorLanes(r * source.height), 0, source.lastY), y0);
            return;
        }
        const V px = q * source.width - 0.5f, py = r * source.height - 0.5f;
        const IntsOf<V> fx = floorLanes(px), fy = floorLanes(py);
        store(px - __builtin_convertvector(fx, V), wx);
        store(py - __builtin_convertvector(fy, V), wy);
        store(clampLanes<V>(fx, 0, source.lastX), x0);
        store(clampLanes<V>(fx + 1, 0, source.lastX), x1);
        store(clampLanes<V>(fy, 0, source.lastY), y0);
        store(clampLanes<V>(fy + 1, 0, source.lastY), y1);
    }
};

// The texels of one register R (one, two or four of four floats), texel k from address k;
// whole registers are combined from parts, never stored in parts and read back.
template <class R>
R texelsAt(const FxImageBlock& block, const int32_t* xs, const int32_t* ys)
{
    const auto at = [&](uint32_t k) {
        return block.texels + std::size_t(ys[k]) * block.texelRowFloats + std::size_t(xs[k]) * 4;
    };
    const auto texel = [&](uint32_t k) {
        Lanes4 t;
        std::memcpy(&t, at(k), sizeof t);
        return t;
    };
    if constexpr (sizeof(R) == 16)
        return texel(0);
    else if constexpr (sizeof(R) == 32)
        return __builtin_shufflevector(texel(0), texel(1), 0, 1, 2, 3, 4, 5, 6, 7);
    else
        return LaneOps<R>::fourTexels(at(0), at(1), at(2), at(3));
}

// weights[k] in the four lanes of texel k.
template <class R>
R weightsAt(const float* weights)
{
    const Lanes4 first = weights[0] - Lanes4{};
    if constexpr (sizeof(R) == 16)
        return first;
    else if constexpr (sizeof(R) == 32)
        return __builtin_shufflevector(first, weights[1] - Lanes4{}, 0, 1, 2, 3, 4, 5, 6, 7);
    else
        return LaneOps<R>::spreadFour(weights);
}

// Lane 3 of each texel of t in its four lanes.
template <class R>
R alphaLanes(R t)
{
    if constexpr (sizeof(R) == 16)
        return __builtin_shufflevector(t, t, 3, 3, 3, 3);
    else if constexpr (sizeof(R) == 32)
        return __builtin_shufflevector(t, t, 3, 3, 3, 3, 7, 7, 7, 7);
    else
        return __builtin_shufflevector(t, t, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
}

// All ones in the colour lanes of each texel, zero in its alpha lane.
template <class R>
IntsOf<R> colourLanesOf()
{
    IntsOf<R> lanes;
    for (uint32_t i = 0; i < width<R>; ++i)
        lanes[i] = i % 4 == 3 ? 0 : -1;
    return lanes;
}

// Texels j, j + 1, ... of a register R of the samples S: fetched, filtered, made straight and
// blended into out, whole or its first `lanes` lanes.
template <class R, FxBlend B, bool Nearest, class S>
[[gnu::always_inline]] inline void drawTexels(const FxImageBlock& block, const S& samples, uint32_t j, R colour,
                                              float* out, uint32_t lanes = width<R>)
{
    const int32_t *x0 = samples.x0 + j, *x1 = samples.x1 + j, *y0 = samples.y0 + j, *y1 = samples.y1 + j;
    const float *wx = samples.wx + j, *wy = samples.wy + j;
    R t;
    if constexpr (Nearest) {
        t = texelsAt<R>(block, x0, y0);
    } else {
        const R ax = weightsAt<R>(wx), ay = weightsAt<R>(wy);
        const R top = texelsAt<R>(block, x0, y0) * (1.0f - ax) + texelsAt<R>(block, x1, y0) * ax;
        const R bottom = texelsAt<R>(block, x0, y1) * (1.0f - ax) + texelsAt<R>(block, x1, y1) * ax;
        t = top * (1.0f - ay) + bottom * ay;
    }
    if (block.premultiplied) {
        const R alpha = alphaLanes(t);
        const R straight = alpha > 0.0f ? t / alpha : R{};
        t = colourLanesOf<R>() ? straight : t;
    }
    R value = t * colour;
    // Alpha Blend: the coverage is the value's alpha, which the colour lanes are scaled by.
    const R coverage = alphaLanes(value);
    if constexpr (B == FxBlend::Alpha)
        value = colourLanesOf<R>() ? value * coverage : value;
    if constexpr (FxRowSteps::MaskedLanes<R>) {
        if (lanes < width<R>) {
            R o = LaneOps<R>::loadFirst(out, lanes);
            o = fxBlended<B>(o, value, coverage);
            LaneOps<R>::storeFirst(out, o, lanes);
            return;
        }
    }
    R o;
    std::memcpy(&o, out, sizeof o);
    o = fxBlended<B>(o, value, coverage);
    std::memcpy(out, &o, sizeof o);
}

template <class V, FxBlend B, bool Nearest>
void drawBlock(const FxImageBlock& block)
{
    constexpr uint32_t group = width<V>; // steps whose samples are found at once
    constexpr uint32_t perRegister = group / 4; // texels a register of V holds
    V colour;
    for (uint32_t k = 0; k < group; ++k)
        colour[k] = block.colour[k % 4];
    const uint32_t n = block.x1 - block.x0;
    float* rowOut = block.out;
    Samples<V> samples;
    FxRowSteps::RowStarts<V> starts;
    for (uint32_t y = block.y0; y < block.y1; ++y, rowOut += block.rowFloats) {
        const uint32_t lane = (y - block.y0) % width<V>;
        if (lane == 0)
            starts.set(block.map, y, block.x0, n);
        const float u0 = starts.u0[lane], v0 = starts.v0[lane];
        uint32_t first = uint32_t(starts.first[lane]), end = uint32_t(starts.end[lane]);
        FxRowSteps::trimToSquare<V>(block.map, u0, v0, first, end);
        for (uint32_t k = first; k < end; k += group) {
            // Step indices are exact floats, so each lane's u and v are the scalar ones.
            const V i = float(k) + FxRowSteps::laneSteps<V>();
            const V u = u0 + i * block.map.ux;
            const V v = v0 + i * block.map.vx;
            samples.template set<Nearest>(block, 0.5f * (u + 1.0f), 0.5f * (v + 1.0f));
            const uint32_t count = end - k < group ? end - k : group;
            uint32_t j = 0;
            for (; j + perRegister <= count; j += perRegister)
                drawTexels<V, B, Nearest>(block, samples, j, colour, rowOut + std::size_t(k + j) * 4);
            if (j < count) {
                // The last texels, fewer than a register holds: drawn with the next lanes'
                // samples (addresses inside the image), of which the masked blend keeps none.
                drawTexels<V, B, Nearest>(block, samples, j, colour, rowOut + std::size_t(k + j) * 4, (count - j) * 4);
            }
        }
    }
}

template <class V, FxBlend B>
void fill(FxImageBlockDrawers& table)
{
    table.at[uint32_t(B)][0] = &drawBlock<V, B, false>;
    table.at[uint32_t(B)][1] = &drawBlock<V, B, true>;
}

template <class V>
FxImageBlockDrawers drawers()
{
    FxImageBlockDrawers table{};
    fill<V, FxBlend::AddSub>(table);
    fill<V, FxBlend::Max>(table);
    fill<V, FxBlend::Alpha>(table);
    return table;
}

} // namespace Vornik::QuelmCpu::FxImageRowsOf
