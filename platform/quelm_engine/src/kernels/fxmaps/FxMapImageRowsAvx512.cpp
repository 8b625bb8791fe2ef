// Compiled for AVX-512 (the build adds -mavx512f/dq/vl to files named *Avx512.cpp): only
// reached through hostSimdLevel(SimdLevel::Avx512).
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes16.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapImageRowsImpl.h"

namespace Vornik::QuelmCpu {

const FxImageBlockDrawers& fxImageBlockDrawersAvx512()
{
    static const FxImageBlockDrawers table = FxImageRowsOf::drawers<Lanes16>();
    return table;
}

} // namespace Vornik::QuelmCpu
