#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <algorithm>

namespace Vornik::QuelmCpu {

SimdLevel hostSimdLevel(SimdLevel widest)
{
    // The compiler's check asks cpuid and whether the system saves the AVX (and AVX-512)
    // registers.
    static const SimdLevel level = [] {
        if (!__builtin_cpu_supports("avx2"))
            return SimdLevel::Sse2;
        if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512dq")
            || !__builtin_cpu_supports("avx512vl"))
            return SimdLevel::Avx2;
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") ? SimdLevel::Avx512Vbmi
                                                                                          : SimdLevel::Avx512;
    }();
    return std::min(level, widest);
}

} // namespace Vornik::QuelmCpu
