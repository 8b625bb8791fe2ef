// The generic model's plain lobe: isotropic GGX reflection with Schlick's Fresnel, energy-compensated.
#ifndef GENERIC_MINIMAL_MICROFACET_LOBE_H
#define GENERIC_MINIMAL_MICROFACET_LOBE_H

#include "include/bsdf/generic_reflection_transmission_coefficient.h"
#include "include/bsdf/oqm_microfacet_multiple_scattering_lobes.h"
#include "include/bsdf/oqm_vndf_microfacet_distributions.h"

// Evaluates GGX reflection without the cosine factor, adding a multiple-scattering term to the
// single-scattering one.
vec3 genericMicrofacetReflection(vec3 wo, vec3 wi, float roughness, vec3 f0, vec3 f90)
{
    // With both z positive, wo + wi cannot vanish and the division by wo.z * wi.z is defined.
    if (wo.z <= 0.0 || wi.z <= 0.0)
        return vec3(0.0);
    // Roughness 0.5 squares to 0.25; the compensation term takes it unsquared.
    vec2 alpha = vec2(max(roughness * roughness, MIN_ROUGHNESS));
    vec3 m = normalize(wo + wi);
    vec3 f = genericInterface(dot(wo, m), f0, f90).reflection;
    return f * ggxD(m, alpha) * ggxG2(wo, wi, alpha) / (4.0 * wo.z * wi.z) +
           microfacetMultipleScattering(wo, wi, roughness, f0, f90);
}

#endif
