/*
 * Hands out the BoxMeanOf loops as function pointers, for callers to run indirectly.
 */
#include "platform/quelm_engine/src/kernels/BoxMeanImpl.h"

namespace Vornik::QuelmCpu {

BoxMeanAxis boxMeanAxisSse2()
{
    return &BoxMeanOf::run;
}

BoxMeanRows boxMeanRowsSse2()
{
    return {&BoxMeanOf::sumRow, &BoxMeanOf::finishRow};
}

} // namespace Vornik::QuelmCpu
