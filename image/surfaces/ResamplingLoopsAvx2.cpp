// Compiled for AVX2 without fused multiply-add (CMakeLists.txt); called only where the
// processor has it.
#include "image/surfaces/ResamplingLoops.h"

namespace Zelk::Surfaces::ResamplingLoops {

void acrossAvx2(ResampledComponent component, unsigned channels, const ResamplingAxis& axis, const unsigned char* in,
                unsigned char* out)
{
    across<Avx2>(component, channels, axis, in, out);
}

void addWeightedAvx2(ResampledComponent component, double* sums, size_t count, double weight, const unsigned char* row)
{
    addWeighted<Avx2>(component, sums, count, weight, row);
}

void storeRoundedAvx2(ResampledComponent component, const double* sums, size_t count, unsigned char* row)
{
    storeRounded<Avx2>(component, sums, count, row);
}

} // namespace Zelk::Surfaces::ResamplingLoops
