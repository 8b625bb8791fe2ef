// The grayscale groups of integer rows sixteen texels a register (sixteen divisions at once
// cost about half of two times eight on the processors measured). Compiled for AVX-512: only
// reached through hostSimdLevel(SimdLevel::Avx512).
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes16.h"
#include "platform/quelm_engine/src/kernels/point/GrayscaleRowsImpl.h"

namespace Vornik::QuelmCpu {

const GrayscaleGroups& grayscaleGroupsAvx512()
{
    return grayscaleGroupsOf<Lanes16>();
}

} // namespace Vornik::QuelmCpu
