// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel().
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapImageRowsImpl.h"

namespace Vornik::QuelmCpu {

const FxImageBlockDrawers& fxImageBlockDrawersAvx2()
{
    static const FxImageBlockDrawers table = FxImageRowsOf::drawers<Lanes8>();
    return table;
}

} // namespace Vornik::QuelmCpu
