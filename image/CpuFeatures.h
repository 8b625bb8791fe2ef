#pragma once
// Processor feature bits from CPUID, computed once per process.

namespace Zelk::Maths {

// Processor feature bits from CPUID leaf 1, computed once per process. Bit 9 is always
// set so that a computed value is never 0.
enum CpuFeature : int {
    CPU_MMX = 1 << 0,
    CPU_SSE = 1 << 2,
    CPU_SSE2 = 1 << 3,
    CPU_SSE3 = 1 << 4,
    CPU_SSSE3 = 1 << 5,
    CPU_SSE41 = 1 << 6,
    CPU_AVX = 1 << 7,
    CPU_COMPUTED = 1 << 9,
    CPU_F16C = 1 << 10,
};

int getCpuFeatureFlags();

} // namespace Zelk::Maths
