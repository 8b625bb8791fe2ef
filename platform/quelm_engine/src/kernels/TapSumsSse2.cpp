/*
 * Hands out the tap sum instantiated for Lanes4 as a pointer.
 */
#include "platform/quelm_engine/src/kernels/TapSumsImpl.h"

namespace Vornik::QuelmCpu {

TapSum tapSumSse2()
{
    return &TapSumsOf::sum<Lanes4>;
}

} // namespace Vornik::QuelmCpu
