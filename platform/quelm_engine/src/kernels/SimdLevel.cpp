#include "platform/quelm_engine/src/kernels/SimdLevel.h"

namespace Vornik::QuelmCpu {

SimdLevel hostSimdLevel()
{
    // The compiler's check asks cpuid and whether the system saves the AVX registers.
    static const SimdLevel level = __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse2;
    return level;
}

} // namespace Vornik::QuelmCpu
