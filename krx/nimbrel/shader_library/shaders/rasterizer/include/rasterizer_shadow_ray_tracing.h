// Shadow rays by ray queries into the ray-tracing scene: the visibility of a light sample.
#ifndef RASTERIZER_SHADOW_RAY_TRACING_H
#define RASTERIZER_SHADOW_RAY_TRACING_H

#include "include/light/shadow_ray_beginning.h"
#include "include/raytracing_scene_bindings.h"

// 1 when nothing opaque lies between the ray's start and its end, else 0.
float traceShadowRay(ShadowRay ray)
{
    if (ray.tMax <= ray.tMin)
        return 1.0;
    rayQueryEXT query;
    rayQueryInitializeEXT(query, sceneAccelerationStructure, gl_RayFlagsTerminateOnFirstHitEXT | gl_RayFlagsOpaqueEXT,
                          RAYTRACING_MASK_SHADOW_CASTER, ray.origin, ray.tMin, ray.direction, ray.tMax);
    while (rayQueryProceedEXT(query)) {
    }
    return rayQueryGetIntersectionTypeEXT(query, true) == gl_RayQueryCommittedIntersectionNoneEXT ? 1.0 : 0.0;
}

float lightVisibilityTraced(vec3 position, vec3 geometricNormal, LightSample light)
{
    return traceShadowRay(shadowRayBeginning(position, geometricNormal, light));
}

#endif
