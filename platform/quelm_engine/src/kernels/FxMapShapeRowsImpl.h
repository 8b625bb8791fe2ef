#pragma once

// The shape row drawers written once for a lane type V (Lanes4 or Lanes8): included by the
// file of each instruction set, which instantiates them for its own lanes only.
#include "platform/quelm_engine/src/kernels/FxMapPatterns.h"
#include "platform/quelm_engine/src/kernels/FxMapShapeRows.h"

#include <cstring>
#include <utility>

namespace Vornik::QuelmCpu::FxShapeRowsOf {

template <class V>
constexpr uint32_t width = sizeof(V) / sizeof(float);

// Eight lanes test every step of the estimated range themselves (cheaper there than trimming
// it exactly, whose loops mispredict); four lanes get the exact range, where the tests and the
// selects would cost more than the trimming.
template <class V>
constexpr bool testsSteps = width<V> == 8;

// 0, 1, 2, ... in the lanes.
template <class V>
V laneSteps()
{
    V steps{};
    for (uint32_t j = 0; j < width<V>; ++j)
        steps[j] = float(j);
    return steps;
}

// Values are computed in chunks of this many steps (a multiple of every lane count).
constexpr uint32_t chunk = 64;

// values[k] = shape S at step first + k (none for the square, which is 1 everywhere) and
// inside[k] = all bits set when the step lies in the pattern square, for k in [0, count)
// rounded up to the lanes. Step indices are exact floats (rows are far shorter than 2^24), so
// any lane count gives each step the same coordinates, and the test is the scalar one.
template <uint32_t S, class V>
void shapeValues(const FxShapeRow& row, uint32_t first, uint32_t count, float* values, int32_t* inside)
{
    const V steps = laneSteps<V>();
    // Locals: the stores could otherwise alias the row's fields.
    const float u0 = row.u0, ux = row.ux, v0 = row.v0, vx = row.vx, w = row.variation, invPixel = row.invPixel;
    const auto step = [&](uint32_t k) {
        const V i = float(first + k) + steps;
        const V u = u0 + i * ux, v = v0 + i * vx;
        if constexpr (testsSteps<V>) {
            const auto in = (Lanes::abs(u) <= 1.0f) & (Lanes::abs(v) <= 1.0f);
            std::memcpy(inside + k, &in, sizeof in);
        }
        if constexpr (S != 0) {
            const V value = fxMapShapeOf<S>(u, v, w, invPixel);
            std::memcpy(values + k, &value, sizeof value);
        }
    };
    if constexpr (width<V> == 8) {
        // Unrolled: the polynomials are long chains of dependent operations, and four
        // registers' chains in flight keep the arithmetic units busy (a fifth faster than one
        // at a time; with the sixteen registers of SSE2 it is slower).
#pragma GCC unroll 4
        for (uint32_t k = 0; k < count; k += width<V>)
            step(k);
    } else {
        for (uint32_t k = 0; k < count; k += width<V>)
            step(k);
    }
}

// values[0], values[1], ... (floats or masks) each in the four lanes of its texel, for the
// one or two texels of a register of type Out.
// Reads four values (the buffers have room past the row).
template <class Out, class T>
Out perTexel(const T* values)
{
    T four __attribute__((vector_size(16)));
    std::memcpy(&four, values, sizeof four);
    if constexpr (sizeof(Out) == 16)
        return __builtin_shufflevector(four, four, 0, 0, 0, 0);
    else
        return __builtin_shufflevector(four, four, 0, 0, 0, 0, 1, 1, 1, 1);
}

// Four channels: the texels of one register, each value times the colour (values null: the
// colour itself), added or maxed per channel where inside.
template <class V, bool Max>
void blendColour(float* out, const float* values, const int32_t* inside, uint32_t count, const float* colour)
{
    using Ints = typename LaneOps<V>::Ints;
    constexpr uint32_t texels = width<V> / 4;
    V c;
    for (uint32_t j = 0; j < width<V>; ++j)
        c[j] = colour[j % 4];
    uint32_t k = 0;
    for (; k + texels <= count; k += texels, out += width<V>) {
        V o;
        std::memcpy(&o, out, sizeof o);
        const V value = values ? perTexel<V>(values + k) * c : c;
        const V blended = Max ? Lanes::max(o, value) : o + value;
        if constexpr (testsSteps<V>)
            o = perTexel<Ints>(inside + k) ? blended : o;
        else
            o = blended;
        std::memcpy(out, &o, sizeof o);
    }
    for (; k < count; ++k, out += 4)
        for (uint32_t j = 0; j < 4 && (!testsSteps<V> || inside[k]); ++j) {
            const float value = values ? values[k] * colour[j] : colour[j];
            out[j] = Max ? (out[j] < value ? value : out[j]) : out[j] + value;
        }
}

// One channel: width<V> texels a register.
template <class V, bool Max>
void blendGray(float* out, const float* values, const int32_t* inside, uint32_t count, float colour)
{
    using Ints = typename LaneOps<V>::Ints;
    uint32_t k = 0;
    for (; k + width<V> <= count; k += width<V>) {
        V o;
        std::memcpy(&o, out + k, sizeof o);
        V value = Lanes::splat<V>(colour);
        if (values) {
            V scale;
            std::memcpy(&scale, values + k, sizeof scale);
            value = scale * colour;
        }
        const V blended = Max ? Lanes::max(o, value) : o + value;
        if constexpr (testsSteps<V>) {
            Ints in;
            std::memcpy(&in, inside + k, sizeof in);
            o = in ? blended : o;
        } else {
            o = blended;
        }
        std::memcpy(out + k, &o, sizeof o);
    }
    for (; k < count; ++k) {
        if (testsSteps<V> && !inside[k])
            continue;
        const float value = values ? values[k] * colour : colour;
        out[k] = Max ? (out[k] < value ? value : out[k]) : out[k] + value;
    }
}

template <uint32_t S, uint32_t C, bool Max, class V>
void drawRow(const FxShapeRow& row)
{
    // Four more than a chunk: colour blends read them four at a time.
    alignas(32) float values[chunk + 4];
    alignas(32) int32_t inside[chunk + 4];
    for (uint32_t done = 0; done < row.count; done += chunk) {
        const uint32_t count = row.count - done < chunk ? row.count - done : chunk;
        shapeValues<S, V>(row, row.first + done, count, values, inside);
        // The square is 1 everywhere: the colour itself, no values.
        const float* scales = S != 0 ? values : nullptr;
        float* out = row.out + std::size_t(done) * C;
        if constexpr (C == 4)
            blendColour<V, Max>(out, scales, inside, count, row.colour);
        else
            blendGray<V, Max>(out, scales, inside, count, row.colour[0]);
    }
}

template <class V, bool Max, std::size_t... S>
void fill(FxShapeRowDrawers& drawers, std::index_sequence<S...>)
{
    ((drawers.at[0][Max][S] = &drawRow<uint32_t(S), 1, Max, V>), ...);
    ((drawers.at[1][Max][S] = &drawRow<uint32_t(S), 4, Max, V>), ...);
}

template <class V>
FxShapeRowDrawers drawers()
{
    FxShapeRowDrawers table{};
    table.testsSteps = testsSteps<V>;
    fill<V, false>(table, std::make_index_sequence<fxMapShapeCount>());
    fill<V, true>(table, std::make_index_sequence<fxMapShapeCount>());
    return table;
}

} // namespace Vornik::QuelmCpu::FxShapeRowsOf
