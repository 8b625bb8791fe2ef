// Screen-space subsurface scattering: the diffuse irradiance around a pixel blurred by Burley's profile.
#ifndef RASTERIZER_SUBSURFACE_SCATTERING_H
#define RASTERIZER_SUBSURFACE_SCATTERING_H

#include "include/constants.h"
#include "rasterizer/include/bilateral_utils.h"
#include "rasterizer/include/rasterizer_bindings.h"

// Burley's normalised diffusion profile R(r) for shape parameter d (per channel).
vec3 burleyProfile(float r, vec3 d)
{
    return (exp(-r / d) + exp(-r / (3.0 * d))) / (8.0 * PI * d * r + 1e-6);
}

// The scattered irradiance at a pixel: 16 taps on a spiral within three mean free paths (in
// pixels via `pixelsPerUnit`), weighted by the profile and by depth similarity.
vec3 subsurfaceScatter(vec2 fragCoord, vec3 meanFreePath, float pixelsPerUnit)
{
    vec2 size = vec2(textureSize(sssIrradiance, 0));
    float centerDepth = texture(sceneDepth, fragCoord / size).r;
    vec3 d = max(meanFreePath, vec3(1e-4));
    float reach = 3.0 * max(d.x, max(d.y, d.z)) * pixelsPerUnit;
    vec3 sum = vec3(0.0);
    vec3 weights = vec3(0.0);
    for (int i = 0; i < 16; ++i) {
        float t = (float(i) + 0.5) / 16.0;
        float angle = 2.39996323 * float(i);
        vec2 offset = reach * t * vec2(cos(angle), sin(angle));
        vec2 uv = (fragCoord + offset) / size;
        float r = length(offset) / max(pixelsPerUnit, 1e-4);
        vec3 w = burleyProfile(r, d) * r * bilateralDepthWeight(centerDepth, texture(sceneDepth, uv).r, 0.05);
        sum += w * texture(sssIrradiance, uv).rgb;
        weights += w;
    }
    return sum / max(weights, vec3(1e-8));
}

#endif
