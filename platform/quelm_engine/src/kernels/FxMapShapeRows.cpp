/*
 * Picks the AVX2 row drawers at level Avx2, the SSE2 ones at any other.
 */
#include "platform/quelm_engine/src/kernels/FxMapShapeRows.h"

namespace Vornik::QuelmCpu {

const FxShapeRowDrawers& fxShapeRowDrawers(SimdLevel level)
{
    return level == SimdLevel::Avx2 ? fxShapeRowDrawersAvx2() : fxShapeRowDrawersSse2();
}

} // namespace Vornik::QuelmCpu
