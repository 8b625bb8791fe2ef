// Distant (sun) lights: directions in the sun's cone, and its shadow-map lookup.
#ifndef SUN_LIGHT_FUNC_H
#define SUN_LIGHT_FUNC_H

#include "common/interop_types/sun_light.h"
#include "include/basis.h"
#include "include/light/shadow_ray_beginning.h"
#include "include/sampling.h"

// A direction in the sun's cone, uniform; the weight is the irradiance (the cone is small, so
// the radiance times its solid angle).
LightSample sampleSunLight(SunLight light, vec2 u)
{
    float cosMax = light.directionAndAngle.w;
    vec3 direction = light.directionAndAngle.xyz;
    if (cosMax < 1.0)
        direction = toWorld(basisFromNormal(direction), sampleUniformCone(u, cosMax));
    return LightSample(direction, 1e30, light.irradiance.rgb, cosMax < 1.0 ? uniformConePdf(cosMax) : 0.0);
}

// The fraction of a sun's light reaching `position` by its shadow map (layer `layer` of the
// array), 3 x 3 percentage-closer filtered. Depth in the map grows away from the light.
float sunShadowMapVisibility(sampler2DArray maps, mat4 worldToClip, int layer, vec3 position, float bias)
{
    vec4 clip = worldToClip * vec4(position, 1.0);
    vec3 ndc = clip.xyz / clip.w;
    vec2 uv = ndc.xy * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || ndc.z > 1.0)
        return 1.0;
    vec2 texel = 1.0 / vec2(textureSize(maps, 0).xy);
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            lit += ndc.z - bias <= texture(maps, vec3(uv + vec2(x, y) * texel, float(layer))).r ? 1.0 : 0.0;
    return lit / 9.0;
}

#endif
