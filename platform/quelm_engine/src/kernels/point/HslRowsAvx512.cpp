// Compiled for AVX-512 (the build adds its options to files named *Avx512.cpp): only reached
// through hostSimdLevel(SimdLevel::Avx512). Sixteen texels a register: the three divisions per
// group, which bound the adjustment, take sixteen lanes in about the time of eight.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes16.h"
#include "platform/quelm_engine/src/kernels/point/HslCodesImpl.h"

namespace Vornik::QuelmCpu {

void adjustHslCodesAvx512(const uint8_t* in, uint8_t* out, uint32_t width, HslShift shift)
{
    adjustHslCodeLanes<Lanes16>(in, out, width, shift);
}

} // namespace Vornik::QuelmCpu
