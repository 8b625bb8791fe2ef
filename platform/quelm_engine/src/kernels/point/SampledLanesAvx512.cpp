// Compiled for AVX-512 (the build adds its options to files named *Avx512.cpp): only reached
// through hostSimdLevel(SimdLevel::Avx512). Sixteen values a register.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes16.h"
#include "platform/quelm_engine/src/kernels/point/SampledLanesImpl.h"

namespace Vornik::QuelmCpu {

namespace {

Lanes16 join(const __m128* quads)
{
    const __m512 low = _mm512_insertf32x4(_mm512_castps128_ps512(quads[0]), quads[1], 1);
    return _mm512_insertf32x4(_mm512_insertf32x4(low, quads[2], 2), quads[3], 3);
}

} // namespace

std::size_t mapSampledLanesAvx512(const SampledLaneTables& tables, const float* in, float* out, std::size_t count)
{
    return mapSampledLanes<Lanes16, join>(tables, in, out, count);
}

} // namespace Vornik::QuelmCpu
