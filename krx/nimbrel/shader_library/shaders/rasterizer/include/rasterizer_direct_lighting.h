// Direct light at a rasterized point from every light of the scene, shadowed as the options say.
#ifndef RASTERIZER_DIRECT_LIGHTING_H
#define RASTERIZER_DIRECT_LIGHTING_H

#include "include/light/disk_light_func.h"
#include "include/light/rect_light_func.h"
#include "include/light/sphere_light_func.h"
#include "include/light/sun_light_func.h"
#include "include/scene_bindings.h"
#include "include/settings.h"
#include "include/shading_point.h"
#include "rasterizer/include/rasterizer_distant_light_shadow.h"
#if RAY_TRACED_SHADOWS_OPTION
#include "rasterizer/include/rasterizer_shadow_ray_tracing.h"
#endif

// The visibility of a light sample from the point: ray-traced when the option is set, else 1
// (sun lights use their shadow maps or the screen-space mask instead).
float lightVisibility(ShadingPoint point, LightSample light)
{
    if (debugSettings.disableShadows != 0u)
        return 1.0;
#if RAY_TRACED_SHADOWS_OPTION
    return lightVisibilityTraced(point.position, point.geometricNormal, light);
#else
    return 1.0;
#endif
}

float sunVisibility(ShadingPoint point, uint index, LightSample light, vec2 fragCoord)
{
    if (debugSettings.disableShadows != 0u)
        return 1.0;
#if DISTANT_LIGHT_SHADOW_OPTION
    if (index == 0u)
        return distantLightShadowAt(fragCoord);
#endif
    int layer = int(sunLights[index].irradiance.a);
    if (layer >= 0 && uint(layer) < SCENE_MAX_SHADOW_MAPS)
        return sunShadowMapVisibility(shadowMaps, scene.sunShadowWorldToClip[layer], layer, point.position, 1e-3);
    return lightVisibility(point, light);
}

// `EVALUATE(toLight)` gives f cos for a world direction; the sum of every light's weight times it.
// `u` is the pixel's pair of random numbers for the area lights.
#define ACCUMULATE_DIRECT_LIGHT(point, EVALUATE, u, fragCoord, result)                                \
    {                                                                                                 \
        result = vec3(0.0);                                                                           \
        if (debugSettings.disableDirectLight == 0u) {                                                 \
            for (uint i_ = 0u; i_ < scene.lightCounts.x; ++i_) {                                      \
                LightSample s_ = sampleSphereLight(sphereLights[i_], point.position, u);              \
                result += s_.weight * EVALUATE(s_.direction) * lightVisibility(point, s_);            \
            }                                                                                         \
            for (uint i_ = 0u; i_ < scene.lightCounts.y; ++i_) {                                      \
                LightSample s_ = sampleRectLight(rectLights[i_], point.position, u);                  \
                result += s_.weight * EVALUATE(s_.direction) * lightVisibility(point, s_);            \
            }                                                                                         \
            for (uint i_ = 0u; i_ < scene.lightCounts.z; ++i_) {                                      \
                LightSample s_ = sampleDiskLight(diskLights[i_], point.position, u);                  \
                result += s_.weight * EVALUATE(s_.direction) * lightVisibility(point, s_);            \
            }                                                                                         \
            for (uint i_ = 0u; i_ < scene.lightCounts.w; ++i_) {                                      \
                LightSample s_ = sampleSunLight(sunLights[i_], u);                                    \
                result += s_.weight * EVALUATE(s_.direction) * sunVisibility(point, i_, s_, fragCoord); \
            }                                                                                         \
        }                                                                                             \
    }

// Ambient light: the scene's ambient radiance over the cosine-weighted hemisphere, times the
// directional albedo the caller gives.
vec3 ambientLight(vec3 albedo)
{
    return debugSettings.disableAmbient != 0u ? vec3(0.0) : scene.ambient.rgb * albedo;
}

#endif
