/*
 * Extends the square root to negative inputs, which give 0.
 */
#include "cooker/functions/FoldingMath.h"

#include <cmath>

namespace Zelk::Cooker::Detail {

float guardedSqrt(float x)
{
    return x < 0.0f ? 0.0f : std::sqrt(x);
}

} // namespace Zelk::Cooker::Detail
