#pragma once

// The shape row drawers written once for a lane type V (Lanes4, Lanes8 or Lanes16): included by the
// file of each instruction set, which instantiates them for its own lanes only.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapPatterns.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRowSteps.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapShapeRows.h"

#include <cstring>
#include <utility>

namespace Vornik::QuelmCpu::FxShapeRowsOf {

using FxRowSteps::width;

// One row of a block: steps [first, first + count) from the block's x0, starting at
// (u0, v0); out is the canvas at step first.
struct Row {
    float u0, ux, v0, vx;
    uint32_t first, count;
    float* out;
};

// Values are computed in chunks of this many steps (a multiple of every lane count): the
// rasteriser's tile width, so that a row inside a tile takes one chunk.
constexpr uint32_t chunk = 128;


// values[k] = shape S at step first + k for k in [0, count) rounded up to the lanes. Step
// indices are exact floats (rows are far shorter than 2^24), so any lane count gives each step
// the same coordinates.
template <uint32_t S, class V>
void shapeValues(const Row& row, float w, float invPixel, uint32_t first, uint32_t count, float* values)
{
    const V steps = FxRowSteps::laneSteps<V>();
    // Locals: the stores could otherwise alias the row's fields.
    const float u0 = row.u0, ux = row.ux, v0 = row.v0, vx = row.vx;
    const auto step = [&](uint32_t k) {
        const V i = float(first + k) + steps;
        const V u = u0 + i * ux, v = v0 + i * vx;
        const V value = fxMapShapeOf<S>(u, v, w, invPixel);
        std::memcpy(values + k, &value, sizeof value);
    };
    if constexpr (width<V> == 8) {
        // Unrolled: the polynomials are long chains of dependent operations, and four
        // registers' chains in flight keep the arithmetic units busy (a fifth faster than one
        // at a time; with the sixteen registers of SSE2 it is slower).
#pragma GCC unroll 4
        for (uint32_t k = 0; k < count; k += width<V>)
            step(k);
    } else if constexpr (width<V> == 16) {
        // Two registers' chains in flight: a chunk holds four registers of sixteen.
#pragma GCC unroll 2
        for (uint32_t k = 0; k < count; k += width<V>)
            step(k);
    } else {
        for (uint32_t k = 0; k < count; k += width<V>)
            step(k);
    }
}

// values[0], values[1], ... each in the four lanes of its texel, for the one, two or four
// texels of a register of type V. Reads four values (the buffers have room past the row).
template <class V>
V perTexel(const float* values)
{
    Lanes4 four;
    std::memcpy(&four, values, sizeof four);
    if constexpr (sizeof(V) == 16)
        return __builtin_shufflevector(four, four, 0, 0, 0, 0);
    else if constexpr (sizeof(V) == 32)
        return __builtin_shufflevector(four, four, 0, 0, 0, 0, 1, 1, 1, 1);
    else
        return LaneOps<V>::spreadFour(values);
}

// Four channels: the texels of one register, each value times the colour (values null: the
// colour itself), blended per channel as B says (Alpha: the colour premultiplied by its
// alpha, over the coverage value x alpha).
template <class V, FxBlend B>
void blendColour(float* out, const float* values, uint32_t count, const float* colour)
{
    constexpr uint32_t texels = width<V> / 4;
    const float alpha = colour[3];
    V c;
    for (uint32_t j = 0; j < width<V>; ++j)
        c[j] = B == FxBlend::Alpha && j % 4 != 3 ? colour[j % 4] * alpha : colour[j % 4];
    const auto valueAt = [&](uint32_t k) { return values ? perTexel<V>(values + k) * c : c; };
    const auto coverageAt = [&](uint32_t k) {
        return values ? perTexel<V>(values + k) * alpha : Lanes::splat<V>(alpha);
    };
    uint32_t k = 0;
    for (; k + texels <= count; k += texels, out += width<V>) {
        V o;
        std::memcpy(&o, out, sizeof o);
        o = fxBlended<B>(o, valueAt(k), coverageAt(k));
        std::memcpy(out, &o, sizeof o);
    }
    if constexpr (FxRowSteps::MaskedLanes<V>) {
        // The texels left (none, too, or fewer than a register holds).
        const uint32_t lanes = (count - k) * 4;
        V o = LaneOps<V>::loadFirst(out, lanes);
        o = fxBlended<B>(o, valueAt(k), coverageAt(k));
        LaneOps<V>::storeFirst(out, o, lanes);
    } else {
        for (; k < count; ++k, out += 4)
            for (uint32_t j = 0; j < 4; ++j)
                out[j] = fxBlended<B>(out[j], values ? values[k] * c[j] : c[j], values ? values[k] * alpha : alpha);
    }
}

// One channel: width<V> texels a register (Alpha: over the coverage value).
template <class V, FxBlend B>
void blendGray(float* out, const float* values, uint32_t count, float colour)
{
    // The values of a register from step k (the shape values fill whole registers).
    const auto shapeAt = [&](uint32_t k) {
        if (!values)
            return Lanes::splat<V>(1.0f);
        V shape;
        std::memcpy(&shape, values + k, sizeof shape);
        return shape;
    };
    const auto valuesAt = [&](uint32_t k) {
        if (!values)
            return Lanes::splat<V>(colour);
        V scale;
        std::memcpy(&scale, values + k, sizeof scale);
        return scale * colour;
    };
    uint32_t k = 0;
    for (; k + width<V> <= count; k += width<V>) {
        V o;
        std::memcpy(&o, out + k, sizeof o);
        o = fxBlended<B>(o, valuesAt(k), shapeAt(k));
        std::memcpy(out + k, &o, sizeof o);
    }
    if constexpr (FxRowSteps::MaskedLanes<V>) {
        // The values left, as above; none left means no read at all (a full chunk ends where
        // the value buffer does).
        if (k == count)
            return;
        const uint32_t lanes = count - k;
        V o = LaneOps<V>::loadFirst(out + k, lanes);
        o = fxBlended<B>(o, valuesAt(k), shapeAt(k));
        LaneOps<V>::storeFirst(out + k, o, lanes);
    } else {
        for (; k < count; ++k)
            out[k] = fxBlended<B>(out[k], values ? values[k] * colour : colour, values ? values[k] : 1.0f);
    }
}

template <uint32_t S, uint32_t C, FxBlend B, class V>
void drawRow(const Row& row, const FxShapeBlock& block)
{
    // Four more than a chunk: colour blends read them four at a time.
    alignas(32) float values[chunk + 4];
    for (uint32_t done = 0; done < row.count; done += chunk) {
        const uint32_t count = row.count - done < chunk ? row.count - done : chunk;
        // The square is 1 everywhere: the colour itself, no values.
        if constexpr (S != 0)
            shapeValues<S, V>(row, block.variation, block.invPixel, row.first + done, count, values);
        const float* scales = S != 0 ? values : nullptr;
        float* out = row.out + std::size_t(done) * C;
        if constexpr (C == 4)
            blendColour<V, B>(out, scales, count, block.colour);
        else
            blendGray<V, B>(out, scales, count, block.colour[0]);
    }
}

// The block row by row, each row's steps trimmed exactly to the pattern square (where the
// rows start is found for a register of rows at once).
template <uint32_t S, uint32_t C, FxBlend B, class V>
void drawBlock(const FxShapeBlock& block)
{
    Row row{};
    row.ux = block.map.ux;
    row.vx = block.map.vx;
    const uint32_t n = block.x1 - block.x0;
    float* rowOut = block.out;
    FxRowSteps::RowStarts<V> starts;
    for (uint32_t y = block.y0; y < block.y1; ++y, rowOut += block.rowFloats) {
        const uint32_t lane = (y - block.y0) % width<V>;
        if (lane == 0)
            starts.set(block.map, y, block.x0, n);
        uint32_t first = uint32_t(starts.first[lane]), end = uint32_t(starts.end[lane]);
        if (first >= end)
            continue;
        row.u0 = starts.u0[lane];
        row.v0 = starts.v0[lane];
        FxRowSteps::trimToSquare<V>(block.map, row.u0, row.v0, first, end);
        if (first >= end)
            continue;
        row.first = first;
        row.count = end - first;
        row.out = rowOut + std::size_t(first) * C;
        drawRow<S, C, B, V>(row, block);
    }
}

template <class V, FxBlend B, std::size_t... S>
void fill(FxShapeRowDrawers& drawers, std::index_sequence<S...>)
{
    ((drawers.at[0][uint32_t(B)][S] = &drawBlock<uint32_t(S), 1, B, V>), ...);
    ((drawers.at[1][uint32_t(B)][S] = &drawBlock<uint32_t(S), 4, B, V>), ...);
}

template <class V>
FxShapeRowDrawers drawers()
{
    FxShapeRowDrawers table{};
    fill<V, FxBlend::AddSub>(table, std::make_index_sequence<fxMapShapeCount>());
    fill<V, FxBlend::Max>(table, std::make_index_sequence<fxMapShapeCount>());
    fill<V, FxBlend::Alpha>(table, std::make_index_sequence<fxMapShapeCount>());
    return table;
}

} // namespace Vornik::QuelmCpu::FxShapeRowsOf
