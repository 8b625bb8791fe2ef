// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel(). Eight values a register.
#include "platform/quelm_engine/src/kernels/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/SampledLanesImpl.h"

namespace Vornik::QuelmCpu {

namespace {

struct PairsOfEight {
    static void load(const uint64_t* const tables[4], LaneInts8 interval, Lanes8& a, Lanes8& step)
    {
        alignas(32) int32_t index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), __m256i(interval));
        const __m256 even = _mm256_set_m128(pairsOf(tables, index, 2), pairsOf(tables, index, 0));
        const __m256 odd = _mm256_set_m128(pairsOf(tables, index, 3), pairsOf(tables, index, 1));
        a = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
        step = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1));
    }
};

} // namespace

std::size_t mapSampledLanesAvx2(const SampledLaneTables& tables, const float* in, float* out, std::size_t count)
{
    return mapSampledLanes<Lanes8, PairsOfEight>(tables, in, out, count);
}

} // namespace Vornik::QuelmCpu
