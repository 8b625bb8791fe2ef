// The payload of a radiance ray of the path tracer, carried from hit to hit.
#ifndef PATHTRACING_RADIANCE_RAY_PAYLOAD_H
#define PATHTRACING_RADIANCE_RAY_PAYLOAD_H

#include "include/random_struct.h"

struct RadianceRayPayload {
    vec3 radiance;     // light gathered so far
    vec3 throughput;   // the product of BSDF weights over densities along the path
    vec3 origin;       // the next ray's origin
    vec3 direction;    // the next ray's direction
    float lastPdf;     // density of the last BSDF sample, for MIS against lights hit
    uint depth;        // bounces so far
    uint lobe;         // BSDF_LOBE_ of the last sample
    bool terminated;   // the path ended (escaped, absorbed or roulette)
    RandomState random;
};

RadianceRayPayload radiancePayloadStart(vec3 origin, vec3 direction, RandomState random)
{
    return RadianceRayPayload(vec3(0.0), vec3(1.0), origin, direction, 0.0, 0u, 0u, false, random);
}

// Russian roulette after three bounces, surviving with the throughput's largest component.
bool russianRoulette(inout RadianceRayPayload payload, float u)
{
    if (payload.depth < 3u)
        return true;
    float survive = clamp(max(payload.throughput.x, max(payload.throughput.y, payload.throughput.z)), 0.05, 0.95);
    if (u >= survive)
        return false;
    payload.throughput /= survive;
    return true;
}

#endif
