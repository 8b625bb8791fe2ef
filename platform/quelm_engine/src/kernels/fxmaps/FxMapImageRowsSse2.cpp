/*
 * Serves the image block drawers instantiated for four-float lanes.
 */
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapImageRowsImpl.h"

namespace Vornik::QuelmCpu {

const FxImageBlockDrawers& fxImageBlockDrawersSse2()
{
    // Built once, even if threads race here.
    static const FxImageBlockDrawers table = FxImageRowsOf::drawers<Lanes4>();
    return table;
}

} // namespace Vornik::QuelmCpu
