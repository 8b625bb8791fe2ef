// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel(). Eight texels a register.
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/blend/BlendCodesImpl.h"

namespace Vornik::QuelmCpu {

const BlendCodeRows& blendCodeRowsAvx2()
{
    static const BlendCodeRows rows{blendColorCodes<Lanes8>, blendGrayCodes<Lanes8>};
    return rows;
}

} // namespace Vornik::QuelmCpu
