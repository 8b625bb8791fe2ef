// Sampling of directions and shapes, each with its density.
#ifndef SAMPLING_H
#define SAMPLING_H

#include "include/constants.h"

vec2 sampleUniformDisk(vec2 u)
{
    // Shirley-Chiu concentric mapping.
    vec2 p = 2.0 * u - 1.0;
    if (p.x == 0.0 && p.y == 0.0)
        return vec2(0.0);
    float r, phi;
    if (abs(p.x) > abs(p.y)) {
        r = p.x;
        phi = (PI / 4.0) * (p.y / p.x);
    } else {
        r = p.y;
        phi = (PI / 2.0) - (PI / 4.0) * (p.x / p.y);
    }
    return r * vec2(cos(phi), sin(phi));
}

// Cosine-weighted hemisphere around +Z; density cos(theta) / pi.
vec3 sampleCosineHemisphere(vec2 u)
{
    vec2 d = sampleUniformDisk(u);
    return vec3(d, sqrt(max(0.0, 1.0 - dot(d, d))));
}
float cosineHemispherePdf(float cosTheta) { return max(cosTheta, 0.0) * INV_PI; }

vec3 sampleUniformSphere(vec2 u)
{
    float z = 1.0 - 2.0 * u.x;
    float r = sqrt(max(0.0, 1.0 - z * z));
    float phi = TWO_PI * u.y;
    return vec3(r * cos(phi), r * sin(phi), z);
}
float uniformSpherePdf() { return INV_FOUR_PI; }

// Directions inside a cone of half-angle acos(cosMax) around +Z; density 1 / (2 pi (1 - cosMax)).
vec3 sampleUniformCone(vec2 u, float cosMax)
{
    float cosTheta = mix(1.0, cosMax, u.x);
    float sinTheta = sqrt(max(0.0, 1.0 - cosTheta * cosTheta));
    float phi = TWO_PI * u.y;
    return vec3(sinTheta * cos(phi), sinTheta * sin(phi), cosTheta);
}
float uniformConePdf(float cosMax) { return cosMax < 1.0 ? 1.0 / (TWO_PI * (1.0 - cosMax)) : 0.0; }

// Barycentrics uniform over a triangle.
vec2 sampleUniformTriangle(vec2 u)
{
    float s = sqrt(u.x);
    return vec2(1.0 - s, u.y * s);
}

// Area density to solid-angle density at distance d under the emitter's cosine.
float areaToSolidAnglePdf(float areaPdf, float distance2, float cosEmitter)
{
    return cosEmitter > 0.0 ? areaPdf * distance2 / cosEmitter : 0.0;
}

#endif
