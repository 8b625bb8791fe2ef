// Compiled for AVX2 (the build adds -mavx2 to files named *Avx2.cpp): only reached through
// hostSimdLevel().
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanExactImpl.h"

namespace Vornik::QuelmCpu {

ExactBoxMeanSpanLoop exactBoxMeanSpanAvx2()
{
    return &BoxMeanExactOf::blurSpan;
}

ExactRowMeansLoop exactRowMeansAvx2()
{
    return &BoxMeanExactOf::rowMeans;
}

} // namespace Vornik::QuelmCpu
