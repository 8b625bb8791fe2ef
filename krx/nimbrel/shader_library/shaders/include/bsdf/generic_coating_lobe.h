// The generic model's coat: a dielectric GGX layer of its own roughness and index.
#ifndef GENERIC_COATING_LOBE_H
#define GENERIC_COATING_LOBE_H

#include "include/bsdf/generic_minimal_microfacet_lobe.h"

struct GenericCoat {
    float weight;
    vec3 color;
    float roughness;
    float f0;
};

vec3 genericCoatEvaluate(GenericCoat coat, vec3 wo, vec3 wi)
{
    return coat.weight * genericMicrofacetReflection(wo, wi, coat.roughness, vec3(coat.f0), vec3(1.0));
}

// The share of light passing the coat both ways, tinted by its colour.
vec3 genericCoatTransmission(GenericCoat coat, vec3 wo, vec3 wi)
{
    float reflectedO = coat.f0 + (1.0 - coat.f0) * pow5(1.0 - abs(wo.z));
    float reflectedI = coat.f0 + (1.0 - coat.f0) * pow5(1.0 - abs(wi.z));
    return mix(vec3(1.0), coat.color * (1.0 - reflectedO) * (1.0 - reflectedI), coat.weight);
}

#endif
