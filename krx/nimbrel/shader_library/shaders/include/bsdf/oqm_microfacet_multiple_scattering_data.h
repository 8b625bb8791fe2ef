// The directional and average albedo of a single-scattering GGX lobe, for energy compensation.
#ifndef OQM_MICROFACET_MULTIPLE_SCATTERING_DATA_H
#define OQM_MICROFACET_MULTIPLE_SCATTERING_DATA_H

#include "include/bsdf/oqm_vndf_microfacet_distributions.h"

// E(mu, roughness) of the isotropic GGX lobe with a Fresnel of one: the mean of G2 / G1 over
// its visible normals, by 4 x 4 stratified quadrature (the lobe's own sampling, so the estimate
// follows the lobe the shading evaluates and the compensation never adds energy it has).
float ggxDirectionalAlbedo(float mu, float roughness)
{
    mu = clamp(mu, 1e-4, 1.0);
    vec2 alpha = vec2(max(roughness * roughness, MIN_ROUGHNESS));
    vec3 wo = vec3(sqrt(1.0 - mu * mu), 0.0, mu);
    float g1 = ggxG1(wo, alpha);
    float sum = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            vec3 m = ggxSampleVisibleNormal(wo, alpha, vec2((float(i) + 0.5) / 4.0, (float(j) + 0.5) / 4.0));
            vec3 wi = reflectLocal(wo, m);
            if (wi.z > 0.0)
                sum += ggxG2(wo, wi, alpha) / g1;
        }
    return clamp(sum / 16.0, 0.0, 1.0);
}

// The split-sum scale and bias of the lobe's albedo for a Schlick Fresnel, f0 * scale + f90 *
// bias: the Fresnel weight (1 - mu)^5 at the mean reflected angle moves albedo from f0 to f90.
vec2 ggxAlbedoScaleBias(float mu, float roughness)
{
    float e = ggxDirectionalAlbedo(mu, roughness);
    float grazing = pow5(1.0 - clamp(mu, 0.0, 1.0));
    return vec2(e * (1.0 - grazing), e * grazing);
}

// E_avg = 2 * integral of E(mu) mu over [0, 1], by four-point Gauss-Legendre quadrature.
float ggxAverageAlbedo(float roughness)
{
    const vec4 nodes = vec4(0.0694318, 0.3300095, 0.6699905, 0.9305682);
    const vec4 weights = vec4(0.1739274, 0.3260726, 0.3260726, 0.1739274);
    float sum = 0.0;
    for (int i = 0; i < 4; ++i)
        sum += weights[i] * nodes[i] * ggxDirectionalAlbedo(nodes[i], roughness);
    return clamp(2.0 * sum, 0.0, 1.0);
}

#endif
