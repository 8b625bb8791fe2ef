#include "image/ProcessorFeatures.h"

#include <cpuid.h>

namespace Zelk::Image::Codec {

namespace {

// cpuid's AVX2 bit, taken only where the system saves the YMM registers on a switch (XCR0's SSE
// and AVX state bits, which OSXSAVE lets xgetbv read). Asked here rather than through the
// compiler's __builtin_cpu_supports: that one links libgcc's feature table, whose constructor
// runs a dozen cpuid instructions in every run of the program, each a trap to the hypervisor on
// a virtual machine (about 4 us apiece), also in the runs that never encode an image.
bool askAvx2()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE) || !(ecx & bit_AVX))
        return false;
    unsigned xcr0Low = 0, xcr0High = 0;
    asm("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    const unsigned sseAndAvxState = 0x6;
    if ((xcr0Low & sseAndAvxState) != sseAndAvxState)
        return false;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2);
}

} // namespace

bool processorHasAvx2()
{
    static const bool avx2 = askAvx2();
    return avx2;
}

} // namespace Zelk::Image::Codec
