// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel().
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/point/HslCodesImpl.h"

namespace Vornik::QuelmCpu {

// Eight texels: two groups of four transposed into channel registers, side by side.
uint32_t adjustHslGroupsAvx2(float* rgba, uint32_t width, HslShift shift)
{
    uint32_t x = 0;
    // For a width of 21 the loop takes texels 0 to 15 and stops, since 16 + 8 exceeds 21, so a
    // register never reaches past the row.
    for (; x + 8 <= width; x += 8) {
        float* t = rgba + 4 * std::size_t(x);
        __m128 r0 = _mm_loadu_ps(t), g0 = _mm_loadu_ps(t + 4), b0 = _mm_loadu_ps(t + 8), a0 = _mm_loadu_ps(t + 12);
        __m128 r1 = _mm_loadu_ps(t + 16), g1 = _mm_loadu_ps(t + 20), b1 = _mm_loadu_ps(t + 24), a1 = _mm_loadu_ps(t + 28);
        // The transpose turns four rgba texels into one register per channel. a0 and a1 then hold
        // alpha, which is kept out of the adjustment and goes back with its bits unchanged.
        _MM_TRANSPOSE4_PS(r0, g0, b0, a0);
        _MM_TRANSPOSE4_PS(r1, g1, b1, a1);
        // The first group fills the low half, so lane k of each register is texel x + k.
        Lanes8 red = _mm256_set_m128(r1, r0), green = _mm256_set_m128(g1, g0), blue = _mm256_set_m128(b1, b0);
        adjustHslLanes(red, green, blue, shift);
        r0 = _mm256_castps256_ps128(red);
        g0 = _mm256_castps256_ps128(green);
        b0 = _mm256_castps256_ps128(blue);
        r1 = _mm256_extractf128_ps(red, 1);
        g1 = _mm256_extractf128_ps(green, 1);
        b1 = _mm256_extractf128_ps(blue, 1);
        // The same transpose undoes itself, putting the adjusted channels back into texel order
        // around the kept alpha.
        _MM_TRANSPOSE4_PS(r0, g0, b0, a0);
        _MM_TRANSPOSE4_PS(r1, g1, b1, a1);
        _mm_storeu_ps(t, r0);
        _mm_storeu_ps(t + 4, g0);
        _mm_storeu_ps(t + 8, b0);
        _mm_storeu_ps(t + 12, a0);
        _mm_storeu_ps(t + 16, r1);
        _mm_storeu_ps(t + 20, g1);
        _mm_storeu_ps(t + 24, b1);
        _mm_storeu_ps(t + 28, a1);
    }
    return x;
}

void adjustHslCodesAvx2(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift)
{
    adjustHslCodeLanes<Lanes8>(in, out, width, shift);
}

} // namespace Vornik::QuelmCpu
