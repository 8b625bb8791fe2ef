// Sphere and point lights: sampling of the visible cap and the cone of a spot.
#ifndef SPHERE_LIGHT_FUNC_H
#define SPHERE_LIGHT_FUNC_H

#include "common/interop_types/sphere_light.h"
#include "include/basis.h"
#include "include/light/shadow_ray_beginning.h"
#include "include/sampling.h"

float sphereLightSpot(SphereLight light, vec3 fromLight)
{
    if (light.spot.w <= -1.0)
        return 1.0;
    float c = dot(normalize(fromLight), light.spot.xyz);
    return smoothstep(light.spot.w, mix(light.spot.w, 1.0, 0.1), c);
}

// A direction towards the sphere's visible cap, uniform in solid angle; a point light when the
// radius is 0 (weight = intensity / d^2).
LightSample sampleSphereLight(SphereLight light, vec3 position, vec2 u)
{
    vec3 toCenter = light.positionAndRadius.xyz - position;
    float distance2 = dot(toCenter, toCenter);
    float radius = light.positionAndRadius.w;
    float spot = sphereLightSpot(light, -toCenter);
    if (radius <= 0.0 || distance2 <= radius * radius) {
        float d = sqrt(distance2);
        return LightSample(toCenter / max(d, 1e-8), d, light.radiance.rgb * spot / max(distance2, 1e-8), 0.0);
    }
    float sin2Max = radius * radius / distance2;
    float cosMax = sqrt(max(1.0 - sin2Max, 0.0));
    vec3 local = sampleUniformCone(u, cosMax);
    Basis frame = basisFromNormal(normalize(toCenter));
    vec3 direction = toWorld(frame, local);
    // The distance to the sphere along the direction (nearest intersection).
    float b = dot(direction, toCenter);
    float distance = b - sqrt(max(b * b - distance2 + radius * radius, 0.0));
    float pdf = uniformConePdf(cosMax);
    return LightSample(direction, distance, light.radiance.rgb * spot / max(pdf, 1e-8), pdf);
}

#endif
