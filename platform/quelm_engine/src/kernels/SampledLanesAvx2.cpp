// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel(). Eight values a register.
#include "platform/quelm_engine/src/kernels/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/SampledLanesImpl.h"

namespace Vornik::QuelmCpu {

namespace {

struct Registers {
    static Lanes8 join(const __m128* quads) { return _mm256_set_m128(quads[1], quads[0]); }
    static Lanes8 firsts(Lanes8 x, Lanes8 y) { return _mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)); }
    static Lanes8 seconds(Lanes8 x, Lanes8 y) { return _mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)); }
};

} // namespace

std::size_t mapSampledLanesAvx2(const SampledLaneTables& tables, const float* in, float* out, std::size_t count)
{
    return mapSampledLanes<Lanes8, Registers>(tables, in, out, count);
}

} // namespace Vornik::QuelmCpu
