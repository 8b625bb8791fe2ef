// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel(). Eight values a register.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/point/SampledLanesImpl.h"

namespace Vornik::QuelmCpu {

namespace {

Lanes8 join(const __m128* quads)
{
    return _mm256_set_m128(quads[1], quads[0]);
}

} // namespace

std::size_t mapSampledLanesAvx2(const SampledLaneTables& tables, const float* in, float* out, std::size_t count)
{
    return mapSampledLanes<Lanes8, join>(tables, in, out, count);
}

} // namespace Vornik::QuelmCpu
