// Compiled for AVX-512 (the build adds its options to files named *Avx512.cpp): only reached
// through hostSimdLevel(SimdLevel::Avx512). Sixteen texels a register; the divisions of the
// loads and of the straight combination, which bound these rows, take sixteen values at once
// in about the time the AVX2 rows take for eight.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes16.h"
#include "platform/quelm_engine/src/kernels/blend/BlendCodesImpl.h"

namespace Vornik::QuelmCpu {

const BlendCodeRows& blendCodeRowsAvx512()
{
    static const BlendCodeRows rows{blendColorCodes<Lanes16>, blendGrayCodes<Lanes16>};
    return rows;
}

} // namespace Vornik::QuelmCpu
