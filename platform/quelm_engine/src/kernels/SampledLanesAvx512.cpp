// Compiled for AVX-512 (the build adds its options to files named *Avx512.cpp): only reached
// through hostSimdLevel(SimdLevel::Avx512). Sixteen values a register.
#include "platform/quelm_engine/src/kernels/FxMapLanes16.h"
#include "platform/quelm_engine/src/kernels/SampledLanesImpl.h"

namespace Vornik::QuelmCpu {

namespace {

// Gathers the start value and step of sixteen intervals from pairs lying side by side in the
// tables, then splits them into one register each.
struct PairsOfSixteen {
    static void load(const uint64_t* const tables[4], LaneInts16 interval, Lanes16& a, Lanes16& step)
    {
        alignas(64) int32_t index[16];
        _mm512_store_si512(index, __m512i(interval));
        // Puts quads m, m + 2, m + 4 and m + 6 into the four 128-bit quarters, because the
        // shuffles below work within quarters: quad 0 fills lanes 0 and 1, quad 1 lanes 2 and 3.
        const auto four = [&](uint32_t m) {
            __m512 v = _mm512_castps128_ps512(pairsOf(tables, index, m));
            v = _mm512_insertf32x4(v, pairsOf(tables, index, m + 2), 1);
            v = _mm512_insertf32x4(v, pairsOf(tables, index, m + 4), 2);
            return _mm512_insertf32x4(v, pairsOf(tables, index, m + 6), 3);
        };
        const __m512 even = four(0);
        const __m512 odd = four(1);
        a = _mm512_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
        step = _mm512_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1));
    }
};

} // namespace

std::size_t mapSampledLanesAvx512(const SampledLaneTables& tables, const float* in, float* out, std::size_t count)
{
    return mapSampledLanes<Lanes16, PairsOfSixteen>(tables, in, out, count);
}

} // namespace Vornik::QuelmCpu
