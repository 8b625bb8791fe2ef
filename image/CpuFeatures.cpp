/*
 * Turns CPUID leaf 1 into a bit mask and keeps it in one atomic integer. The first
 * getCpuFeatureFlags call finds 0 there, runs computeFlags and stores the result; later calls only
 * load it. On processors other than x86 the mask is CPU_COMPUTED alone, so no feature is reported.
 */
#include "image/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Zelk::Maths {

namespace {

int computeFlags()
{
    int flags = CPU_COMPUTED;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when the processor lacks the leaf; the mask without features still
    // counts as computed.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return flags;
    const auto bit = [](unsigned reg, int index) { return (reg >> index) & 1u; };
    if (bit(edx, 23)) flags |= CPU_MMX;
    if (bit(edx, 25)) flags |= CPU_SSE;
    if (bit(edx, 26)) flags |= CPU_SSE2;
    if (bit(ecx, 0)) flags |= CPU_SSE3;
    if (bit(ecx, 9)) flags |= CPU_SSSE3;
    if (bit(ecx, 19)) flags |= CPU_SSE41;
    if (bit(ecx, 29)) flags |= CPU_F16C;
    // AVX counts only when the operating system saves the extended registers.
    if (bit(ecx, 28) && bit(ecx, 27)) {
        // xgetbv faults unless ecx bit 27 (OSXSAVE) is set, hence the test before it. Bits 1 and 2
        // of the result stand for saved SSE and AVX state and both are needed: lo = 7 passes, lo =
        // 3 does not.
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        if ((lo & 6u) == 6u)
            flags |= CPU_AVX;
    }
#endif
    return flags;
}

std::atomic<int> cachedFlags{0};

} // namespace

int getCpuFeatureFlags()
{
    int flags = cachedFlags.load(std::memory_order_relaxed);
    // Two threads may both see 0 and compute. They store the same value and publish no other data
    // with it, so relaxed order is enough.
    if (flags == 0) {
        flags = computeFlags();
        cachedFlags.store(flags, std::memory_order_relaxed);
    }
    return flags;
}

} // namespace Zelk::Maths
