#pragma once
// The row loops of RowResampler, shared by its baseline and AVX2 forms (the Isa tag keeps the
// two forms' instantiations apart). Both do the same double arithmetic in the same order;
// every file that includes this is built without fused multiply-add.

#include "image/surfaces/RowResampler.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Zelk::Surfaces::ResamplingLoops {

struct Baseline
{
};
struct Avx2
{
};

// A sum rounded to the component: 8 and 16 bits to nearest, halves up, clamped; float as is.
template <typename Isa, typename T>
inline T rounded(double v)
{
    if constexpr (std::is_same_v<T, float>) {
        return float(v);
    } else {
        const int i = int(v + 0.5);
        constexpr int most = std::numeric_limits<T>::max();
        return T(i < 0 ? 0 : i > most ? most : i);
    }
}

template <typename Isa, typename T, unsigned N>
void acrossOf(const ResamplingAxis& axis, const unsigned char* inRow, unsigned char* outRow)
{
    const T* in = reinterpret_cast<const T*>(inRow);
    T* out = reinterpret_cast<T*>(outRow);
    const size_t width = axis.first.size();
    for (size_t u = 0; u < width; ++u) {
        double sums[N] = {};
        const T* texel = in + size_t(axis.first[u]) * N;
        const double* weight = axis.weights.data() + axis.offset[u];
        for (uint32_t k = 0; k < axis.count[u]; ++k, texel += N)
            for (unsigned c = 0; c < N; ++c)
                sums[c] += weight[k] * double(texel[c]);
        for (unsigned c = 0; c < N; ++c)
            out[u * N + c] = rounded<Isa, T>(sums[c]);
    }
}

template <typename Isa, typename T>
void acrossOf(const ResamplingAxis& axis, const unsigned char* in, unsigned char* out, unsigned channels)
{
    switch (channels) {
    case 1: acrossOf<Isa, T, 1>(axis, in, out); break;
    case 3: acrossOf<Isa, T, 3>(axis, in, out); break;
    default: acrossOf<Isa, T, 4>(axis, in, out); break;
    }
}

// The horizontal pass over one row of `channels` components.
template <typename Isa>
void across(ResampledComponent component, unsigned channels, const ResamplingAxis& axis, const unsigned char* in,
            unsigned char* out)
{
    switch (component) {
    case ResampledComponent::U8: acrossOf<Isa, uint8_t>(axis, in, out, channels); break;
    case ResampledComponent::U16: acrossOf<Isa, uint16_t>(axis, in, out, channels); break;
    default: acrossOf<Isa, float>(axis, in, out, channels); break;
    }
}

template <typename Isa, typename T>
void addWeightedOf(double* sums, size_t count, double weight, const unsigned char* row)
{
    const T* in = reinterpret_cast<const T*>(row);
    for (size_t i = 0; i < count; ++i)
        sums[i] += weight * double(in[i]);
}

// sums[i] += weight * row[i] for the `count` components of a row of `component`.
template <typename Isa>
void addWeighted(ResampledComponent component, double* sums, size_t count, double weight, const unsigned char* row)
{
    switch (component) {
    case ResampledComponent::U8: addWeightedOf<Isa, uint8_t>(sums, count, weight, row); break;
    case ResampledComponent::U16: addWeightedOf<Isa, uint16_t>(sums, count, weight, row); break;
    default: addWeightedOf<Isa, float>(sums, count, weight, row); break;
    }
}

template <typename Isa, typename T>
void storeRoundedOf(const double* sums, size_t count, unsigned char* row)
{
    T* out = reinterpret_cast<T*>(row);
    for (size_t i = 0; i < count; ++i)
        out[i] = rounded<Isa, T>(sums[i]);
}

template <typename Isa>
void storeRounded(ResampledComponent component, const double* sums, size_t count, unsigned char* row)
{
    switch (component) {
    case ResampledComponent::U8: storeRoundedOf<Isa, uint8_t>(sums, count, row); break;
    case ResampledComponent::U16: storeRoundedOf<Isa, uint16_t>(sums, count, row); break;
    default: storeRoundedOf<Isa, float>(sums, count, row); break;
    }
}

// The AVX2 form, in ResamplingLoopsAvx2.cpp: call only where the processor has AVX2.
void acrossAvx2(ResampledComponent component, unsigned channels, const ResamplingAxis& axis, const unsigned char* in,
                unsigned char* out);
void addWeightedAvx2(ResampledComponent component, double* sums, size_t count, double weight, const unsigned char* row);
void storeRoundedAvx2(ResampledComponent component, const double* sums, size_t count, unsigned char* row);

} // namespace Zelk::Surfaces::ResamplingLoops
