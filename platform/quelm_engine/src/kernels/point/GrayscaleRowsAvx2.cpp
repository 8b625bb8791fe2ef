// The grayscale groups of integer rows eight texels a register. Compiled for AVX2: only
// reached through hostSimdLevel().
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes8.h"
#include "platform/quelm_engine/src/kernels/point/GrayscaleRowsImpl.h"

namespace Vornik::QuelmCpu {

const GrayscaleGroups& grayscaleGroupsAvx2()
{
    return grayscaleGroupsOf<Lanes8>();
}

} // namespace Vornik::QuelmCpu
