#pragma once
// Depth of field's thin-lens model: the circle-of-confusion coefficients, the aberration
// vectors and the cat's-eye values of the gather pass's constant block, and the level of the
// depth-bounds pyramid the gather reads.
#include <cstdint>

#include "krx/postfx/PostFXDescs.h"

namespace Zelk::KRX::PostFX {

// The gather pass's `DataBlock` (std140, 64 bytes).
struct DepthOfFieldBlock {
    float focusBias;  // B
    float focusScale; // S: the signed radius in full-resolution pixels is S·depth + B
    float maxDofSize;
    float catsEyeBokeh;
    float positiveAberration[4];
    float negativeAberration[4];
    float catsEyeAperture;
    float padding[3];
};
static_assert(sizeof(DepthOfFieldBlock) == 64);

DepthOfFieldBlock depthOfFieldBlock(const KRXPostFX_DepthOfFieldDesc& dof, uint32_t width, float nearPlane,
                                    float farPlane, bool reversedDepth);
// min(levels − 1, ⌊max(log2(maxRadius − 1) − 1, 0)⌋).
uint32_t depthBoundsReadLevel(float maxRadius, uint32_t levelCount);

} // namespace Zelk::KRX::PostFX
