/*
 * Turns a depth-of-field record and the view's near and far planes into the gather pass's
 * constants, and picks the bounds level it reads, without touching shared state.
 */
#include "krx/postfx/PostFXDepthOfFieldConstants.h"

#include <algorithm>
#include <cmath>

namespace Zelk::KRX::PostFX {

DepthOfFieldBlock depthOfFieldBlock(const KRXPostFX_DepthOfFieldDesc& dof, uint32_t width, float nearPlane,
                                    float farPlane, bool reversedDepth)
{
    const KRXPostFX_PhysicalCameraDesc& camera = dof.camera;
    const float f = camera.focalLength, s = camera.focusDistance, aperture = camera.aperture;
    const float n = nearPlane, far = farPlane;
    const float e = (static_cast<float>(width) / camera.sensorWidth) * f * f;
    DepthOfFieldBlock block{};
    // With both coefficients, S·depth + B equals e / ((s - f)·aperture)·(1 - s/z) at view distance
    // z: zero at z = s and negative nearer.
    block.focusScale = (far - n) * e * s / ((s - f) * aperture * n * far);
    block.focusBias = (n - s) * e / ((s - f) * aperture * n);
    if (reversedDepth) {
        // Replacing depth by 1 - depth gives -S·depth + (B + S), so the bias must take the scale
        // before its sign flips.
        block.focusBias += block.focusScale;
        block.focusScale = -block.focusScale;
    }
    block.maxDofSize = dof.maxRadius;
    block.catsEyeBokeh = dof.catsEye ? 0.75f : 0.0f;
    block.catsEyeAperture = dof.catsEye ? 0.125f : 1.0f;
    const float a = dof.aberration;
    const float positive[2][3] = {{1, 1 - 0.25f * a, 1 - 0.5f * a}, {1 - 0.25f * a, 1, 1 - 0.25f * a}};
    const float negative[2][3] = {{1 - 0.5f * a, 1 - 0.25f * a, 1}, {1, 1 - 0.25f * a, 1}};
    const int achromatic = dof.achromaticAberration ? 1 : 0;
    std::copy_n(positive[achromatic], 3, block.positiveAberration);
    std::copy_n(negative[achromatic], 3, block.negativeAberration);
    return block;
}

uint32_t depthBoundsReadLevel(float maxRadius, uint32_t levelCount)
{
    // fmax also turns the NaN of a radius below 1 into level 0.
    const float level = std::floor(std::fmax(std::log2(maxRadius - 1.0f) - 1.0f, 0.0f));
    // A radius of 64 gives level 4, or 2 with three levels. levelCount must be at least 1.
    return std::min(levelCount - 1, static_cast<uint32_t>(level));
}

} // namespace Zelk::KRX::PostFX
