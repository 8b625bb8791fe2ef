#pragma once

// The per-value blend loops shared by the row loops of every instruction set (included by the
// file of each level, each compiling its own copy: everything here has internal linkage, so no
// loop compiled for AVX2 can stand in for a baseline one at link time). Plain loops the
// compiler vectorises at the file's width: the same single-precision operations per value.
#include "platform/quelm_engine/src/kernels/blend/Blend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace Vornik::QuelmCpu {

namespace {

// Square roots a register at a time: sqrtps rounds as sqrtss does, and a plain std::sqrt loop
// does not vectorise (it keeps errno for negative arguments). Eight at a time in the files
// compiled for AVX2 and sixteen in those for AVX-512, where the root's throughput bounds soft
// light.
void squareRoots(const float* values, float* roots, std::size_t count)
{
    std::size_t i = 0;
#ifdef __AVX512F__
    for (; i + 16 <= count; i += 16)
        _mm512_storeu_ps(roots + i, _mm512_mask_sqrt_ps(_mm512_setzero_ps(), 0xffff, _mm512_loadu_ps(values + i)));
#endif
#ifdef __AVX__
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(roots + i, _mm256_sqrt_ps(_mm256_loadu_ps(values + i)));
#endif
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(roots + i, _mm_sqrt_ps(_mm_loadu_ps(values + i)));
    for (; i < count; ++i)
        roots[i] = std::sqrt(values[i]);
}

// Soft light with both branches computed and selected, so that the loop vectorises; the
// roots of d are taken beforehand into f, which this overwrites.
void softLight(const float* d, const float* s, float* f, std::size_t count)
{
    squareRoots(d, f, count);
    for (std::size_t i = 0; i < count; ++i) {
        const float dark = d[i] - (1.0f - 2.0f * s[i]) * d[i] * (1.0f - d[i]);
        const float g = d[i] <= 0.25f ? ((16.0f * d[i] - 12.0f) * d[i] + 4.0f) * d[i] : f[i];
        const float light = d[i] + (2.0f * s[i] - 1.0f) * (g - d[i]);
        f[i] = s[i] <= 0.5f ? dark : light;
    }
}

// f(d, s) over count values; the switch stays outside the loops.
void applyBlendMode(BlendMode mode, const float* d, const float* s, float* f, std::size_t count)
{
    switch (mode) {
    case BlendMode::Copy:
    case BlendMode::Switch:
        std::copy(s, s + count, f);
        break;
    case BlendMode::Add:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] + s[i];
        break;
    case BlendMode::Subtract:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] - s[i];
        break;
    case BlendMode::Multiply:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] * s[i];
        break;
    case BlendMode::AddSub:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] + 2.0f * s[i] - 1.0f;
        break;
    case BlendMode::Max:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = std::max(d[i], s[i]);
        break;
    case BlendMode::Min:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = std::min(d[i], s[i]);
        break;
    case BlendMode::Divide:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = s[i] != 0.0f ? d[i] / s[i] : (d[i] == 0.0f ? 0.0f : 1.0f);
        break;
    case BlendMode::Overlay:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = d[i] < 0.5f ? 2.0f * d[i] * s[i] : 1.0f - 2.0f * (1.0f - d[i]) * (1.0f - s[i]);
        break;
    case BlendMode::Screen:
        for (std::size_t i = 0; i < count; ++i)
            f[i] = 1.0f - (1.0f - d[i]) * (1.0f - s[i]);
        break;
    case BlendMode::SoftLight:
        softLight(d, s, f, count);
        break;
    }
}

void mixGray(const float* d, const float* f, const float* op, float* out, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x)
        out[x] = d[x] + op[x] * (f[x] - d[x]);
}

// The colour combinations texel by texel, the four channels in the lanes of one register:
// every channel is computed as the per-channel formula computes it, and the lanes a formula
// does not give (alpha) are replaced from the alpha's own formula. (The code rows of
// BlendCodesImpl.h combine planes of their own instead.)
[[maybe_unused]] void combineTexels(BlendAlpha alpha, const float* d, const float* s, const float* f, const float* op, float* out,
                   uint32_t first, uint32_t width)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    const auto withAlpha = [&](__m128 rgb, __m128 a) {
        return _mm_or_ps(_mm_andnot_ps(alphaLane, rgb), _mm_and_ps(alphaLane, a));
    };
    switch (alpha) {
    case BlendAlpha::SourceAlpha:
        for (uint32_t x = first; x < width; ++x) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const __m128 k = _mm_set1_ps(op[x] * s[i + 3]);
            const __m128 dv = _mm_loadu_ps(d + i);
            const __m128 rgb = _mm_add_ps(dv, _mm_mul_ps(k, _mm_sub_ps(_mm_loadu_ps(f + i), dv)));
            const __m128 a = _mm_add_ps(dv, _mm_mul_ps(k, _mm_sub_ps(one, dv)));
            _mm_storeu_ps(out + i, withAlpha(rgb, a));
        }
        break;
    case BlendAlpha::IgnoreAlpha:
        for (uint32_t x = first; x < width; ++x) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const __m128 dv = _mm_loadu_ps(d + i);
            _mm_storeu_ps(out + i, _mm_add_ps(dv, _mm_mul_ps(_mm_set1_ps(op[x]), _mm_sub_ps(_mm_loadu_ps(f + i), dv))));
        }
        break;
    case BlendAlpha::Straight:
        for (uint32_t x = first; x < width; ++x) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const float k = op[x] * s[i + 3];
            const float da = d[i + 3];
            const float a = k + da * (1.0f - k);
            // Divided by a stand-in where a = 0 and then replaced: no branch around the division.
            const bool covered = a != 0.0f;
            const float divisor = covered ? a : 1.0f;
            const float keep = (1.0f - k) * da;
            const __m128 mixed = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - da), _mm_loadu_ps(s + i)),
                                            _mm_mul_ps(_mm_set1_ps(da), _mm_loadu_ps(f + i)));
            const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(k), mixed), _mm_mul_ps(_mm_set1_ps(keep), _mm_loadu_ps(d + i)));
            const __m128 rgb = covered ? _mm_div_ps(sum, _mm_set1_ps(divisor)) : _mm_setzero_ps();
            _mm_storeu_ps(out + i, withAlpha(rgb, _mm_set1_ps(a)));
        }
        break;
    case BlendAlpha::Premultiplied:
        for (uint32_t x = first; x < width; ++x) {
            const std::size_t i = 4 * static_cast<std::size_t>(x);
            const __m128 keep = _mm_set1_ps(1.0f - op[x] * s[i + 3]);
            _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(_mm_set1_ps(op[x]), _mm_loadu_ps(s + i)),
                                              _mm_mul_ps(keep, _mm_loadu_ps(d + i))));
        }
        break;
    }
}

} // namespace

} // namespace Vornik::QuelmCpu
