/*
 * Builds the four-lane drawer table on the first call and shares it afterwards.
 */
#include "platform/quelm_engine/src/kernels/FxMapImageRowsImpl.h"

namespace Vornik::QuelmCpu {

const FxImageBlockDrawers& fxImageBlockDrawersSse2()
{
    static const FxImageBlockDrawers table = FxImageRowsOf::drawers<Lanes4>();
    return table;
}

} // namespace Vornik::QuelmCpu
