/*
 * Supplies the tap sum for Lanes4, which tapSum picks for levels other than Avx2.
 */
#include "platform/quelm_engine/src/kernels/spatial/TapSumsImpl.h"

namespace Vornik::QuelmCpu {

TapSum tapSumSse2()
{
    return &TapSumsOf::sum<Lanes4>;
}

} // namespace Vornik::QuelmCpu
