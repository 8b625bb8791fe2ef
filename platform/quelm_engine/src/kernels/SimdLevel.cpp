#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <algorithm>

namespace Vornik::QuelmCpu {

SimdLevel hostSimdLevel(SimdLevel widest)
{
    // The compiler's check asks cpuid and whether the system saves the AVX (and AVX-512)
    // registers.
    static const SimdLevel level = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
                                           && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2")
                                       ? SimdLevel::Avx512
                                       : (__builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse2);
    return std::min(level, widest);
}

} // namespace Vornik::QuelmCpu
