// Edge-stopping weights of bilateral filters over depth and normals.
#ifndef RASTERIZER_BILATERAL_UTILS_H
#define RASTERIZER_BILATERAL_UTILS_H

float bilateralDepthWeight(float centerDepth, float sampleDepth, float sigma)
{
    return exp(-abs(centerDepth - sampleDepth) / max(sigma * max(abs(centerDepth), 1e-4), 1e-6));
}

float bilateralNormalWeight(vec3 centerNormal, vec3 sampleNormal, float power)
{
    // Clamped because pow is undefined for a negative base; power must be above 0.
    return pow(max(dot(centerNormal, sampleNormal), 0.0), power);
}

float gaussianWeight(float distance2, float sigma) { return exp(-distance2 / (2.0 * sigma * sigma)); }

#endif
