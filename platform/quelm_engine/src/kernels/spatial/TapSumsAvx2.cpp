// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel().
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/spatial/TapSumsImpl.h"

namespace Vornik::QuelmCpu {

TapSum tapSumAvx2()
{
    return &TapSumsOf::sum<Lanes8>;
}

} // namespace Vornik::QuelmCpu
