#include "image/ProcessorFeatures.h"

namespace Zelk::Image::Codec {

bool processorHasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

} // namespace Zelk::Image::Codec
