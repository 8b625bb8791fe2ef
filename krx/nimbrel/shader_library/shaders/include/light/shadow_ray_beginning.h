// A light sample and the shadow ray that tests it: offset origin, direction and the distance to stop short of the light.
#ifndef SHADOW_RAY_BEGINNING_H
#define SHADOW_RAY_BEGINNING_H

#include "include/ray_bias.h"

struct LightSample {
    vec3 direction;  // unit, from the shaded point to the light
    float distance;  // to the sampled point (1e30 for distant lights)
    vec3 weight;     // radiance over density: the light's contribution to a Monte Carlo estimate
    float pdf;       // solid-angle density (0 for a delta light)
};

struct ShadowRay {
    vec3 origin;
    vec3 direction;
    float tMin;
    float tMax;
};

ShadowRay shadowRayBeginning(vec3 position, vec3 geometricNormal, LightSample light)
{
    vec3 normal = dot(geometricNormal, light.direction) >= 0.0 ? geometricNormal : -geometricNormal;
    vec3 origin = offsetRayOrigin(position, normal);
    return ShadowRay(origin, light.direction, 0.0, max(light.distance * (1.0 - 1e-4) - 1e-4, 0.0));
}

#endif
