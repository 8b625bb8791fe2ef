// The ground plane's light: a shadow catcher under the scene's lights.
#ifndef RASTERIZER_GROUND_PLANE_DIRECT_LIGHTING_H
#define RASTERIZER_GROUND_PLANE_DIRECT_LIGHTING_H

#include "include/material/shadow_catching_material_func.h"
#include "rasterizer/include/rasterizer_direct_lighting.h"

// The ground's catcher record from the scene constants: shadow opacity and reflection.
ShadowCatchingMaterial groundPlaneMaterial()
{
    return ShadowCatchingMaterial(vec4(0.0, 0.0, 0.0, scene.groundPlane.y), vec4(vec3(scene.groundPlane.z), 0.3),
                                  vec4(1.5, 0.0, 0.0, 0.0));
}

vec4 groundPlaneColor(ShadingPoint point, vec2 u, vec2 fragCoord)
{
    ShadowCatchingMaterial material = groundPlaneMaterial();
    ShadowCatcherAccumulator sum = shadowCatcherStart();
    if (debugSettings.disableDirectLight == 0u) {
        for (uint i = 0u; i < scene.lightCounts.w; ++i) {
            LightSample s = sampleSunLight(sunLights[i], u);
            shadowCatcherAddLight(sum, material, point, s.direction, s.weight, sunVisibility(point, i, s, fragCoord));
        }
        for (uint i = 0u; i < scene.lightCounts.x; ++i) {
            LightSample s = sampleSphereLight(sphereLights[i], point.position, u);
            shadowCatcherAddLight(sum, material, point, s.direction, s.weight, lightVisibility(point, s));
        }
    }
    vec4 color = shadowCatcherColor(material, sum);
    // Fade out towards the plane's radius around the scene.
    float radius = scene.groundPlane.w;
    float fade = radius > 0.0 ? 1.0 - smoothstep(0.7 * radius, radius, length(point.position.xz - scene.camera.position.xz)) : 1.0;
    return color * fade;
}

#endif
