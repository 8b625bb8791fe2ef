#include "platform/quelm_engine/src/kernels/BoxMeanImpl.h"

namespace Vornik::QuelmCpu {

BoxMeanAxis boxMeanAxisSse2()
{
    return &BoxMeanOf::run;
}

} // namespace Vornik::QuelmCpu
