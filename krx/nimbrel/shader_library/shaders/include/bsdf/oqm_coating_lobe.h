// The clear coat: a GGX dielectric layer on top that tints and attenuates what lies below.
#ifndef OQM_COATING_LOBE_H
#define OQM_COATING_LOBE_H

#include "include/bsdf/oqm_comprehensive_microfacet_lobe.h"

struct CoatingLobe {
    float weight;
    vec3 tint;        // absorption of light crossing the coat (twice)
    MicrofacetLobe layer;
};

CoatingLobe makeCoatingLobe(float weight, vec3 tint, float roughness, float ior)
{
    float f0 = sqr((ior - 1.0) / (ior + 1.0));
    return CoatingLobe(weight, tint, MicrofacetLobe(ggxAlpha(roughness, 0.0), roughness, ior, vec3(f0), vec3(1.0), 0.0));
}

vec3 coatingEvaluate(CoatingLobe coat, vec3 wo, vec3 wi)
{
    return coat.weight * microfacetReflection(coat.layer, wo, wi);
}

// What the base keeps under the coat: the light the coat does not reflect, through its tint on
// the way in and out.
vec3 coatingBaseWeight(CoatingLobe coat, vec3 wo, vec3 wi)
{
    vec3 through = (1.0 - microfacetAlbedo(coat.layer, abs(wo.z))) * (1.0 - microfacetAlbedo(coat.layer, abs(wi.z)));
    vec3 tinted = through * coat.tint;
    return mix(vec3(1.0), tinted, coat.weight);
}

#endif
