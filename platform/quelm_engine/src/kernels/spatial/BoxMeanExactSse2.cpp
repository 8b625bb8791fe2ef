// The loop's four-lane helpers pass 32-byte vectors by value, which this SSE2 build passes
// otherwise than the AVX2 one; they have internal linkage, so no call crosses the two builds.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "platform/quelm_engine/src/kernels/spatial/BoxMeanExactImpl.h"

namespace Vornik::QuelmCpu {

ExactBoxMeanSpanLoop exactBoxMeanSpanSse2()
{
    return &BoxMeanExactOf::blurSpan;
}

ExactRowMeansLoop exactRowMeansSse2()
{
    return &BoxMeanExactOf::rowMeans;
}

} // namespace Vornik::QuelmCpu
