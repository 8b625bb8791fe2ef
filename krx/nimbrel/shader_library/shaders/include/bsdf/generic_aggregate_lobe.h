// The generic metal-rough model (OpenPBR and MaterialX surfaces): coat over specular over diffuse or transmission.
#ifndef GENERIC_AGGREGATE_LOBE_H
#define GENERIC_AGGREGATE_LOBE_H

#include "include/bsdf/generic_coating_lobe.h"
#include "include/bsdf/generic_comprehensive_microfacet_lobe.h"
#include "include/bsdf/openpbr_diffuse_lobe.h"

// Sums a layered surface's lobes, cosine factor excluded, for two local directions (normal = +Z):
// coat reflection is added whole, while everything beneath is scaled by the coat's two-way
// transmission.
struct GenericAggregateLobe {
    GenericCoat coat;
    MicrofacetLobe specular;
    vec3 diffuseColor;
    float diffuseRoughness;
    vec3 transmissionColor;
};

vec3 genericAggregateEvaluate(GenericAggregateLobe lobe, vec3 wo, vec3 wi)
{
    if (wo.z <= 0.0)
        return vec3(0.0);
    vec3 below = genericCoatTransmission(lobe.coat, wo, wi);
    // Returning here leaves only reflection for the sum below, so transmissionColor never tints
    // it.
    if (wi.z <= 0.0)
        return below * lobe.transmissionColor * microfacetTransmission(lobe.specular, wo, wi);
    // Diffuse gets what specular leaves at both directions: albedos 0.1 and 0.2 give 0.9 * 0.8 =
    // 0.72.
    vec3 through = (1.0 - microfacetAlbedo(lobe.specular, wo.z)) * (1.0 - microfacetAlbedo(lobe.specular, wi.z));
    return genericCoatEvaluate(lobe.coat, wo, wi) + below * genericMicrofacetEvaluate(lobe.specular, wo, wi) +
           below * through * openPbrDiffuse(wo, wi, lobe.diffuseColor, lobe.diffuseRoughness);
}

#endif
