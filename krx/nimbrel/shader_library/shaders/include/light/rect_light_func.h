// Rectangular lights: sampling by area, converted to solid angle.
#ifndef RECT_LIGHT_FUNC_H
#define RECT_LIGHT_FUNC_H

#include "common/interop_types/rect_light.h"
#include "include/light/shadow_ray_beginning.h"
#include "include/sampling.h"

// Picks a point on the rectangle from the random pair and returns its direction, distance,
// solid-angle density and radiance over that density.
LightSample sampleRectLight(RectLight light, vec3 position, vec2 u)
{
    vec3 point = light.center.xyz + (2.0 * u.x - 1.0) * light.halfU.xyz + (2.0 * u.y - 1.0) * light.halfV.xyz;
    vec3 normalArea = cross(light.halfU.xyz, light.halfV.xyz);
    // halfU and halfV run from the centre to the edges, hence the 4: perpendicular halves of 1 and
    // 0.5 give area 2.
    float area = 4.0 * length(normalArea);
    vec3 normal = normalize(normalArea);
    vec3 toPoint = point - position;
    float distance2 = dot(toPoint, toPoint);
    float distance = sqrt(distance2);
    vec3 direction = toPoint / max(distance, 1e-8);
    float cosLight = -dot(normal, direction);
    // An alpha above 0.5 lets both faces emit; otherwise points behind get density 0.
    if (light.radiance.a > 0.5)
        cosLight = abs(cosLight);
    float pdf = areaToSolidAnglePdf(1.0 / max(area, 1e-8), distance2, cosLight);
    vec3 weight = pdf > 0.0 ? light.radiance.rgb / pdf : vec3(0.0);
    return LightSample(direction, distance, weight, pdf);
}

#endif
