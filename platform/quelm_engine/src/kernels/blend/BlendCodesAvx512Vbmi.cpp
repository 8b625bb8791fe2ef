// The rows of BlendCodesAvx512.cpp compiled with AVX-512 BW as well (the build adds the byte
// instructions to files named *Avx512Vbmi.cpp): only reached through
// hostSimdLevel(SimdLevel::Avx512Vbmi). A byte shuffle then gives each channel's code c as c 65793,
// and its quotient by 255 comes without a float product (CodeLanes::channelUnit).
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes16.h"
#include "platform/quelm_engine/src/kernels/blend/BlendCodesImpl.h"

namespace Vornik::QuelmCpu {

const BlendCodeRows& blendCodeRowsAvx512Vbmi()
{
    static const BlendCodeRows rows{blendColorCodes<Lanes16>, blendGrayCodes<Lanes16>};
    return rows;
}

} // namespace Vornik::QuelmCpu
