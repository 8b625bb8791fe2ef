// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel().
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanImpl.h"

namespace Vornik::QuelmCpu {

BoxMeanAxis boxMeanAxisAvx2()
{
    return &BoxMeanOf::run;
}

BoxMeanRows boxMeanRowsAvx2()
{
    return {&BoxMeanOf::sumRow, &BoxMeanOf::finishRow};
}

} // namespace Vornik::QuelmCpu
