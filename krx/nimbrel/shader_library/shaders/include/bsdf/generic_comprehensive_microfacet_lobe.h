// The generic model's full lobe: reflection and refraction of a rough dielectric through the shared microfacet lobe.
#ifndef GENERIC_COMPREHENSIVE_MICROFACET_LOBE_H
#define GENERIC_COMPREHENSIVE_MICROFACET_LOBE_H

#include "include/bsdf/generic_minimal_microfacet_lobe.h"
#include "include/bsdf/oqm_comprehensive_microfacet_lobe.h"

MicrofacetLobe makeGenericMicrofacetLobe(float roughness, float ior, vec3 f0, vec3 f90, float transmission)
{
    return MicrofacetLobe(vec2(max(roughness * roughness, MIN_ROUGHNESS)), roughness, max(ior, 1.0001), f0, f90,
                          transmission);
}

vec3 genericMicrofacetEvaluate(MicrofacetLobe lobe, vec3 wo, vec3 wi)
{
    return wi.z > 0.0 ? genericMicrofacetReflection(wo, wi, lobe.roughness, lobe.f0, lobe.f90)
                      : microfacetTransmission(lobe, wo, wi);
}

#endif
