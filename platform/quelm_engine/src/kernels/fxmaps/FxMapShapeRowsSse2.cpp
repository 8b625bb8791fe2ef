/*
 * Builds the four-lane shape row drawer table on first call and shares it.
 */
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapShapeRowsImpl.h"

namespace Vornik::QuelmCpu {

const FxShapeRowDrawers& fxShapeRowDrawersSse2()
{
    static const FxShapeRowDrawers table = FxShapeRowsOf::drawers<Lanes4>();
    return table;
}

} // namespace Vornik::QuelmCpu
