// The loops' four-lane helpers pass 32-byte vectors by value, which this SSE2 build passes
// otherwise than the AVX2 one; they have internal linkage, so no call crosses the two builds.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "platform/quelm_engine/src/kernels/spatial/BoxMeanImpl.h"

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
