// Compiled for AVX-512 (the build adds -mavx512f/dq/vl to files named *Avx512.cpp): only
// reached through hostSimdLevel(SimdLevel::Avx512).
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes16.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapShapeRowsImpl.h"

namespace Vornik::QuelmCpu {

const FxShapeRowDrawers& fxShapeRowDrawersAvx512()
{
    static const FxShapeRowDrawers table = FxShapeRowsOf::drawers<Lanes16>();
    return table;
}

} // namespace Vornik::QuelmCpu
