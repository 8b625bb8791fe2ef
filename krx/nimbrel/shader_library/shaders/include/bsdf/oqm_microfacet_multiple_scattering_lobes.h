// The multiple-scattering lobe of a GGX surface (Kulla and Conty): the energy single scattering loses.
#ifndef OQM_MICROFACET_MULTIPLE_SCATTERING_LOBES_H
#define OQM_MICROFACET_MULTIPLE_SCATTERING_LOBES_H

#include "include/bsdf/ior_reflection_coefficient.h"
#include "include/bsdf/oqm_microfacet_multiple_scattering_data.h"

// f_ms = (1 - E(mu_o)) (1 - E(mu_i)) / (pi (1 - E_avg)), tinted by the Fresnel term of the
// light's expected number of bounces.
vec3 microfacetMultipleScattering(vec3 wo, vec3 wi, float roughness, vec3 f0, vec3 f90)
{
    if (wo.z <= 0.0 || wi.z <= 0.0)
        return vec3(0.0);
    float average = ggxAverageAlbedo(roughness);
    float lost = (1.0 - ggxDirectionalAlbedo(wo.z, roughness)) * (1.0 - ggxDirectionalAlbedo(wi.z, roughness));
    vec3 fAverage = fresnelSchlickAverage(f0, f90);
    vec3 tint = fAverage * fAverage * average / (vec3(1.0) - fAverage * (1.0 - average));
    return tint * lost / (PI * max(1.0 - average, 1e-4));
}

#endif
